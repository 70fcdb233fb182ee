// The page's words: every counted word has the plural forms its language's rules ask for,
// and numbers in texts are written one way.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { STRINGS, translator } from '../../../web/src/i18n.js';

test('every counted word has a form for each plural category of its language', () => {
  for (const [lang, table] of Object.entries(STRINGS)) {
    const categories = new Intl.PluralRules(lang).resolvedOptions().pluralCategories;
    for (const [key, text] of Object.entries(table)) {
      if (typeof text === 'string') continue;
      assert.deepEqual(Object.keys(text).sort(), [...categories].sort(), `${lang} ${key}`);
    }
  }
});

test('counts agree with their noun, and numbers are grouped with Latin digits', () => {
  const cases = [
    ['en', 'chars', 1, '1 character'],
    ['en', 'chars', 1600, '1,600 characters'],
    ['en', 'matches', 1, '1 match'],
    ['en', 'clipCount', 0, '0 clips'],
    ['ar', 'chars', 1, 'حرف واحد'],
    ['ar', 'chars', 2, 'حرفان'],
    ['ar', 'chars', 5, '5 أحرف'],
    ['ar', 'chars', 43, '43 حرفًا'],
    ['ar', 'chars', 100, '100 حرف'],
    ['ar', 'chars', 103, '103 أحرف'],
    ['ar', 'lines', 11, '11 سطرًا'],
    ['ar', 'matches', 1600, '1,600 نتيجة'],
    ['ar', 'clipCount', 12, '12 مقطعًا'],
  ];
  for (const [lang, key, n, expected] of cases) assert.equal(translator(lang)(key, { n }), expected, `${lang} ${key} ${n}`);
  assert.equal(translator('ar')('menu.image', { w: 1600, h: 900 }), 'صورة \u20661,600 × 900\u2069');
  assert.equal(translator('en')('menu.private', { last: '1111' }), 'Private ••••1111', 'digits given as text stay as they are');
});
