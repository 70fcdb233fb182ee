import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PasteQueue } from '../../../web/src/queue.js';
import { menuDescription, menuTitle } from '../../../web/src/menu.js';
import { translator } from '../../../web/src/i18n.js';
import { clipFrom } from '../../../web/src/history.js';
import { defaultSettings, mergeSettings } from '../../../web/src/settings.js';

test('the queue hands out clips in the order picked and ends after the last', () => {
  const q = new PasteQueue();
  [5, 7, 9].forEach((id) => q.toggle(id));
  assert.deepEqual(q.describe(), { pos: 1, total: 3 });
  assert.equal(q.next(), 5);
  assert.deepEqual(q.describe(), { pos: 2, total: 3 });
  assert.equal(q.placeOf(9), 2);
  q.remove(7);
  assert.deepEqual(q.describe(), { pos: 2, total: 2 });
  assert.equal(q.next(), 9);
  assert.equal(q.active, false);
  assert.equal(q.describe(), undefined);
  assert.equal(q.next(), null);
});

test('picking a queued clip again takes it out', () => {
  const q = new PasteQueue();
  q.toggle(1);
  q.toggle(2);
  q.toggle(1);
  assert.equal(q.next(), 2);
  assert.equal(q.active, false);
});

test('the menu lists the ten most recent clips, the queue and texts in the language', () => {
  const recent = Array.from({ length: 12 }, (_, i) => ({ ...clipFrom({ t: `clip ${i}` }), id: i + 1 }));
  const menu = menuDescription({ recent, queue: { pos: 2, total: 5 }, record: false, lang: 'ar' });
  assert.equal(menu.cmd, 'menu');
  assert.equal(menu.items.length, 10);
  assert.deepEqual(menu.items[0], { title: 'clip 0', id: 1 });
  assert.deepEqual(menu.queue, { pos: 2, total: 5 });
  assert.equal(menu.rec, false);
  assert.equal(menu.L.recent, 'المقاطع الأخيرة');
  assert.ok(menu.L.queue.includes('{pos}') && menu.L.queue.includes('{total}'));
  assert.equal(Object.values(menu.L).every((v) => typeof v === 'string'), true);
  assert.equal('queue' in menuDescription({ recent, queue: undefined, record: true, lang: 'en' }), false);
});

test('menu titles are one short line and hide private text', () => {
  const t = translator('en');
  assert.equal(menuTitle(clipFrom({ t: '  two\n\nlines  ' }), t), 'two lines');
  assert.equal([...menuTitle(clipFrom({ t: 'x'.repeat(100) }), t)].length, 48);
  assert.equal(menuTitle(clipFrom({ t: '4111 1111 1111 1111' }), t), 'Private ••••1111');
  assert.equal(menuTitle(clipFrom({ img: { f: 'a.png', w: 3, h: 4 }, shot: true }), t), 'Screenshot 3 × 4');
  // In Arabic the size is isolated left to right (LRI … PDI), so the menu paints "1,600 × 900" as the list does.
  assert.equal(menuTitle(clipFrom({ img: { f: 'a.png', w: 1600, h: 900 } }), translator('ar')), 'صورة \u20661,600 × 900\u2069');
});

test('stored settings override defaults only with values of the right type', () => {
  const init = { locale: 'ar-AE', shortcuts: [{ id: 'shift-cmd-v', next: false }, { id: 'opt-cmd-v', next: true }] };
  const defaults = defaultSettings(init);
  assert.equal(defaults.lang, 'ar');
  assert.equal(defaults.shortcut, 'shift-cmd-v');
  assert.equal(defaults.nextShortcut, 'opt-cmd-v');
  const merged = mergeSettings(defaults, { theme: 'dark', record: 0, ignored: ['Vault', 3], limit: 1000, position: 'menubar', shortcut: '' });
  assert.equal(merged.theme, 'dark');
  assert.equal(merged.record, true);
  assert.deepEqual(merged.ignored, []);
  assert.equal(merged.limit, 1000);
  assert.equal(merged.position, 'menubar');
  assert.equal(merged.shortcut, '');
  assert.equal(mergeSettings(defaults, { theme: 'Dark', limit: 7 }).theme, 'system');
  // The desktop-shortcut answer: kept when it is one, else not yet asked.
  assert.equal(defaults.desktopShortcuts, 'ask');
  assert.equal(mergeSettings(defaults, { desktopShortcuts: 'on' }).desktopShortcuts, 'on');
  assert.equal(mergeSettings(defaults, { desktopShortcuts: 'yes' }).desktopShortcuts, 'ask');
});
