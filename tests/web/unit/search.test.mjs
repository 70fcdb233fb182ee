import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Matcher, Scan, normalize, queryWords, INDEXED_CHARS } from '../../../web/src/search.js';
import { matchRanges } from '../../../web/src/highlight.js';
import { pickerChoices } from '../../../web/src/board-picker.js';

const kindWords = (kind) => ({ link: 'link رابط', text: 'text نص', color: 'colour لون' })[kind] || kind;

const clips = [
  { id: 1, t: 'Crème brûlée recipe', src: 'Notes', kind: 'text' },
  { id: 2, t: 'https://example.com/quillmar', src: 'Safari', kind: 'link' },
  { id: 3, t: 'أهلاً وسهلاً بالجميع', src: 'Notes', kind: 'text' },
  { id: 4, t: '#1565C0', src: 'Figma', kind: 'color' },
];

function ids(query, list = clips, filter) {
  const scan = new Scan(new Matcher(kindWords), list, { words: queryWords(query), filter });
  while (!scan.step(1));
  return scan.found.map((c) => c.id);
}

test('normalising folds case, accents and Arabic marks', () => {
  assert.equal(normalize('Crème BRÛLÉE'), 'creme brulee');
  assert.equal(normalize('أهلاً'), 'اهلا');
  assert.equal(normalize('مـــرحبا'), 'مرحبا');
});

test('search matches every word in the text, source or kind, ignoring case and accents, in list order', () => {
  const cases = [
    ['creme', [1]], ['BRULEE rec', [1]], ['rulé', [1]], ['safari', [2]], ['link', [2]], ['رابط', [2]],
    ['اهلا', [3]], ['notes', [1, 3]], ['1565c0', [4]], ['quillmar example', [2]], ['nothing-like-this', []], ['   ', [1, 2, 3, 4]],
  ];
  for (const [query, expected] of cases) assert.deepEqual(ids(query), expected, query);
  assert.deepEqual(ids('', clips, (c) => c.kind === 'text'), [1, 3], 'a kind filter alone');
});

test('only the head of a very long text is searched', () => {
  const long = 'word '.repeat(INDEXED_CHARS / 5) + 'needle';
  assert.deepEqual(ids('word', [{ id: 1, t: long, src: '', kind: 'text' }]), [1]);
  assert.deepEqual(ids('needle', [{ id: 1, t: long, src: '', kind: 'text' }]), []);
});

test('long texts passed over by their signature are found exactly as when read whole', () => {
  const filler = (seed) => Array.from({ length: 300 }, (_, i) => `w${(i * seed) % 97}x`).join(' ');
  const list = [
    { id: 1, t: `${filler(7)} Crème Brûlée ${filler(3)}`, src: '', kind: 'text' },
    { id: 2, t: `${filler(5)} مرحبـــا بكم`, src: '', kind: 'rtl' },
    { id: 3, t: filler(11), src: 'Notes', kind: 'text' },
    { id: 4, t: `${filler(2)} q`, src: '', kind: 'text' },
  ];
  const cases = [
    ['brulee', [1]], ['CRÈME', [1]], ['مرحبا', [2]], ['بكم', [2]], ['q', [4]], ['w5x', [1, 2, 3, 4]],
    ['notes w5x', [3]], ['xw', []], ['zzz', []], ['text', [1, 3, 4]],
  ];
  for (const [query, expected] of cases) assert.deepEqual(ids(query, list), expected, query);
});

test('a query typed on scans what the last one found, and gives what a fresh scan gives', () => {
  const many = Array.from({ length: 3000 }, (_, i) => ({ id: i, t: `clip ${i} ${i % 3 ? 'alpha' : 'beta'}`, src: i % 5 ? 'Notes' : 'Mail', kind: 'text' }));
  const matcher = new Matcher(kindWords);
  const fresh = (query) => {
    const scan = new Scan(matcher, many, { words: queryWords(query) });
    while (!scan.step(1));
    return scan.found.map((c) => c.id);
  };
  let previous = null;
  const typed = [['a', false], ['al', true], ['alp', true], ['alpha 1', true], ['alpha 12', true], ['alpha 1', false], ['mail', false], ['mail 7', true], ['beta', false]];
  for (const [query, narrows] of typed) {
    const scan = new Scan(matcher, many, { words: queryWords(query), previous });
    assert.equal(scan.clips !== many, narrows, `${query} narrows`);
    while (!scan.step(1));
    assert.deepEqual(scan.found.map((c) => c.id), fresh(query), query);
    previous = scan;
  }
  // A query typed on before the last scan was done still sees the clips that one had not reached.
  const unfinished = new Scan(matcher, many, { words: queryWords('clip') });
  unfinished.step(0);
  const after = new Scan(matcher, many, { words: queryWords('clip 29'), previous: unfinished });
  while (!after.step(1));
  assert.deepEqual(after.found.map((c) => c.id), fresh('clip 29'));
  const filtered = new Scan(matcher, many, { words: queryWords('alpha'), filter: (c) => c.id % 2 === 0, previous });
  assert.equal(filtered.clips, many, 'another filter scans everything');
});

test('a scan stops at its budget and goes on where it stopped', () => {
  const many = Array.from({ length: 20000 }, (_, i) => ({ id: i, t: `clip number ${i}`, src: '', kind: 'text' }));
  const scan = new Scan(new Matcher(kindWords), many, { words: queryWords('number 1') });
  let steps = 0;
  while (!scan.step(0)) steps++;
  assert.ok(steps > 1, 'more than one slice');
  assert.equal(scan.found.length, many.filter((c) => c.t.includes('1')).length);
});

test('a first slice stops at a screenful; the scan goes on over clips added to its list meanwhile', () => {
  const list = Array.from({ length: 1000 }, (_, i) => ({ id: i, t: `clip ${i}${i % 2 ? ' odd' : ''}`, src: '', kind: 'text' }));
  const scan = new Scan(new Matcher(kindWords), list, { words: queryWords('ODD') });
  scan.step(1000, 40);
  assert.ok(scan.found.length >= 40 && scan.found.length < 500, `${scan.found.length} found in the first slice`);
  // A history still opening appends its next piece to the list being scanned.
  list.push(...Array.from({ length: 1000 }, (_, i) => ({ id: 1000 + i, t: `Ödd clip ${i}`, src: '', kind: 'text' })));
  while (!scan.step(1));
  assert.deepEqual(scan.found.map((c) => c.id), list.filter((c) => /odd/i.test(normalize(c.t))).map((c) => c.id));
});

test('marks fall on the original characters, accents and Arabic marks included', () => {
  const cases = [
    ['Crème Brûlée and brulee', ['brulee'], [[6, 12], [17, 23]]],
    ['أهلاً وسهلاً', ['اهلا'], [[0, 5]]],
    ['abcabc', ['bc', 'ca'], [[1, 6]]],
    ['QUILLMAR Report: quillmar', ['quillmar'], [[0, 8], [17, 25]]],
    ['Café CAFÉ cafe', ['cafe'], [[0, 4], [5, 9], [10, 14]]],
    ['x مـــرحبا REPORT', ['مرحبا', 'report'], [[2, 10], [11, 17]]],
    ['😀 Émoji', ['emoji'], [[3, 8]]],
  ];
  for (const [text, words, ranges] of cases) assert.deepEqual(matchRanges(text, words), ranges, text);
});

test('the board picker offers to create the typed name unless a board has it', () => {
  const boards = [{ name: 'Trip' }, { name: 'Work trip' }];
  const labels = (typed) => pickerChoices(boards, typed).map((c) => c.create ? `+${c.create}` : c.board.name);
  assert.deepEqual(labels(''), ['Trip', 'Work trip']);
  assert.deepEqual(labels('trip'), ['Trip', 'Work trip']);
  assert.deepEqual(labels('Tri'), ['+Tri', 'Trip', 'Work trip']);
  assert.deepEqual(labels('Home'), ['+Home']);
});
