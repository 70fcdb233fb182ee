import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DocumentSender, Inbox, partsOf } from '../../../web/src/bridge.js';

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

// An inbox whose fetches answer when told: `answer(url, text)` or `answer(url, null)` for a failure.
function inbox() {
  const delivered = [];
  const reports = [];
  const fetches = new Map();
  let announced = 0;
  const box = new Inbox((msg) => delivered.push(msg), {
    load: (url) => new Promise((ok, fail) => fetches.set(url, (text) => (text === null ? fail(new Error(url)) : ok(text)))),
    announce: () => announced++,
    report: (line) => reports.push(line),
    retries: 2,
  });
  const answer = async (url, text) => {
    fetches.get(url)(text);
    await new Promise((ok) => setImmediate(ok));
  };
  return { box, delivered, reports, answer, announced: () => announced };
}

const BIG_INIT = { type: 'init', locale: 'ar', backup: '', documents: { state: 'doc:state' } };

test('an init that left its texts behind is handed on with them, and what came meanwhile waits behind it', async () => {
  const { box, delivered, answer } = inbox();
  box.receive({ type: 'clip', id: 0 });
  box.receive(BIG_INIT);
  box.receive({ type: 'clip', id: 1 });
  box.receive({ type: 'next' });
  assert.deepEqual(delivered, [{ type: 'clip', id: 0 }]);
  await answer('doc:state', '{"clips":[]}');
  assert.deepEqual(delivered.slice(1), [
    { type: 'init', locale: 'ar', backup: '', state: '{"clips":[]}' },
    { type: 'clip', id: 1 },
    { type: 'next' },
  ]);
  box.receive({ type: 'clip', id: 2 });
  assert.equal(delivered.length, 5, 'once handed on, messages pass at once');

  // Both texts; a name the page does not know is not fetched.
  const both = inbox();
  both.box.receive({ type: 'init', documents: { state: 'doc:state', backup: 'doc:backup', type: 'doc:type' } });
  await both.answer('doc:backup', 'B');
  assert.deepEqual(both.delivered, []);
  await both.answer('doc:state', 'S');
  assert.deepEqual(both.delivered, [{ type: 'init', state: 'S', backup: 'B' }]);
});

test('a failed fetch has the page announce itself again, never open without its history', async () => {
  const { box, delivered, reports, answer, announced } = inbox();
  for (let round = 1; round <= 3; round++) {
    box.receive(BIG_INIT);
    box.receive({ type: 'clip', id: round });
    await answer('doc:state', null);
    assert.deepEqual(delivered, [], 'no init without its texts, and nothing after it');
    assert.equal(announced(), Math.min(round, 2), `round ${round}: two retries, then it gives up`);
  }
  assert.deepEqual(reports, [
    'stored history not opened: doc:state; asking again',
    'stored history not opened: doc:state; asking again',
    'stored history not opened: doc:state',
  ]);
  // A later init that arrives whole still opens the page.
  box.receive({ type: 'init', state: '{}' });
  assert.deepEqual(delivered, [{ type: 'init', state: '{}' }]);
});
