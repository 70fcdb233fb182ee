// The preview pane holds whatever it is given: the clip's text scrolls in its own box and
// the details and actions stay below it, whole, for short and long texts, tall and wide
// pictures, in both languages and themes and at several panel sizes; a very long line is
// laid out only in the pieces that can be seen.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { PageSession } from '../lib/harness.mjs';

let page;
before(async () => {
  page = await PageSession.start();
});
after(async () => page?.stop());

const lines = (n) => Array.from({ length: n }, (_, i) => `line ${i + 1}: const total = items.reduce((sum, x) => sum + x.price, 0);`).join('\n');
const now = Date.now();
const CLIPS = [
  { name: 'one line', t: 'Meeting at ten, bring the notes.' },
  { name: '30 lines', t: lines(30) },
  { name: '3000 lines', t: lines(3000) },
  { name: 'tall picture', img: { f: 'tall-240x1800.png', w: 240, h: 1800 } },
  { name: 'wide picture', img: { f: 'wide-1800x240.png', w: 1800, h: 240 } },
].map((c, i) => ({ type: 'clip', src: 'Code', at: now - (10 - i) * 60000, ...c }));
const SIZES = [[1100, 720], [760, 460], [560, 640]]; // wide, short, narrow (preview under the list)

// The painted boxes of the preview's parts, and of the panel.
const PARTS = `const box = (el) => { const r = el.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right }; };
  const preview = document.querySelector('#preview');
  const text = preview.querySelector('.preview-text');
  return {
    id: preview.dataset.id,
    panel: box(preview),
    window: { top: 0, left: 0, bottom: innerHeight, right: innerWidth },
    // What paints: the text's box or the picture rather than what holds them. In order, as
    // pairs: the driver does not keep an object's key order.
    parts: [...preview.querySelectorAll(':scope > :not(.preview-body, .preview-media), .preview-body > *, .preview-media > *')]
      .map((el) => [el.className.split(' ')[0], box(el)]),
    buttons: [...preview.querySelectorAll('.pact')].map(box),
    scrolls: text ? text.scrollHeight > text.clientHeight + 1 : null,
  };`;

const overlap = (a, b) => a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5 && a.left < b.right - 0.5 && b.left < a.right - 0.5;
const inside = (a, b) => a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5 && a.left >= b.left - 0.5 && a.right <= b.right + 0.5;

async function select(id) {
  await page.run(`document.querySelector('#grid .card[data-id="${id}"] .row-main').click();`);
  await page.waitFor(() => page.run(`const p = document.querySelector('#preview');
    return p.dataset.id === '${id}' && [...p.querySelectorAll('img')].every((i) => i.complete);`), `clip ${id} in the preview`);
}

test('the preview never draws over itself: parts apart and inside the panel, at every length, size, language and theme', async () => {
  for (const lang of ['en', 'ar']) {
    for (const theme of ['light', 'dark']) {
      await page.driver.manage().window().setRect({ width: SIZES[0][0], height: SIZES[0][1] });
      await page.open({ locale: lang, state: JSON.stringify({ settings: { theme, lang } }) });
      await page.receive(...CLIPS);
      for (const [width, height] of SIZES) {
        await page.driver.manage().window().setRect({ width, height });
        for (const [i, clip] of CLIPS.entries()) {
          await select(i + 1); // ids follow arrival
          const at = `${clip.name}, ${lang}, ${theme}, ${width}×${height}`;
          const seen = await page.run(PARTS);
          seen.parts = Object.fromEntries(seen.parts);
          assert.equal(seen.id, String(i + 1), at);
          const names = Object.keys(seen.parts);
          assert.deepEqual(names, ['preview-head', clip.img ? 'preview-image' : 'preview-text', 'details', 'preview-acts'], at);
          for (const name of names) {
            assert.ok(inside(seen.parts[name], seen.panel), `${name} inside the panel (${at}): ${JSON.stringify(seen.parts[name])} in ${JSON.stringify(seen.panel)}`);
            assert.ok(inside(seen.parts[name], seen.window), `${name} inside the window (${at})`);
          }
          for (const [k, a] of names.entries()) {
            for (const b of names.slice(k + 1)) assert.ok(!overlap(seen.parts[a], seen.parts[b]), `${a} and ${b} apart (${at}): ${JSON.stringify(seen.parts)}`);
          }
          for (const button of seen.buttons) assert.ok(inside(button, seen.parts['preview-acts']), `every action button whole (${at})`);
          if (clip.name === '3000 lines') assert.equal(seen.scrolls, true, `the long text scrolls in its own box (${at})`);
          if ((width === SIZES[0][0] && (clip.name === '30 lines' || clip.img)) || (width === SIZES[2][0] && clip.name === '3000 lines')) {
            await new Promise((ok) => setTimeout(ok, 300)); // the window's new size painted
            await page.screenshot(`preview-${clip.name.replace(' ', '-')}-${lang}-${theme}-${width}`);
          }
        }
      }
      assert.deepEqual(await page.errors(), []);
    }
  }
});

test('a line of 200,000 characters is laid out a piece at a time, as its box is scrolled', async () => {
  await page.driver.manage().window().setRect({ width: SIZES[0][0], height: SIZES[0][1] });
  await page.open();
  const mix = ['\u202e', 'abc', 'שלום', '\u2067', 'مرحبا', '\u2069', '123', '\u202c', '\u2066', 'xyz'];
  let text = '';
  for (let i = 0; text.length < 200000; i++) text += mix[i % mix.length];
  text = text.slice(0, 200000);
  await page.receive({ type: 'clip', t: text, src: 'Terminal', at: Date.now() });
  await select(1);
  const laidOut = () => page.run(`const box = document.querySelector('#preview .preview-text');
    const pieces = [...box.querySelectorAll('.piece')].map((p) => p.textContent.length);
    return { pieces, total: pieces.reduce((a, b) => a + b, 0), row: document.querySelector('#grid .card .line').textContent.length,
      length: document.querySelector('#preview .details').textContent };`);
  const first = await laidOut();
  await page.screenshot('preview-long-line-mixed-directions');
  // What fills the box and a box's height more: a few pieces, never the whole text.
  assert.ok(first.total > 0 && first.total <= 6000, `only the first pieces are laid out: ${first.pieces}`);
  assert.ok(first.pieces.every((n) => n <= 1500), `no piece over 1,500 characters: ${first.pieces}`);
  assert.ok(first.row <= 240, `the row shows a bounded line (${first.row})`);
  assert.match(first.length, /200,000 characters/);
  await page.run("const box = document.querySelector('#preview .preview-text'); box.scrollTop = box.scrollHeight;");
  await page.waitFor(async () => (await laidOut()).total > first.total, 'the next pieces once scrolled');
  const more = await laidOut();
  assert.ok(more.total < 20000, `no more than the pieces in reach: ${more.total}`);
  // Search finds it and marks what it shows.
  await page.run("const s = document.querySelector('.search'); s.value = 'مرحبا'; s.dispatchEvent(new Event('input'));");
  await page.waitFor(() => page.run("return document.querySelectorAll('#preview .preview-text mark').length > 0;"), 'marks in the preview');
  assert.deepEqual(await page.errors(), []);
});
