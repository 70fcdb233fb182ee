// Where the program cannot bind the shortcuts itself (GNOME on Wayland), the page offers once to
// add them to the desktop's keyboard settings, writes nothing without a yes, and shows in the
// settings whether they are set; the session's limits the native side names show where they apply.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { PageSession, defaultInit } from '../lib/harness.mjs';

let page;
before(async () => (page = await PageSession.start()));
after(async () => page?.stop());

const click = (selector) => page.run('document.querySelector(arguments[0]).click();', selector);
const offer = () => page.run("return document.querySelector('.notice[data-key=\"desktopShortcuts\"]')?.textContent ?? null;");
const gnome = (extra = {}) => ({ caps: { ...defaultInit(page.base).caps, desktopShortcuts: true, notes: ['pasteIndicator', 'x11SourcesOnly'] }, ...extra });
const lastSettings = async () => (await page.sent('settings')).at(-1);

test('the offer comes once; "Add" sets it on, and the settings show and turn it off', async () => {
  await page.open(gnome());
  await page.waitFor(async () => (await offer()) !== null, 'the offer');
  assert.match(await offer(), /GNOME's keyboard settings/);
  assert.equal((await lastSettings()).desktopShortcuts, 'ask');

  await click('#offer-desktopShortcuts-on');
  assert.equal((await lastSettings()).desktopShortcuts, 'on');
  assert.equal(await offer(), null);
  await click('#nav-settings');
  await page.receive({ type: 'hotkeys', open: true, next: true, desktop: true });
  assert.equal(await page.run("return document.querySelector('#set-desktopShortcuts').checked;"), true);
  assert.match(await page.run("return document.querySelector('#set-desktopShortcuts').parentElement.textContent;"), /Set in GNOME/);
  const notes = await page.run("return [...document.querySelectorAll('.session-note')].map(n => n.dataset.note);");
  assert.deepEqual(notes, ['pasteIndicator', 'x11SourcesOnly']);
  await page.screenshot('desktop-session-settings');

  await click('#set-desktopShortcuts');
  assert.equal((await lastSettings()).desktopShortcuts, 'off');

  // Answered: a later start asks no more.
  const { cmd, ...settings } = await lastSettings();
  await page.open(gnome({ state: JSON.stringify({ v: 1, nextId: 1, boards: [], settings, clips: [] }) }));
  await page.waitFor(() => page.run("return !!document.querySelector('#grid');"), 'the page');
  assert.equal(await offer(), null);
});

test('"Not now" writes "off"; a desktop that binds shortcuts itself is offered nothing', async () => {
  await page.open(gnome());
  await page.waitFor(async () => (await offer()) !== null, 'the offer');
  await click('#offer-desktopShortcuts-off');
  assert.equal((await lastSettings()).desktopShortcuts, 'off');

  await page.open();
  await page.waitFor(() => page.run("return !!document.querySelector('#grid');"), 'the page');
  assert.equal(await offer(), null);
  await click('#nav-settings');
  assert.equal(await page.run("return document.querySelector('#set-desktopShortcuts');"), null);
  assert.equal(await page.run("return document.querySelectorAll('.session-note').length;"), 0);
});
