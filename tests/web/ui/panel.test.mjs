// The panel as a keyboard user, an Arabic reader and the eye meet it: a keyboard
// walk-through, the right-to-left layout, the Arabic face's dots, and screenshots
// of the main views in both languages and both themes (saved, not compared).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { PageSession, SAMPLES } from '../lib/harness.mjs';

let page;
before(async () => {
  page = await PageSession.start();
  await page.driver.manage().window().setRect({ width: 1100, height: 720 });
});
after(async () => page?.stop());

const now = Date.now();
const CLIPS = [
  ...SAMPLES.map((s, i) => ({ ...s, at: now - (5 - i) * 3600000 * 9 })),
  { type: 'clip', t: 'function total(items) {\n  return items.reduce((sum, x) => sum + x.price, 0);\n}', src: 'Code', at: now - 86400000 * 3 },
  { type: 'clip', img: { f: '0b7f2d8e-5a41-4c1e-9d3a-7e6f5c4b3a21.png', w: 1600, h: 900 }, src: 'GIMP', at: now - 600000 },
  { type: 'clip', t: 'Meeting notes: call https://example.com/a/very/long/address/that/should/wrap/only/where/it/must before Friday', src: 'Firefox', at: now - 60000 },
].sort((a, b) => a.at - b.at); // copies arrive in the order they were made
const selectedId = () => page.run("return document.querySelector('#grid .card.selected')?.dataset.id;");
const active = () => page.run('return document.activeElement.id;');
const keys = async (...k) => page.driver.switchTo().activeElement().then((el) => el.sendKeys(...k));

test('keyboard walk-through: open, type, ↓, Enter pastes; pin, delete and undo keep the clip; typing lands in search', async () => {
  await page.open();
  await page.receive(...CLIPS, { type: 'show', reason: 'hotkey', view: 'home' });
  assert.equal(await active(), 'search');
  assert.equal(await selectedId(), '8', 'the newest clip is selected on show');
  await keys('exam');
  await page.waitFor(async () => (await page.run("return document.querySelectorAll('#grid .card').length;")) === 2, 'two matches');
  await keys('\uE015'); // ↓
  assert.equal(await selectedId(), '2'); // ids follow arrival: the code clip came first
  await page.clearSent();
  await keys('\uE007');
  assert.deepEqual(await page.sent('paste'), [{ cmd: 'paste', t: SAMPLES[0].t, priv: false, stay: false }]);

  await page.run("const s = document.querySelector('.search'); s.value = ''; s.dispatchEvent(new Event('input'));");
  await keys('\uE015', '\uE015'); // the third row: the card number
  assert.equal(await selectedId(), '6');
  await keys('\uE009p'); // Ctrl+P pins it: it moves to the top, the selection with it
  assert.equal(await selectedId(), '6');
  assert.equal(await page.run("return document.querySelector('#grid .card').dataset.id;"), '6');
  // (Modifiers are released at the end of each sendKeys: this WebKit's driver would type a NULL key as text.)
  assert.equal(await page.run("return document.querySelector('#search').value;"), '', 'Ctrl+P typed nothing into search');
  await keys('\uE017'); // Delete, then the undo puts it back and selects it
  assert.notEqual(await selectedId(), '6');
  await page.run("document.querySelector('.toast-action').click();");
  assert.equal(await selectedId(), '6');
  assert.equal(await page.run("return document.querySelector('#grid .card').dataset.id;"), '6');

  await page.run("document.querySelector('#nav-boards').click();");
  await page.run("document.querySelector('#nav-home').focus();");
  await keys('hotel');
  assert.equal(await active(), 'search');
  assert.equal(await page.run("return document.querySelector('#search').value;"), 'hotel');
  assert.equal(await page.run("return document.querySelector('#view-home').hidden;"), false);
  assert.match(await page.run("return document.querySelector('#grid-empty').textContent;"), /No clip matches/);
  assert.deepEqual(await page.errors(), []);
});

// Where the width and the height of a "1,600 × 900" text are painted: the left
// edges of their glyphs, from the text's own geometry.
const PAINTED_SIZE = `const el = arguments[0]; const text = el.firstChild; const s = text.data;
  const left = (part) => { const r = document.createRange(); const at = s.indexOf(part); r.setStart(text, at); r.setEnd(text, at + part.length); return r.getBoundingClientRect().left; };
  return { text: s, widthLeft: left('1,600'), heightLeft: left('900') };`;

test('right to left: mirrored layout, sizes painted left to right, Latin digits, nothing clipped', async () => {
  await page.open({ locale: 'ar' });
  await page.receive(...CLIPS);
  const layout = await page.run(`const list = document.querySelector('.list-pane').getBoundingClientRect();
    const preview = document.querySelector('#preview').getBoundingClientRect();
    const clipped = [...document.querySelectorAll('#grid .card')].filter((row) => {
      const r = row.getBoundingClientRect();
      return [...row.querySelectorAll('.row-main > *, .kind')].some((e) => { const b = e.getBoundingClientRect(); return b.top < r.top - 0.5 || b.bottom > r.bottom + 0.5; });
    }).length;
    return { dir: document.documentElement.dir, listRight: list.right, previewRight: preview.right,
      times: [...document.querySelectorAll('#grid .time')].map((t) => t.textContent).join(' '), clipped };`);
  assert.equal(layout.dir, 'rtl');
  assert.ok(layout.listRight > layout.previewRight, 'the list stands on the right');
  assert.doesNotMatch(layout.times, /[\u0660-\u0669]/, 'no Arabic-Indic digits');
  assert.equal(layout.clipped, 0);

  // The picture's size, in its row and in the preview's details, reads width first from the left.
  await page.run("document.querySelector('#grid .card[data-id=\"7\"] .row-main').click();");
  await page.waitFor(() => page.run("return !!document.querySelector('#preview .preview-image');"), 'the preview');
  for (const css of ['#grid .card[data-id="7"] .dims', '#preview .details dd:last-of-type > *']) {
    const size = await page.run(PAINTED_SIZE, await page.driver.findElement({ css }));
    assert.equal(size.text, '1,600 × 900', css);
    assert.ok(size.widthLeft < size.heightLeft, `${css}: the width is painted at ${size.widthLeft} px, left of the height at ${size.heightLeft} px`);
  }
});

// Paints words at a large size with the page's face in the page itself (black on a
// white sheet over the panel), takes a screenshot of the window and counts, for each
// word, the separate marks of ink that lie wholly below the text's baseline: the dots
// of ي are such marks; a face whose dots this WebKit paints into the letter has none.
async function marksBelowBaseline(words) {
  const boxes = await page.driver.executeAsyncScript(`const [words, done] = arguments;
    document.fonts.load('160px "Montserrat Arabic"', words.join('')).then(() => {
      const sheet = document.createElement('div');
      sheet.id = 'ink-sheet';
      sheet.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#fff;color:#000;direction:rtl;font:160px/320px "Montserrat Arabic";white-space:nowrap;padding:0 30px';
      const baseline = document.createElement('span'); // an empty inline block sits on the baseline
      baseline.style.cssText = 'display:inline-block;width:0;height:0';
      const spans = words.map((w) => Object.assign(document.createElement('span'), { textContent: w }));
      sheet.append(baseline, ...spans.flatMap((s) => [s, '\u2003']));
      document.body.append(sheet);
      // Two frames, so that the sheet has been painted before the screenshot.
      requestAnimationFrame(() => requestAnimationFrame(() => done({ baseline: baseline.getBoundingClientRect().bottom, width: innerWidth,
        spans: spans.map((s) => { const r = s.getBoundingClientRect(); return [r.left, r.right]; }) })));
    });`, words);
  const png = await page.driver.takeScreenshot();
  const counts = await page.driver.executeAsyncScript(`const [png, boxes, done] = arguments;
    const img = new Image();
    img.onload = () => {
      const c = document.createElement('canvas'); c.width = img.width; c.height = img.height;
      const g = c.getContext('2d'); g.drawImage(img, 0, 0);
      const scale = img.width / boxes.width;
      const data = g.getImageData(0, 0, img.width, img.height).data;
      const baseline = Math.round(boxes.baseline * scale);
      const bottom = Math.min(img.height, Math.round((boxes.baseline + 160) * scale));
      done(boxes.spans.map(([left, right]) => {
        const x0 = Math.floor(left * scale), w = Math.ceil(right * scale) - x0;
        const ink = (x, y) => data[(y * img.width + x0 + x) * 4] < 128;
        const seen = new Uint8Array(w * bottom);
        let marks = 0;
        for (let y = 0; y < bottom; y++) for (let x = 0; x < w; x++) {
          if (seen[y * w + x] || !ink(x, y)) continue;
          let top = y; const todo = [[x, y]]; seen[y * w + x] = 1;
          while (todo.length) {
            const [px, py] = todo.pop(); top = Math.min(top, py);
            for (const [nx, ny] of [[px + 1, py], [px - 1, py], [px, py + 1], [px, py - 1]]) {
              if (nx < 0 || ny < 0 || nx >= w || ny >= bottom || seen[ny * w + nx] || !ink(nx, ny)) continue;
              seen[ny * w + nx] = 1; todo.push([nx, ny]);
            }
          }
          if (top > baseline) marks++;
        }
        return marks;
      }));
      document.getElementById('ink-sheet').remove();
    };
    img.src = 'data:image/png;base64,' + png;`, png, boxes);
  return Object.fromEntries(words.map((w, i) => [w, counts[i]]));
}

test('the Arabic face paints the dots of ي below the letter, where ى has none', async () => {
  await page.open({ locale: 'ar' });
  const marks = await marksBelowBaseline(['ي', 'ى', 'في', 'فى']);
  for (const [dotted, plain] of [['ي', 'ى'], ['في', 'فى']]) {
    assert.equal(marks[plain], 0, `${plain} has nothing below the baseline (${JSON.stringify(marks)})`);
    assert.equal(marks[dotted], 2, `${dotted}: two dots painted below the baseline (${JSON.stringify(marks)})`);
  }
});

test('screenshots of the main views in both languages and both themes', async () => {
  for (const lang of ['en', 'ar']) {
    for (const theme of ['light', 'dark']) {
      await page.open({ locale: lang, state: JSON.stringify({ settings: { theme, lang } }) });
      await page.receive(...CLIPS, { type: 'hotkeys', open: true, next: true });
      await page.run("document.querySelector('#grid .card[data-id=\"7\"] .row-main').click();");
      await page.waitFor(() => page.run("return !!document.querySelector('#preview .preview-image')?.complete;"), 'the picture');
      await page.screenshot(`panel-${lang}-${theme}`);
      await page.run("const s = document.querySelector('.search'); s.value = 'example'; s.dispatchEvent(new Event('input'));");
      await page.screenshot(`search-${lang}-${theme}`);
      await page.run("document.querySelector('#nav-settings').click();");
      await page.screenshot(`settings-${lang}-${theme}`);
      await page.open({ locale: lang, state: JSON.stringify({ settings: { theme, lang } }) });
      await page.screenshot(`empty-${lang}-${theme}`);
      assert.deepEqual(await page.errors(), []);
    }
  }
});
