// The preview pane: the selected clip whole (text with its marks, a large colour
// swatch or the picture fitted to the pane, from the copy the program makes at the
// preview's size), its details and its actions with keys.
import { clipActions } from './actions.js';
import { h } from './dom.js';
import { dateTime, pixelSize, relativeTime } from './format.js';
import { highlighted } from './highlight.js';
import { icon } from './icons.js';
import { directionOfClip, maskedText } from './rows.js';
import { pieceEnd, pieces } from './text-pieces.js';

// A run of this many characters without a space may wrap anywhere: wrapping it only
// where it overflows has the engine shape the rest of the run again for every line.
const LONG_RUN = /\S{48,}/g;

// A piece of text with its matches marked.
function pieceNodes(text, words) {
  const nodes = [];
  let at = 0;
  for (const run of text.matchAll(LONG_RUN)) {
    nodes.push(...highlighted(text.slice(at, run.index), words), h('span', { class: 'run' }, highlighted(run[0], words)));
    at = run.index + run[0].length;
  }
  nodes.push(...highlighted(text.slice(at), words));
  return nodes;
}

// Lays the text out a piece at a time: the first at once, each next one as the
// box is scrolled to within a box's height of the end of what is laid out.
function showInPieces(box, text, words) {
  const next = pieces(text);
  const end = h('span', { class: 'more', 'aria-hidden': 'true' });
  let shown = 0;
  // Adds the next piece; whether more is left.
  const grow = () => {
    const piece = next.next();
    if (piece.done) return false;
    end.before(h('span', { class: 'piece' }, pieceNodes(piece.value, words)));
    shown += piece.value.length;
    return shown < text.length;
  };
  box.append(end);
  if (!grow()) return end.remove();
  const watch = new IntersectionObserver((entries) => {
    if (!entries.some((e) => e.isIntersecting)) return;
    watch.unobserve(end);
    if (grow()) watch.observe(end); // observed anew: told at once while still in reach
    else end.remove();
  }, { root: box, rootMargin: '0px 0px 100% 0px' });
  watch.observe(end);
}

function textBody(clip, words, revealed, t) {
  if (clip.priv && !revealed) {
    const head = clip.t.slice(0, pieceEnd(clip.t, 0));
    return h('div', { class: 'preview-text private' }, h('span', { dir: 'auto' }, pieceNodes(maskedText(head), [])),
      h('p', { class: 'hint' }, t('revealHint')));
  }
  const box = h('pre', { class: `preview-text text-${clip.kind}`, dir: directionOfClip(clip) });
  showInPieces(box, clip.t, words);
  return box;
}

function body(clip, { words, revealed, t, imgBase }) {
  if (clip.img) return h('div', { class: 'preview-media' }, h('img', { class: 'preview-image', src: `${imgBase}preview/${clip.img.f}`, alt: t(`kind.${clip.kind}`), draggable: 'false', dataset: { f: clip.img.f } }));
  const swatch = clip.kind === 'color' && !clip.priv ? h('div', { class: 'big-swatch', style: `background:${clip.t.trim()}` }) : null;
  return h('div', { class: 'preview-body' }, swatch, textBody(clip, words, revealed, t));
}

// Characters as the user counts them (a pair of surrogates is one), without copying the text.
const characterCount = (text) => text.length - (text.match(/[\ud800-\udbff](?=[\udc00-\udfff])/g)?.length ?? 0);

function lineCount(text) {
  let n = 1;
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) n++;
  return n;
}

function details(clip, { t, lang, now }) {
  const rows = [
    [t('det.source'), h('span', { dir: 'auto' }, clip.src || t('unknownSource'))],
    [t('det.copied'), h('span', {}, `${relativeTime(clip.at, now, lang)} · `, h('bdi', {}, dateTime(clip.at, lang)))],
  ];
  if (clip.img) rows.push([t('det.size'), h('bdi', { dir: 'ltr' }, pixelSize(clip.img, lang))]);
  else {
    const lines = lineCount(clip.t);
    const length = [t('chars', { n: characterCount(clip.t) })];
    if (lines > 1) length.push(t('lines', { n: lines }));
    rows.push([t('det.length'), h('span', {}, length.join(' · '))]);
  }
  return h('dl', { class: 'details' }, rows.flatMap(([k, v]) => [h('dt', {}, k), h('dd', {}, v)]));
}

// ctx: { t, lang, now, mod, caps, mode, imgBase, words, revealed, queued, onAction(id), none }
// `none`: what the pane says when no clip is selected.
export function renderPreview(root, clip, ctx) {
  root.dataset.id = clip ? clip.id : '';
  if (!clip) return root.replaceChildren(h('p', { class: 'preview-none' }, ctx.none));
  const acts = clipActions(clip, { mode: ctx.mode, caps: ctx.caps, queued: ctx.queued, mod: ctx.mod });
  const kindName = ctx.t(`kind.${clip.kind}`);
  root.replaceChildren(
    h('div', { class: 'preview-head' }, h('span', { class: `kind kind-${clip.kind}`, title: kindName }, icon(`kind-${clip.kind}`)), h('span', { class: 'preview-kind' }, kindName)),
    body(clip, ctx),
    details(clip, ctx),
    h('div', { class: 'preview-acts' }, acts.map((a) => h('button', { type: 'button', class: 'pact', title: a.key ? `${ctx.t(a.label)} (${a.key})` : ctx.t(a.label), dataset: { act: a.id }, onclick: () => ctx.onAction(a.id) },
      icon(a.icon), h('span', {}, ctx.t(a.label)), a.key ? h('kbd', { dir: 'ltr' }, a.key) : null))));
}
