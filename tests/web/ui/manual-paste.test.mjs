// Where the desktop lets nothing type into other applications, the page says up front that paste
// leaves the paste key to the user.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { PageSession, defaultInit } from '../lib/harness.mjs';

let page;
before(async () => (page = await PageSession.start()));
after(async () => page?.stop());

const notice = () => page.run("return document.querySelector('.notice[data-key=\"manualPaste\"]')?.textContent ?? null;");

test('paste without typing is announced with the paste key; with typing nothing is said', async () => {
  await page.open({ caps: { ...defaultInit(page.base).caps, autoPaste: false } });
  await page.waitFor(async () => (await notice()) !== null, 'the notice');
  assert.match(await notice(), /Ctrl\+V/);

  await page.open({ caps: { ...defaultInit(page.base).caps, autoPaste: true } });
  await page.waitFor(() => page.run("return !!document.querySelector('#grid');"), 'the page');
  assert.equal(await notice(), null);
});
