// The history page in WebKitGTK: cards, privacy, search, language, menu, state.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { PageSession, SAMPLES, defaultInit } from '../lib/harness.mjs';

let page;
before(async () => (page = await PageSession.start()));
after(async () => page?.stop());

const cardCount = () => page.run("return document.querySelectorAll('#grid .card').length;");

// What the program's self-check reads of the page, in its own words.
const INSPECT = `const cards = [...document.querySelectorAll('#grid .card')];
  return { cards: cards.length, kinds: cards.map(c => c.querySelector('.kind')?.getAttribute('title')),
    acts: cards.map(c => [...c.querySelectorAll('.act')].map(a => a.textContent).join('|')),
    privateBlur: !!document.querySelector('.card .private'), dir: document.documentElement.dir,
    fontOK: document.fonts.check('16px "Montserrat Arabic"', 'مرحبا') };`;
const SWITCH = "document.querySelector('#nav-settings').click(); [...document.querySelectorAll('.lang button')].pop().click(); return document.documentElement.dir + '|' + document.querySelector('#nav-home').textContent;";

test('the five sample clips give five cards; the card number is private and never saved', async () => {
  await page.open({ caps: { ...(await import('../lib/harness.mjs')).defaultInit(page.base).caps, paste: false } });
  const settings = await page.sent('settings');
  assert.equal(settings.length, 1, 'settings sent once after init');
  await page.receive(...SAMPLES);
  await page.waitFor(async () => (await cardCount()) === 5, 'five cards');
  await page.waitFor(() => page.run('return document.fonts.check(\'16px "Montserrat Arabic"\', "مرحبا")'), 'the Arabic face');
  const report = await page.run(INSPECT);
  assert.equal(report.cards, 5);
  assert.deepEqual(report.kinds, ['Card number', 'Text', 'Phone number', 'Colour', 'Link']);
  assert.ok(report.acts.every((a) => a.startsWith('Copy|') && !a.includes('Paste')), 'no paste without the capability');
  assert.deepEqual(await page.errors(), []);
  assert.equal(report.privateBlur, true);
  assert.equal(report.fontOK, true);
  const blur = await page.run("return getComputedStyle(document.querySelector('.card .private span')).filter;");
  assert.match(blur, /blur/);
  assert.equal(await page.run("return document.querySelector('.card .private').textContent.includes('4111');"), false);

  await page.run('window.QM.flush();');
  const saves = await page.sent('save');
  assert.equal(saves.length, 1, 'flush saves at once');
  const doc = JSON.parse(saves[0].data);
  assert.ok(saves[0].data.includes('example.com/quillmar/selftest'));
  assert.ok(!saves[0].data.includes('4111 1111'));
  assert.equal(doc.clips.length, 4);

  const menu = (await page.sent('menu')).at(-1);
  assert.equal(menu.items.length, 5);
  assert.deepEqual(menu.items.map((i) => i.id).sort(), [1, 2, 3, 4, 5]);
  assert.equal(menu.items[0].title, 'Private ••••1111');
  assert.equal(menu.items[4].title, 'https://example.com/quillmar/selftest');
  assert.equal(menu.rec, true);
  assert.equal(menu.L.open, 'Open Quillmar');

  const answer = await page.run(SWITCH);
  assert.ok(answer.startsWith('rtl|الرئيسية'), answer);
  const arabicMenu = (await page.sent('menu')).at(-1);
  assert.equal(arabicMenu.L.recent, 'المقاطع الأخيرة');
  assert.equal((await page.sent('settings')).at(-1).lang, 'ar');
});

test('a repeated copy moves its card to the top; the state comes back after a reload', async () => {
  await page.open();
  await page.receive(...SAMPLES.slice(0, 3), { ...SAMPLES[0], at: 10 });
  await page.waitFor(async () => (await cardCount()) === 3, 'three cards');
  assert.equal(await page.run("return document.querySelector('#grid .card .kind').title;"), 'Link');
  await page.run('window.QM.flush();');
  const state = (await page.sent('save')).at(-1).data;

  await page.open({ state, backup: '' });
  await page.waitFor(async () => (await cardCount()) === 3, 'the restored cards');
  await page.open({ state: '', backup: state });
  await page.waitFor(async () => (await cardCount()) === 3, 'the cards from the backup');
  await page.open({ state: '{"clips":[{"t":"half', backup: '{"clips":[{"id":1,"t":"kept"}]}' });
  await page.waitFor(async () => (await cardCount()) === 1, 'the backup when the state is damaged');
});

test('a stored history of thousands of clips opens whole, newest first, and all of it is searched', async () => {
  // Laid out as the page writes it: newest first, the clips last.
  const clips = Array.from({ length: 3000 }, (_, i) => ({ id: 3000 - i, src: 'S', at: 3000 - i, t: `clip ${2999 - i} w${2999 - i}x` }));
  clips[4].pin = true;
  await page.open({ state: JSON.stringify({ v: 1, nextId: 3001, boards: [], settings: {}, clips }), backup: '' });
  const whole = () => page.run("return document.querySelector('#grid').getAttribute('aria-busy') === 'false';");
  await page.waitFor(whole, 'the whole history open');
  const ids = () => page.run("return [...document.querySelectorAll('#grid .card')].map((c) => c.id);");
  assert.deepEqual((await ids()).slice(0, 2), ['clip-2996', 'clip-3000'], 'the pinned clip above the others');
  await page.run("document.querySelector('#grid').scrollTop = 1e9;");
  await page.waitFor(async () => (await ids()).at(-1) === 'clip-1', 'the oldest clip at the end');
  await page.run("document.querySelector('#grid').scrollTop = 0;");
  await page.run("const s = document.querySelector('#search'); s.value = 'w0x'; s.dispatchEvent(new Event('input'));");
  await page.waitFor(whole, 'the search done');
  assert.equal(await page.run("return document.querySelector('#search-count').textContent;"), '1 match');
});

test('a query typed while a large history opens ends with the whole result; rows kept between keys get new marks and numbers', async () => {
  const clips = Array.from({ length: 20000 }, (_, i) => ({ id: 20000 - i, src: 'S', at: 20000 - i, t: `clip ${19999 - i} w${19999 - i}x` }));
  await page.open({ state: JSON.stringify({ v: 1, nextId: 20001, boards: [], settings: { limit: 50000 }, clips }), backup: '' });
  const type = (query) => page.run(`const busy = document.querySelector('#grid').getAttribute('aria-busy') === 'true';
    const s = document.querySelector('#search'); s.value = arguments[0]; s.dispatchEvent(new Event('input')); return busy;`, query);
  const whole = () => page.run("return document.querySelector('#grid').getAttribute('aria-busy') === 'false';");
  const rows = () => page.run("return [...document.querySelectorAll('#grid .card')].map((c) => [c.id, c.querySelector('mark')?.textContent, c.querySelector('.num')?.textContent]);");
  assert.equal(await type('w1'), true, 'typed while the history is still opening');
  await page.waitFor(whole, 'the whole history open and searched');
  // 1, 10-19, 100-199, 1000-1999 and 10000-19999.
  assert.equal(await page.run("return document.querySelector('#search-count').textContent;"), '11,111 matches');
  assert.deepEqual((await rows()).slice(0, 2), [['clip-20000', 'w1', 'Ctrl+1'], ['clip-19999', 'w1', 'Ctrl+2']]);
  await type('w1999');
  await page.waitFor(whole, 'the narrower search done');
  assert.deepEqual((await rows()).slice(0, 2), [['clip-20000', 'w1999', 'Ctrl+1'], ['clip-19999', 'w1999', 'Ctrl+2']]);
  await type('w19998');
  await page.waitFor(whole, 'the narrowest search done');
  assert.deepEqual(await rows(), [['clip-19999', 'w19998', 'Ctrl+1']], 'the second row moved up: marked anew and numbered 1');
});

test('search narrows the grid instantly, ignoring case and accents, and keys act on the result', async () => {
  await page.open();
  await page.receive(...SAMPLES, { type: 'clip', t: 'Crème brûlée for dinner', src: 'Notes', at: 6 });
  await page.waitFor(async () => (await cardCount()) === 6, 'six cards');
  const search = await page.driver.findElement({ css: '.search' });
  await search.sendKeys('BRULEE');
  await page.waitFor(async () => (await cardCount()) === 1, 'one matching card');
  assert.match(await page.run("return document.querySelector('#grid .card').textContent;"), /Crème/);
  assert.equal(await page.run("return document.querySelector('#grid .card mark').textContent;"), 'brûlée', 'the match is marked');
  await page.waitFor(() => page.run("return document.querySelector('#preview mark')?.textContent === 'brûlée';"), 'the mark in the preview');
  assert.match(await page.run("return document.querySelector('#search-count').textContent;"), /1 match/);
  await search.clear();
  await search.sendKeys('figma');
  await page.waitFor(async () => (await cardCount()) === 1, 'the clip from Figma');
  await page.clearSent();
  await search.sendKeys('\uE007'); // Enter pastes the selected card
  await page.waitFor(async () => (await page.sent('paste')).length === 1, 'a paste');
  assert.deepEqual((await page.sent('paste'))[0], { cmd: 'paste', t: '#1565C0', priv: false, stay: false });
  await search.clear();
  await page.run("const s = document.querySelector('.search'); s.value = ''; s.dispatchEvent(new Event('input'));");
  await page.waitFor(async () => (await cardCount()) === 6, 'all cards again');
  await page.clearSent();
  await search.sendKeys('\uE009', '2'); // Ctrl+2 pastes the second card
  await page.waitFor(async () => (await page.sent('paste')).length === 1, 'a paste by number');
  assert.equal((await page.sent('paste'))[0].t, '4111 1111 1111 1111');
  assert.equal((await page.sent('paste'))[0].priv, true);
  // Escape with an empty search hides the panel (dispatched in the page: a WebDriver key
  // press here does not let the page's command through to the stand-in handler).
  await page.run("document.querySelector('.search').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));");
  await page.waitFor(async () => (await page.sent('hide')).length === 1, 'hide');

  // A click selects a row and puts the focus on the list; arrows move, Enter pastes.
  await page.clearSent();
  await (await page.driver.findElement({ css: '#grid .card[data-id="6"] .row-main' })).click();
  assert.equal(await page.run("return document.activeElement.id;"), 'grid');
  await page.driver.switchTo().activeElement().sendKeys('\uE015'); // ArrowDown
  assert.equal(await page.run("return document.querySelector('#grid .card.selected').dataset.id;"), '5');
  await page.driver.switchTo().activeElement().sendKeys('\uE007');
  await page.waitFor(async () => (await page.sent('paste')).length === 1, 'a paste from the list');
  assert.equal((await page.sent('paste'))[0].t, '4111 1111 1111 1111');
});

test('deleting the last card that shows an image forgets the file; copy and pin act on the clip', async () => {
  const f = '0b7f2d8e-5a41-4c1e-9d3a-7e6f5c4b3a21.png';
  await page.open();
  await page.receive({ type: 'clip', img: { f, w: 40, h: 30 }, src: 'GIMP', at: 1 }, { type: 'clip', t: 'keep me', src: 'Notes', at: 2 });
  await page.waitFor(async () => (await cardCount()) === 2, 'two cards');
  await page.waitFor(() => page.run("const c = document.querySelector('.card .thumb'); return c.width <= 112 && c.getContext('2d').getImageData(c.width / 2, c.height / 2, 1, 1).data[3] > 0;"), 'the thumbnail drawn at its own size');
  await page.clearSent();
  const thumb = await page.driver.findElement({ css: '.card .thumb' });
  await page.driver.actions().move({ origin: thumb }).press().move({ origin: thumb, x: 12, y: 0 }).release().perform();
  assert.deepEqual(await page.sent('dragImage'), [{ cmd: 'dragImage', f }], 'a drag of the thumbnail asks for the file drag once');
  await page.clearSent();
  await page.run("document.querySelector('.card[data-id=\"2\"] [data-act=pin]').click();");
  await page.run("document.querySelector('.card[data-id=\"1\"]').click();");
  await page.waitFor(() => page.run("return !!document.querySelector('#preview[data-id=\"1\"] [data-act=copy]');"), 'the preview');
  await page.run("document.querySelector('#preview [data-act=copy]').click();");
  assert.deepEqual((await page.sent('copy'))[0], { cmd: 'copy', img: f });
  await page.run("document.querySelector('.card[data-id=\"1\"] [data-act=delete]').click();");
  await page.waitFor(async () => (await cardCount()) === 1, 'one card');
  assert.deepEqual(await page.sent('forget'), [], 'the file stays while Undo is offered');
  await page.run('window.QM.flush();');
  assert.deepEqual(await page.sent('forget'), [{ cmd: 'forget', f }]);
  assert.ok(await page.run("return document.querySelector('.card').classList.contains('pinned');"));
});

test('messages from the native side show as translated notices and views', async () => {
  await page.open({ ax: false });
  assert.equal(await page.run("return document.querySelectorAll('.notice .ask-permission').length;"), 1);
  await page.clearSent();
  await page.run("document.querySelector('.ask-permission').click();");
  assert.equal((await page.sent('askPermission')).length, 1);
  await page.receive({ type: 'ax', ok: true }, { type: 'copyFailed' });
  assert.equal(await page.run("return document.querySelectorAll('.ask-permission').length;"), 0);
  assert.match(await page.run("return document.querySelector('#notices').textContent;"), /could not be put on the clipboard/);
  await page.receive({ type: 'show', reason: 'menu', view: 'settings' });
  assert.equal(await page.run("return document.querySelector('#view-settings').hidden;"), false);
  await page.receive({ type: 'show', reason: 'hotkey', view: 'home' });
  assert.equal(await page.run("return document.activeElement === document.querySelector('.search');"), true);

  await page.clearSent();
  await page.receive(...SAMPLES.slice(0, 2), { type: 'record' });
  assert.equal((await page.sent('settings')).at(-1).record, false);
  assert.equal((await page.sent('menu')).at(-1).rec, false);
  await page.receive({ type: 'pick', id: 2 });
  assert.deepEqual((await page.sent('paste')).at(-1), { cmd: 'paste', t: '#1565C0', priv: false, stay: false });
  await page.receive({ type: 'clearAll' });
  await page.run("[...document.querySelectorAll('#dialog button')].find(b => b.textContent === 'Clear').click();");
  await page.waitFor(async () => (await cardCount()) === 0, 'an empty history');
  assert.equal((await page.sent('menu')).at(-1).items.length, 0);
});

test('a save says how many messages since the last "init" it holds', async () => {
  await page.open();
  await page.receive(SAMPLES[0], { type: 'tick' }, SAMPLES[1]);
  await page.run('window.QM.flush();');
  assert.equal((await page.sent('save')).at(-1).seen, 3);
  await page.receive(defaultInit(page.base), SAMPLES[2]); // a fresh "init" starts the count again
  await page.run('window.QM.flush();');
  assert.equal((await page.sent('save')).at(-1).seen, 1);
});

test('with no clip to show, the list says why once (the preview stays blank): nothing copied yet, nothing matches, nothing of that kind', async () => {
  const said = () => page.run("return document.querySelector('#grid-empty .empty-title')?.textContent + '|' + document.querySelector('#preview').textContent;");
  const preview = () => page.run("return document.querySelector('#preview').textContent;");
  const search = (text) => page.run("const s = document.querySelector('#search'); s.value = arguments[0]; s.dispatchEvent(new Event('input'));", text);
  const filter = (name) => page.run("document.querySelector(`#filters [data-filter='${arguments[0]}']`).click();", name);
  const cases = [
    ['en', 'Nothing copied yet', 'No clip matches the search', 'No clip of this kind'],
    ['ar', 'لم يُنسخ شيء بعد', 'لا يوجد مقطع يطابق البحث', 'لا مقطع من هذا النوع'],
  ];
  for (const [locale, empty, noMatch, noKind] of cases) {
    await page.open({ locale });
    await page.waitFor(async () => (await said()) === `${empty}|`, `"${empty}"`);
    await page.screenshot(`preview-empty-history-${locale}`);
    await page.receive(SAMPLES[0]);
    await page.waitFor(async () => (await preview()).includes('example.com'), 'the clip in the preview');
    await search('no such words');
    await page.waitFor(async () => (await said()) === `${noMatch}|`, `"${noMatch}"`);
    await page.screenshot(`preview-no-match-${locale}`);
    await search('');
    await filter('image');
    await page.waitFor(async () => (await said()) === `${noKind}|`, `"${noKind}"`);
  }
});
