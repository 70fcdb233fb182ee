import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DocumentSender, partsOf } from '../../../web/src/bridge.js';

// What the native side makes of the parts: each is encoded as UTF-8 on its own (a lone half of a
// surrogate pair becomes U+FFFD), then the bytes are put back together.
const received = (parts) => Buffer.concat(parts.map((p) => Buffer.from(new TextEncoder().encode(p)))).toString('utf8');

test('parts never split a surrogate pair, wherever the cut falls', () => {
  for (const size of [2, 3, 4, 7]) {
    for (let lead = 0; lead < size + 2; lead++) {
      const text = `${'a'.repeat(lead)}😀ب😀😀${'z'.repeat(size)}𝄞`;
      const parts = partsOf(text, size);
      assert.equal(parts.join(''), text);
      assert.equal(received(parts), text, `size ${size}, ${lead} before the emoji`);
      assert.ok(parts.every((p) => p.length > 0 && p.length <= size), `size ${size}, ${lead} before`);
    }
  }
  // Parts of one character cannot hold a pair: the pair goes whole.
  assert.deepEqual(partsOf('a😀b', 1), ['a', '😀', 'b']);
  assert.deepEqual(partsOf('', 4), []);
});

// A stand-in for the native side that takes each command when told (`take()`), as the program
// answers each posted command once its main loop has taken it.
function sender(size) {
  const sent = [];
  const answers = [];
  const documents = new DocumentSender({ send: (c) => (sent.push(c), new Promise((ok) => answers.push(ok))), size });
  const take = async () => {
    answers.shift()(true);
    await new Promise((ok) => setImmediate(ok));
  };
  return { sent, answers, documents, take };
}

test('a small document goes in one save, a large one a part each time the one before is taken, then the save with the last part', async () => {
  const { sent, answers, documents, take } = sender(4);
  documents.post('[12]', 3);
  assert.deepEqual(sent, [{ cmd: 'save', data: '[12]', seen: 3 }]);
  answers.length = 0;

  sent.length = 0;
  documents.post('[1,2,3,4,5]', 7);
  await new Promise((ok) => setImmediate(ok));
  assert.deepEqual(sent, [{ cmd: 'savePart', n: 0, data: '[1,2' }], 'nothing more before the part is taken');
  await take();
  await take();
  assert.deepEqual(sent.slice(1), [
    { cmd: 'savePart', n: 1, data: ',3,4' },
    { cmd: 'save', data: ',5]', parts: 2, seen: 7 },
  ]);
});

test('a newer document replaces one under way, and finish() posts what is left at once', async () => {
  const { sent, answers, documents, take } = sender(4);
  documents.post('[1,2,3,4,5]', 1);
  documents.post('["b","c"]', 2);
  while (answers.length) await take();
  assert.deepEqual(sent.map((c) => [c.cmd, c.n ?? c.parts, c.data]), [
    ['savePart', 0, '[1,2'],
    ['savePart', 0, '["b"'],
    ['savePart', 1, ',"c"'],
    ['save', 2, ']'],
  ]);

  sent.length = 0;
  documents.post('[1,2,3,4,5]', 3);
  documents.finish();
  assert.deepEqual(sent.map((c) => c.data).join(''), '[1,2,3,4,5]');
  assert.equal(sent.at(-1).seen, 3);
  while (answers.length) await take();
  assert.equal(sent.length, 3, 'the answers still to come post nothing more');
});
