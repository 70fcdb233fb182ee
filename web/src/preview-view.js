// The preview pane: the selected clip whole (text with its marks, a large colour
// swatch or the picture fitted to the pane), its details and its actions with keys.
import { clipActions } from './actions.js';
import { h } from './dom.js';
import { dateTime, pixelSize, relativeTime } from './format.js';
import { highlighted } from './highlight.js';
import { icon } from './icons.js';
import { directionOfClip, maskedText } from './rows.js';

// Matches are marked in the first part of a long text; the rest shows plain.
const MARKED_CHARS = 20000;

function textBody(clip, words, revealed, t) {
  if (clip.priv && !revealed) {
    return h('div', { class: 'preview-text private' }, h('span', { dir: 'auto' }, maskedText(clip.t.slice(0, 2000))),
      h('p', { class: 'hint' }, t('revealHint')));
  }
  const head = clip.t.slice(0, MARKED_CHARS);
  return h('pre', { class: `preview-text text-${clip.kind}`, dir: directionOfClip(clip) }, highlighted(head, words), clip.t.slice(MARKED_CHARS));
}

function body(clip, { words, revealed, t, imgBase }) {
  if (clip.img) return h('div', { class: 'preview-media' }, h('img', { class: 'preview-image', src: imgBase + clip.img.f, alt: t(`kind.${clip.kind}`), draggable: 'false', dataset: { f: clip.img.f } }));
  const swatch = clip.kind === 'color' && !clip.priv ? h('div', { class: 'big-swatch', style: `background:${clip.t.trim()}` }) : null;
  return h('div', { class: 'preview-body' }, swatch, textBody(clip, words, revealed, t));
}

function details(clip, { t, lang, now }) {
  const rows = [
    [t('det.source'), h('span', { dir: 'auto' }, clip.src || t('unknownSource'))],
    [t('det.copied'), h('span', {}, `${relativeTime(clip.at, now, lang)} · `, h('bdi', {}, dateTime(clip.at, lang)))],
  ];
  if (clip.img) rows.push([t('det.size'), h('bdi', { dir: 'ltr' }, pixelSize(clip.img, lang))]);
  else {
    const lines = clip.t.split('\n').length;
    const length = [t('chars', { n: [...clip.t].length })];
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
    h('div', { class: 'preview-acts' }, acts.map((a) => h('button', { type: 'button', class: 'pact', dataset: { act: a.id }, onclick: () => ctx.onAction(a.id) },
      icon(a.icon), h('span', {}, ctx.t(a.label)), a.key ? h('kbd', { dir: 'ltr' }, a.key) : null))));
}
