// The panel as a daily user meets it: every show opens the history ready to type, nothing
// removes several clips on one key, the controls say what they are, the words agree with
// their numbers, and waiting says so. Screenshots of each in both languages and themes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { PageSession, SAMPLES, defaultInit } from '../lib/harness.mjs';

const IMG = '0b7f2d8e-5a41-4c1e-9d3a-7e6f5c4b3a21.png';

let page;
before(async () => {
  page = await PageSession.start();
  await page.driver.manage().window().setRect({ width: 1000, height: 640 });
});
after(async () => page?.stop());

const click = (selector) => page.run('document.querySelector(arguments[0]).click();', selector);
const keys = async (...k) => page.driver.switchTo().activeElement().then((el) => el.sendKeys(...k));
const active = () => page.run("const a = document.activeElement; return a.id || a.className || a.tagName;");
const selectedId = () => page.run("return document.querySelector('#grid .card.selected')?.dataset.id;");
const cardCount = () => page.run("return document.querySelectorAll('#grid .card').length;");
const text = (selector) => page.run('return document.querySelector(arguments[0])?.textContent ?? null;', selector);
const shown = (selector) => page.run('const e = document.querySelector(arguments[0]); return !!e && e.getClientRects().length > 0;', selector);
const search = (value) => page.run("const s = document.querySelector('#search'); s.value = arguments[0]; s.dispatchEvent(new Event('input'));", value);
// The painted box of the first element each selector finds (null when it is not painted).
const boxes = (...selectors) => page.run(`return arguments[0].map((s) => { const e = document.querySelector(s);
  const r = e && e.getClientRects().length ? e.getBoundingClientRect() : null;
  return r && { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; });`, selectors);
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const stored = (clips, settings = {}) => JSON.stringify({ v: 1, nextId: clips.length + 1, boards: [], settings, clips });
const manyClips = (n) => Array.from({ length: n }, (_, i) => ({ id: n - i, src: 'Editor', at: Date.now() - i * 60000, t: `note ${n - i}` }));

test('every show opens the history ready to type; a show naming the settings focuses their first control', async () => {
  await page.open();
  await page.receive(...SAMPLES.slice(0, 3));
  // The last screen used was Boards, with a board open in the list and a search typed.
  await click('#nav-boards');
  await page.run("document.querySelector('#new-board-name').value = 'Work';");
  await click('#new-board');
  await search('nothing');
  await click('#nav-boards');
  assert.equal(await active(), 'new-board-name');
  for (const reason of ['hotkey', 'menu']) {
    await page.receive({ type: 'show', reason });
    assert.equal(await page.run("return document.querySelector('#view-home').hidden;"), false, reason);
    assert.equal(await page.run("return document.querySelector('#board-select').value;"), '', `${reason}: the history, not the board`);
    assert.equal(await page.run("return document.querySelector('#search').value;"), '', reason);
    assert.equal(await active(), 'search', reason);
    assert.equal(await selectedId(), '3', `${reason}: the newest clip`);
    await click('#nav-settings');
  }
  await page.receive({ type: 'show', reason: 'menu', view: 'settings' });
  assert.equal(await active(), 'set-shortcut');
  await page.receive({ type: 'show', reason: 'hotkey' });
  await keys('exam', '\uE007'); // typing searches, Enter pastes the match
  assert.deepEqual((await page.sent('paste')).at(-1), { cmd: 'paste', t: SAMPLES[0].t, priv: false, stay: false });
  assert.deepEqual(await page.errors(), []);
});

test('removing several clips asks with the focus on Cancel, or can be undone', async () => {
  await page.open({ state: stored(manyClips(150)) });
  await page.waitFor(() => page.run("return document.querySelector('#grid').getAttribute('aria-busy') === 'false';"), 'the whole history open');
  // Clear history: the question counts what goes, has no stray text, and Enter cancels.
  await page.receive({ type: 'clearAll' });
  assert.equal(await text('#dialog .dialog-text'), 'Clear the history? 150 clips will be deleted; pinned clips are kept.');
  assert.doesNotMatch(await text('#dialog'), /null|undefined/);
  assert.equal(await page.run('return document.activeElement.textContent;'), 'Cancel');
  await keys('\uE007');
  assert.equal(await page.run('return document.querySelector("#dialog").open;'), false);
  assert.equal(await selectedId(), '150', 'Enter kept the history');

  // A lower limit that drops clips asks the same way; the setting holds until the answer.
  await click('#nav-settings');
  await page.clearSent();
  await page.run("const s = document.querySelector('#set-limit'); s.value = '100'; s.dispatchEvent(new Event('change'));");
  assert.equal(await text('#dialog .dialog-text'), 'Keep at most 100 clips? The oldest 50 clips will be deleted; pinned clips are kept.');
  assert.equal(await page.run('return document.activeElement.textContent;'), 'Cancel');
  await keys('\uE007');
  assert.deepEqual(await page.sent('settings'), []);
  assert.equal(await page.run("return document.querySelector('#set-limit').value;"), '10000');
  await page.run("document.querySelector('#set-limit').value = '100'; document.querySelector('#set-limit').dispatchEvent(new Event('change'));");
  await page.run("[...document.querySelectorAll('#dialog button')].find((b) => b.textContent === 'Delete').click();");
  assert.equal((await page.sent('settings')).at(-1).limit, 100);

  // A board's delete removes it with an Undo; the focus stays on the boards.
  await click('#nav-boards');
  for (const name of ['Work', 'Home']) {
    await page.run("document.querySelector('#new-board-name').value = arguments[0];", name);
    await click('#new-board');
    await click('#nav-boards');
  }
  await click('.boards .board:first-child .board-delete');
  assert.match(await text('#toast'), /Board “Work” deleted/);
  assert.equal(await page.run("return document.activeElement.closest('#view-boards') !== null && document.activeElement.matches('.board-open');"), true);
  await click('.toast-action');
  assert.deepEqual(await page.run("return [...document.querySelectorAll('.boards .board-open span[dir]')].map((e) => e.textContent);"), ['Work', 'Home']);
  assert.deepEqual(await page.errors(), []);
});

test('controls say what they are: the gear, the key badges, the selected row, the match count, the chips', async () => {
  await page.open();
  await page.receive(...SAMPLES.slice(0, 3), { type: 'clip', t: 'A very long line of text that would be cut by the hover buttons of its row if they showed', src: 'A source with a long name', at: 9 });
  assert.equal(await page.run("return document.querySelector('#nav-settings').textContent.trim();"), 'Settings');
  assert.equal(await page.run("return document.querySelector('#nav-settings').title;"), '', 'no tooltip of the desktop, drawn outside the panel');
  await page.driver.actions().move({ origin: await page.driver.findElement({ css: '#nav-settings' }) }).perform();
  const [tip] = await boxes('#nav-settings .label');
  const width = await page.run('return innerWidth;');
  assert.ok(tip.right - tip.left > 20 && tip.left >= 0 && tip.right <= width, `the tooltip inside the panel: ${JSON.stringify(tip)}`);
  await page.driver.actions().move({ x: 5, y: 300 }).perform();

  assert.deepEqual(await page.run("return [...document.querySelectorAll('#grid .card .num')].map((n) => n.textContent);"), ['Ctrl+1', 'Ctrl+2', 'Ctrl+3', 'Ctrl+4']);
  assert.equal(await shown('#grid .card.selected .num'), true, 'the selected row keeps its badge');
  assert.equal(await shown('#grid .card.selected .acts'), false, 'no buttons over the selected row');
  assert.equal(await page.run("const l = document.querySelector('#grid .card.selected .line'); return l.scrollWidth > l.clientWidth ? l.clientWidth : -1;") > 250, true, 'the selected text keeps its room');

  // A count of six digits in both languages stands beside the field and its clear button.
  for (const lang of ['en', 'ar']) {
    await page.open({ locale: lang });
    await search('x');
    await page.run("const c = document.querySelector('#search-count'); c.hidden = false; c.firstChild.textContent = arguments[0];", lang === 'en' ? '888,888 matches so far' : '888,888 نتيجة حتى الآن');
    const [field, count, box] = await boxes('#search', '#search-count', '.search-box');
    assert.ok(!overlap(field, count), `${lang}: the count clear of the field`);
    assert.ok(count.left >= box.left && count.right <= box.right, `${lang}: the count inside the search box`);
  }
  for (const view of ['boards', 'settings']) {
    await click(`#nav-${view}`);
    for (const part of ['.search-box', '#filters', '#board-select']) assert.equal(await shown(part), false, `${part} on ${view}`);
  }
});

test('words: what happened, numbers one way, counts in the language\'s plural, Arabic text is Text', async () => {
  await page.open();
  await page.receive({ type: 'clip', img: { f: IMG, w: 1600, h: 900 }, src: 'GIMP', at: 1 }, ...SAMPLES.slice(0, 2));
  await page.run("document.querySelector('#grid .card[data-id=\"1\"] .row-main').click();");
  await page.waitFor(() => page.run("return !!document.querySelector('#preview[data-id=\"1\"] [data-act=\"queue\"]');"), 'the picture\'s preview');
  await click('#preview [data-act="queue"]');
  assert.equal(await text('#queue-tray .tray-title'), 'Image 1,600 × 900');
  await click('#preview [data-act="board"]');
  await page.driver.findElement({ css: '#dialog .board-name' }).then((i) => i.sendKeys('Work', '\uE007'));
  assert.equal(await text('#toast'), 'Added to Work');
  const [toast, tray, acts] = await boxes('#toast', '#queue-tray', '#preview .preview-acts');
  assert.ok(!overlap(toast, tray) && !overlap(toast, acts), `the toast covers nothing: ${JSON.stringify({ toast, tray, acts })}`);

  const arabic = 'مرحبًا بكم في هذا المكان الجميل يا أصدقائي.'; // 43 characters
  assert.equal([...arabic].length, 43);
  for (const [lang, kind, length] of [['en', 'Text', '43 characters'], ['ar', 'نص', '43 حرفًا']]) {
    await page.open({ locale: lang });
    await page.receive({ type: 'clip', t: arabic, src: 'Notes', at: 1 });
    await page.waitFor(() => page.run("return !!document.querySelector('#preview .details');"), 'the details');
    assert.equal(await page.run("return document.querySelector('#grid .card .kind').title;"), kind);
    assert.match(await text('#preview .details'), new RegExp(length));
  }
});

test('the selected row stays whole in view when the queue tray opens', async () => {
  await page.open({ state: stored(manyClips(60)) });
  await page.waitFor(async () => (await cardCount()) > 5, 'the clips');
  // The lowest row wholly in view, selected by keys.
  const last = await page.run(`const list = document.querySelector('#grid').getBoundingClientRect();
    return [...document.querySelectorAll('#grid .card')].filter((c) => c.getBoundingClientRect().bottom <= list.bottom).length - 1;`);
  await click('#grid');
  for (let i = 0; i < last; i++) await keys('\uE015');
  await keys('\uE009q');
  await page.waitFor(() => shown('#queue-tray'), 'the queue tray');
  await page.driver.executeAsyncScript('requestAnimationFrame(() => requestAnimationFrame(arguments[0]));');
  const [row, list] = await boxes('#grid .card.selected', '#grid');
  assert.ok(row.top >= list.top && row.bottom <= list.bottom + 0.5, `row ${row.top}-${row.bottom} in list ${list.top}-${list.bottom}`);
});

test('until the history has come, the panel says that it is opening', async () => {
  await page.driver.get(`${page.base}index.html`);
  await page.waitFor(() => page.sent('ready').then((r) => r.length === 1), 'the page to post "ready"');
  assert.equal(await text('#grid-empty'), 'Opening your history…');
  assert.equal(await page.run("return document.querySelector('#grid').getAttribute('aria-busy');"), 'true');
  assert.equal(await page.run("return document.querySelector('#preview').textContent;"), '');
  await page.receive({ ...defaultInit(page.base), state: stored(manyClips(3)) });
  await page.waitFor(async () => (await cardCount()) === 3, 'the clips');
  assert.equal(await shown('#grid-empty'), false);
});

// Each point above as a user sees it, in both languages and both themes.
test('screenshots of the finished panel', async () => {
  for (const lang of ['en', 'ar']) {
    for (const theme of ['light', 'dark']) {
      const name = (what) => `${what}-${lang}-${theme}`;
      await page.driver.get(`${page.base}index.html`);
      await page.run('document.documentElement.dataset.theme = arguments[0];', theme);
      if (lang === 'ar') await page.run("document.documentElement.dir = 'rtl';");
      await page.screenshot(name('opening'));
      await page.open({ locale: lang, state: stored(manyClips(150), { theme, lang }) });
      await page.receive({ type: 'clip', t: 'مرحبا بكم في هذا المكان الجميل يا أصدقائي', src: 'Notes', at: Date.now() }, { type: 'show', reason: 'hotkey' });
      await page.screenshot(name('show-home'));
      await page.driver.actions().move({ origin: await page.driver.findElement({ css: '#nav-settings' }) }).perform();
      await page.screenshot(name('settings-tooltip'));
      await page.driver.actions().move({ x: 5, y: 300 }).perform();
      await page.receive({ type: 'clearAll' });
      await page.screenshot(name('clear-dialog'));
      await keys('\uE007');
      await search('note 1');
      await page.screenshot(name('match-count'));
      await search('');
      await page.receive({ type: 'show', reason: 'hotkey' });
      await keys('\uE009q');
      await keys('\uE015', '\uE009b');
      await page.driver.findElement({ css: '#dialog .board-name' }).then((i) => i.sendKeys('Work', '\uE007'));
      await page.screenshot(name('queue-and-board-toast'));
      await click('#nav-boards');
      await click('.boards .board-delete');
      await page.screenshot(name('board-deleted-undo'));
      assert.deepEqual(await page.errors(), []);
    }
  }
});
