import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PIECE_CHARS, pieces } from '../../../web/src/text-pieces.js';

const all = (text) => [...pieces(text)];

test('a long text comes in pieces that join back into it, none over the piece size', () => {
  const texts = {
    'one line without spaces': 'x'.repeat(200000),
    'words': 'lorem ipsum dolor '.repeat(10000),
    'short lines': Array.from({ length: 3000 }, (_, i) => `line ${i}`).join('\n'),
    'emoji and marks': '👍🏽e\u0301\u200d'.repeat(20000),
  };
  for (const [name, text] of Object.entries(texts)) {
    const parts = all(text);
    assert.equal(parts.join(''), text, name);
    assert.ok(parts.every((p) => p.length > 0 && p.length <= PIECE_CHARS), name);
  }
  assert.deepEqual(all('short'), ['short']);
  assert.deepEqual(all(''), []);
});

test('pieces end after a line, else after a space, never inside a character', () => {
  const lines = Array.from({ length: 500 }, (_, i) => `line number ${i}`).join('\n');
  assert.ok(all(lines).slice(0, -1).every((p) => p.endsWith('\n')));
  const words = 'word '.repeat(1000);
  assert.ok(all(words).every((p) => p.endsWith(' ')));
  for (const p of all('👍🏽e\u0301\u200d'.repeat(20000))) {
    assert.doesNotMatch(p, /^[\udc00-\udfff\u0301\u200d\u{1f3fd}]/u, 'no piece starts inside a character');
    assert.doesNotMatch(p, /[\ud800-\udbff]$/, 'no piece ends with half a pair');
  }
});
