// One row of the clip list: kind icon, a line of content (matches marked), the
// source and time, the 1-9 number hint and a few icon buttons shown on hover and
// selection (out of the Tab order: the list itself is the one Tab stop).
import { clipActions } from './actions.js';
import { h } from './dom.js';
import { relativeTime, pixelSize } from './format.js';
import { highlighted, matchRanges } from './highlight.js';
import { icon } from './icons.js';

const LINE_CHARS = 240;
const LEAD_CHARS = 24;

// Text reads in its own direction: right to left when its first strong letter is,
// otherwise left to right (numbers, addresses and code stay in order in Arabic too).
export function directionOfClip(clip) {
  return clip.kind === 'rtl' ? 'rtl' : 'ltr';
}

export function maskedText(text) {
  return text.replace(/\d(?=(?:\D*\d){4})/g, '•');
}

// The first part of a text on one line; while searching, the stretch around the first match.
function lineOf(text, words) {
  const flat = text.slice(0, 4 * LINE_CHARS).replace(/\s+/g, ' ').trim();
  const first = words.length ? matchRanges(flat, words)[0] : null;
  if (!first || first[0] < LEAD_CHARS * 2) return flat.slice(0, LINE_CHARS);
  return `…${flat.slice(first[0] - LEAD_CHARS, first[0] - LEAD_CHARS + LINE_CHARS)}`;
}

export function actionButton(act, t) {
  return h('button', { type: 'button', class: `act act-${act.id}`, tabindex: '-1', title: t(act.label), dataset: { act: act.id } },
    icon(act.icon), h('span', { class: 'label' }, t(act.label)));
}

function content(clip, { t, lang, words, revealed, thumbs }) {
  if (clip.img) {
    return h('div', { class: 'row-line media' }, thumbs.canvasFor(clip.img.f),
      h('bdi', { class: 'dims', dir: 'ltr' }, pixelSize(clip.img, lang)));
  }
  if (clip.priv) {
    const text = lineOf(clip.t, []);
    return h('div', { class: revealed ? 'row-line private revealed' : 'row-line private', 'aria-label': t('privateLabel') },
      h('span', { dir: 'ltr' }, revealed ? text : maskedText(text)));
  }
  const swatch = clip.kind === 'color' ? h('span', { class: 'swatch', style: `background:${clip.t.trim()}`, 'aria-hidden': 'true' }) : null;
  return h('div', { class: `row-line text-${clip.kind}` }, swatch, h('span', { class: 'line', dir: directionOfClip(clip) }, highlighted(lineOf(clip.t, words), words)));
}

// ctx: { t, lang, now, mod, caps, mode, words, number, queuePlace, revealed, thumbs }
export function renderRow(clip, ctx) {
  const { t, lang, now } = ctx;
  const kindName = t(`kind.${clip.kind}`);
  const time = relativeTime(clip.at, now, lang);
  const acts = clipActions(clip, { mode: ctx.mode, caps: ctx.caps, queued: ctx.queuePlace > 0, mod: ctx.mod });
  const classes = ['card', 'row', `is-${clip.kind}`];
  if (clip.pin) classes.push('pinned');
  return h('div', {
    class: classes.join(' '),
    role: 'option',
    id: `clip-${clip.id}`,
    'aria-label': [kindName, clip.src && t('fromApp', { src: clip.src }), time].filter(Boolean).join(', '),
    dataset: { id: clip.id },
  },
  h('span', { class: `kind kind-${clip.kind}`, title: kindName, role: 'img', 'aria-label': kindName }, icon(`kind-${clip.kind}`)),
  h('div', { class: 'row-main' },
    content(clip, ctx),
    h('div', { class: 'row-meta' },
      clip.pin ? h('span', { class: 'pin-mark', title: t('act.pin') }, icon('pin')) : null,
      ctx.queuePlace > 0 ? h('bdi', { class: 'qpos', title: t('act.queue'), dir: 'ltr' }, `#${ctx.queuePlace}`) : null,
      h('span', { class: 'src', dir: 'auto' }, clip.src || t('unknownSource')),
      h('time', { class: 'time', datetime: new Date(clip.at).toISOString() }, time))),
  numberHint(ctx),
  h('div', { class: 'acts' }, acts.filter((a) => a.row).map((a) => actionButton(a, t)),
    actionButton({ id: 'more', icon: 'more', label: 'act.more' }, t)));
}

// The keys that paste the row: pressing the digit alone types it into the search.
const numberHint = ({ number, mod }) => (number ? h('kbd', { class: 'num' }, `${mod}+${number}`) : null);

// Brings a row built earlier up to a new search and a new place in the list: the
// marks in its line and its number hint; the rest of the row stays.
export function updateRow(el, clip, ctx) {
  if (!clip.img && !clip.priv) el.querySelector('.row-line').replaceWith(content(clip, ctx));
  el.querySelector('.num')?.remove();
  const hint = numberHint(ctx);
  if (hint) el.querySelector('.acts').before(hint);
}

export function renderHead(name, t) {
  return h('div', { class: 'group-head', role: 'presentation' }, t(`group.${name}`));
}
