// Settings, the paste-in-order queue, boards and text recognition in WebKitGTK.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { PageSession, SAMPLES } from '../lib/harness.mjs';

const IMG_A = '0b7f2d8e-5a41-4c1e-9d3a-7e6f5c4b3a21.png';
const IMG_B = 'c3d9a1f0-2b6e-4f7a-8c5d-1e0f9a8b7c6d.png';
const RECORD_KEYS = ['ignored', 'shortcut', 'nextShortcut', 'startAtLogin', 'shots', 'theme', 'hideOnBlur', 'position', 'record', 'recordImages', 'skipPasswords', 'lang', 'limit', 'desktopShortcuts'];

let page;
before(async () => (page = await PageSession.start()));
after(async () => page?.stop());

const click = (selector) => page.run('document.querySelector(arguments[0]).click();', selector);
// Runs a clip's action from the preview pane, as a user picking the clip and then the action does.
async function act(id, action) {
  await click(`#grid .card[data-id="${id}"] .row-main`);
  // The preview of this clip, not the one before it.
  await page.waitFor(() => page.run('return !!document.querySelector(`#preview[data-id="${arguments[1]}"] [data-act="${arguments[0]}"]`);', action, String(id)), `the ${action} action of clip ${id}`);
  await click(`#preview [data-act="${action}"]`);
}
// Picks a board (or creates one) in the "Add to board" dialog by typing and pressing Enter.
async function toBoard(name) {
  const input = await page.driver.findElement({ css: '#dialog .board-name' });
  await input.sendKeys(name, '\uE007');
}
const choose = (selector, value) => page.run("const s = document.querySelector(arguments[0]); s.value = arguments[1]; s.dispatchEvent(new Event('change'));", selector, value);
const dialogButton = (label) => page.run("[...document.querySelectorAll('#dialog button')].find(b => b.textContent === arguments[0]).click();", label);
const lastMenu = async () => (await page.sent('menu')).at(-1);

test('every settings change sends the whole record once; hotkey outcomes show beside the shortcuts', async () => {
  await page.open();
  const first = (await page.sent('settings'))[0];
  assert.deepEqual(Object.keys(first).filter((k) => k !== 'cmd').sort(), [...RECORD_KEYS].sort());
  assert.equal(first.shortcut, 'shift-cmd-v');
  assert.equal(first.nextShortcut, 'opt-cmd-v');
  await click('#nav-settings');
  await page.receive({ type: 'hotkeys', open: true, next: false });
  const states = await page.run("return [...document.querySelectorAll('.hotkey-state')].map(e => e.textContent);");
  assert.deepEqual(states, ['Active', 'In use by another application']);
  assert.deepEqual(await page.run("return [...document.querySelectorAll('#set-shortcut option')].map(o => o.textContent);"),
    ['None', 'Shift+Super+V', 'Alt+Super+V', 'Ctrl+Super+V', 'Ctrl+Alt+V', 'Shift+Alt+V', 'Shift+Super+C']);
  // A desktop that assigns the shortcuts itself names them once it has answered, in its own words.
  const ids = ['shift-cmd-v', 'opt-cmd-v', 'ctrl-cmd-v', 'ctrl-opt-v', 'shift-opt-v', 'shift-cmd-c'];
  const labels = ['Ctrl+Alt+H', 'Alt+Super+V', 'Ctrl+Super+V', 'Ctrl+Alt+V', 'Shift+Alt+V', 'Shift+Super+C'];
  await page.receive({ type: 'shortcuts', shortcuts: ids.map((id, i) => ({ id, label: labels[i], next: i === 1 })) });
  assert.deepEqual(await page.run("return [...document.querySelectorAll('#set-shortcut option')].map(o => o.textContent);"),
    ['None', ...labels]);
  assert.equal(await page.run("return document.querySelector('#set-shortcut').selectedOptions[0].textContent;"), 'Ctrl+Alt+H');

  const changes = [
    [() => choose('#set-shortcut', 'ctrl-opt-v'), { shortcut: 'ctrl-opt-v' }],
    [() => choose('#set-nextShortcut', ''), { nextShortcut: '' }],
    [() => click('#set-startAtLogin'), { startAtLogin: true }],
    [() => click('#set-shots'), { shots: true }],
    [() => choose('#set-theme', 'dark'), { theme: 'dark' }],
    [() => click('#set-hideOnBlur'), { hideOnBlur: false }],
    [() => choose('#set-position', 'menubar'), { position: 'menubar' }],
    [() => click('#set-record'), { record: false }],
    [() => click('#set-recordImages'), { recordImages: false }],
    [() => click('#set-skipPasswords'), { skipPasswords: false }],
    [() => choose('#set-limit', '1000'), { limit: 1000 }],
    [() => page.run("const i = document.querySelector('#set-ignored'); i.value = 'KeePassXC'; document.querySelector('#set-ignored-add').click();"), { ignored: ['KeePassXC'] }],
    [() => page.run("const i = document.querySelector('#set-ignored'); i.value = 'Terminal'; i.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));"), { ignored: ['KeePassXC', 'Terminal'] }],
    [() => click('.chip-remove'), { ignored: ['Terminal'] }],
    [() => click('.lang button:last-child'), { lang: 'ar' }],
  ];
  let expected = { ...first };
  for (const [change, delta] of changes) {
    await page.clearSent();
    await change();
    expected = { ...expected, ...delta };
    const sent = await page.sent('settings');
    assert.equal(sent.length, 1, JSON.stringify(delta));
    assert.deepEqual(sent[0], expected);
  }
  assert.equal(await page.run('return document.documentElement.dataset.theme;'), 'dark');
  assert.equal(await page.run("return getComputedStyle(document.body).backgroundColor;"), 'rgb(22, 24, 28)');

  await page.run('window.QM.flush();');
  const restored = JSON.parse((await page.sent('save')).at(-1).data);
  await page.open({ state: JSON.stringify(restored) });
  const again = (await page.sent('settings'))[0];
  assert.deepEqual(again, expected, 'settings come back from the state document');
});

test('the queue pastes the picked clips in order, one per "next", and the menu follows it', async () => {
  await page.open();
  await page.receive(...SAMPLES.slice(0, 4));
  await act(3, 'queue');
  await act(1, 'queue');
  await act(2, 'queue');
  await act(2, 'unqueue');
  assert.deepEqual((await lastMenu()).queue, { pos: 1, total: 2 });
  assert.deepEqual(await page.run("return [...document.querySelectorAll('#queue-tray .tray-title')].map(e => e.textContent);"), ['+971 2 444 0000', SAMPLES[0].t]);
  assert.match(await page.run("return document.querySelector('#queue-tray').textContent;"), /Press Alt\+Super\+V to paste the next clip/);
  await click('#queue-tray .tray-item:last-child .tray-up');
  assert.deepEqual(await page.run("return [...document.querySelectorAll('#queue-tray .tray-title')].map(e => e.textContent);"), [SAMPLES[0].t, '+971 2 444 0000']);
  await click('#queue-tray .tray-item:last-child .tray-up');
  await page.clearSent();
  await page.receive({ type: 'next' });
  assert.deepEqual(await page.sent('paste'), [{ cmd: 'paste', t: '+971 2 444 0000', priv: false, stay: false }]);
  assert.deepEqual((await lastMenu()).queue, { pos: 2, total: 2 });
  await page.receive({ type: 'next' });
  assert.equal((await page.sent('paste'))[1].t, SAMPLES[0].t);
  assert.equal('queue' in (await lastMenu()), false, 'the queue ends after its last clip');
  assert.equal(await page.run("return document.querySelector('#queue-tray').hidden;"), true);
  await page.receive({ type: 'next' });
  assert.equal((await page.sent('paste')).length, 2);
  assert.equal((await page.sent('beep')).length, 1);

  await act(4, 'queue');
  await act(2, 'queue');
  await page.receive({ type: 'stopQueue' });
  assert.equal('queue' in (await lastMenu()), false);
  await act(4, 'queue');
  await click('.queue-stop');
  assert.equal('queue' in (await lastMenu()), false);
});

test('a click selects, Ctrl+C copies, a double click pastes, "stay" with Shift; a failed paste explains itself', async () => {
  await page.open();
  await page.receive(SAMPLES[1]);
  const card = await page.driver.findElement({ css: '#grid .card .row-main' });
  await page.clearSent();
  await card.click();
  assert.deepEqual(await page.sent('copy'), []);
  await page.driver.switchTo().activeElement().sendKeys('\uE009c');
  assert.deepEqual(await page.sent('copy'), [{ cmd: 'copy', t: '#1565C0', priv: false }]);
  await page.driver.actions().doubleClick(card).perform();
  await page.waitFor(async () => (await page.sent('paste')).length === 1, 'a paste');
  assert.equal((await page.sent('paste'))[0].stay, false);
  await page.run("document.querySelector('#grid .card').dispatchEvent(new MouseEvent('dblclick', { bubbles: true, shiftKey: true }));");
  assert.equal((await page.sent('paste'))[1].stay, true);
  await page.receive({ type: 'pasteFailed' });
  assert.match(await page.run("return document.querySelector('#notices').textContent;"), /Ctrl\+V/);
  assert.equal(await page.run("return document.querySelectorAll('#notices .ask-permission').length;"), 1);
  await page.receive({ type: 'saveFailed', error: 'No space left on device' }, { type: 'boardNotSaved', reason: 'tooLarge' });
  const notices = await page.run("return document.querySelector('#notices').textContent;");
  assert.match(notices, /cannot save your history/);
  assert.match(notices, /too large to be saved/);
  await page.receive({ type: 'saved' }); // saving works again: its notice goes, the others stay
  const after = await page.run("return document.querySelector('#notices').textContent;");
  assert.doesNotMatch(after, /cannot save your history/);
  assert.match(after, /too large to be saved/);
});

test('a board with images is exported and imported again with the new image files', async () => {
  await page.open();
  await page.receive(
    { type: 'clip', img: { f: IMG_A, w: 40, h: 30 }, src: 'GIMP', at: 1 },
    { type: 'clip', img: { f: IMG_B, w: 30, h: 40 }, src: '', at: 2, shot: true },
    { type: 'clip', t: 'hotel address', src: 'Mail', at: 3 });
  await act(1, 'board');
  await toBoard('Trip');
  await act(2, 'board');
  await toBoard('Tr'); // Enter takes the highlighted choice: a new board “Tr”, not “Trip”
  await page.run('window.QM.flush();');
  assert.deepEqual(JSON.parse((await page.sent('save')).at(-1).data).boards.map((b) => b.name), ['Trip', 'Tr'], 'Enter takes what is highlighted');
  await click('#nav-boards');
  await click('.boards .board:last-child .board-delete');
  await click('#nav-home');
  await act(2, 'board');
  await page.driver.findElement({ css: '#dialog .board-name' }).then((i) => i.sendKeys('Tr', '\uE015', '\uE007')); // ↓ to the existing board
  await act(3, 'board');
  await toBoard('trip');
  await click('#nav-boards');
  await page.clearSent();
  await click('.board-export');
  const [exported] = await page.sent('exportBoard');
  assert.equal(exported.file, 'Trip.quillmar');
  assert.equal(exported.data.name, 'Trip');
  assert.deepEqual(exported.data.clips.map((c) => c.img?.f ?? c.t), [IMG_A, IMG_B, 'hotel address']);
  assert.equal(exported.data.clips[1].shot, true);
  await page.receive({ type: 'boardSaved' });
  assert.match(await page.run("return document.querySelector('#toast').textContent;"), /saved/);

  // The native side wrote the images under new names; one could not be restored.
  const imported = structuredClone(exported.data);
  imported.clips[0].img.f = IMG_B;
  imported.clips[1].img = null;
  await click('#import-board');
  assert.equal((await page.sent('importBoard')).length, 1);
  await page.receive({ type: 'board', data: imported });
  await page.waitFor(() => page.run("return document.querySelectorAll('#grid .card').length === 2 && document.querySelector('#board-select').selectedOptions[0].textContent === 'Trip';"), 'the imported board in the list');
  assert.equal(await page.run("return document.querySelectorAll('#board-select option').length;"), 3);
  await page.waitFor(() => page.run("const i = document.querySelector('#preview .preview-image'); return i && i.complete && i.naturalWidth === 30 && i.src.endsWith(arguments[0]);", IMG_B), 'the restored image');

  await page.receive({ type: 'board', data: null });
  assert.match(await page.run("return document.querySelector('#notices').textContent;"), /could not be opened/);

  // Deleting the history's clip of IMG_A keeps the file while the first board shows it.
  await page.clearSent();
  await choose('#board-select', '');
  await act(1, 'delete');
  await page.run('window.QM.flush();');
  assert.deepEqual(await page.sent('forget'), []);
  // Deleting the board that still shows it lets the file go once the deletion's Undo has gone.
  await click('#nav-boards');
  await click('.boards .board:first-child .board-delete');
  assert.match(await page.run("return document.querySelector('#toast').textContent;"), /Board “Trip” deleted/);
  assert.deepEqual(await page.sent('forget'), []);
  await page.run('window.QM.flush();');
  assert.deepEqual(await page.sent('forget'), [{ cmd: 'forget', f: IMG_A }]);
});

test('boards opened from outside before "init" are kept and shown after it', async () => {
  await page.open({}, { early: [{ type: 'board', data: { name: 'Early', clips: [{ t: 'from a file' }] } }] });
  await page.waitFor(() => page.run("return document.querySelector('#board-select').selectedOptions[0].textContent === 'Early';"), 'the early board');
  assert.equal(await page.run("return document.querySelectorAll('#grid .card').length;"), 1);
  await page.run('window.QM.flush();');
  assert.ok((await page.sent('save')).at(-1).data.includes('from a file'));
});

test('"Copy text" on an image asks for recognition and puts the answer on the clipboard', async () => {
  await page.open({ caps: { ...(await import('../lib/harness.mjs')).defaultInit(page.base).caps, ocrAr: false } });
  await page.receive({ type: 'clip', img: { f: IMG_A, w: 40, h: 30 }, src: '', at: 1, shot: true });
  assert.equal(await page.run("return document.querySelector('#grid .card .kind').title;"), 'Screenshot');
  await page.clearSent();
  await act(1, 'ocr');
  const [request] = await page.sent('ocr');
  assert.deepEqual(request, { cmd: 'ocr', f: IMG_A, id: request.id, ask: true });
  assert.ok(Number.isInteger(request.id));
  await page.receive({ type: 'ocr', id: request.id, text: 'Hello Quillmar 2026\nsecond line', ask: true });
  assert.deepEqual(await page.sent('copy'), [{ cmd: 'copy', t: 'Hello Quillmar 2026\nsecond line', priv: false }]);
  assert.equal(await page.run("return document.querySelector('#dialog .ocr-text').textContent;"), 'Hello Quillmar 2026\nsecond line');
  await dialogButton('Close');

  await act(1, 'ocr');
  const second = (await page.sent('ocr'))[1];
  assert.notEqual(second.id, request.id);
  await page.receive({ type: 'ocr', id: second.id, text: '', ask: true });
  assert.equal((await page.sent('copy')).length, 1, 'nothing copied for an empty answer');
  assert.match(await page.run("return document.querySelector('#dialog').textContent;"), /No text was found/);
  await dialogButton('Close');
  assert.ok(await page.run("return document.querySelector('#preview .preview-image').src.endsWith(arguments[0]);", IMG_A));
});
