import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SearchIndex, normalize, INDEXED_CHARS } from '../../../web/src/search.js';

const kindWords = (kind) => ({ link: 'link رابط', text: 'text نص', color: 'colour لون' })[kind] || kind;

async function indexOf(clips) {
  const index = new SearchIndex(kindWords);
  await index.addAllInBackground(clips);
  return index;
}

const clips = [
  { id: 1, t: 'Crème brûlée recipe', src: 'Notes', kind: 'text' },
  { id: 2, t: 'https://example.com/quillmar', src: 'Safari', kind: 'link' },
  { id: 3, t: 'أهلاً وسهلاً بالجميع', src: 'Notes', kind: 'text' },
  { id: 4, t: '#1565C0', src: 'Figma', kind: 'color' },
];

test('normalising folds case, accents and Arabic marks', () => {
  assert.equal(normalize('Crème BRÛLÉE'), 'creme brulee');
  assert.equal(normalize('أهلاً'), 'اهلا');
  assert.equal(normalize('مـــرحبا'), 'مرحبا');
});

test('search matches text, source and kind, ignoring case and accents', async () => {
  const index = await indexOf(clips);
  const ids = (q) => [...index.matches(q)].sort();
  assert.deepEqual(ids('creme'), [1]);
  assert.deepEqual(ids('BRULEE rec'), [1]); // every word, the last as a prefix
  assert.deepEqual(ids('safari'), [2]);
  assert.deepEqual(ids('link'), [2]);
  assert.deepEqual(ids('رابط'), [2]);
  assert.deepEqual(ids('اهلا'), [3]);
  assert.deepEqual(ids('notes'), [1, 3]);
  assert.deepEqual(ids('1565c0'), [4]);
  assert.deepEqual(ids('nothing-like-this'), []);
  assert.equal(index.matches('   '), null);
});

test('removed clips are no longer found and added ones are', async () => {
  const index = await indexOf(clips);
  index.remove(1);
  index.add({ id: 9, t: 'brûlée again', src: '', kind: 'text' });
  assert.deepEqual([...index.matches('brulee')], [9]);
});

test('only the head of a very long text is indexed', async () => {
  const long = 'word '.repeat(INDEXED_CHARS / 5) + 'needle';
  const index = await indexOf([{ id: 1, t: long, src: '', kind: 'text' }]);
  assert.deepEqual([...index.matches('word')], [1]);
  assert.deepEqual([...index.matches('needle')], []);
});
