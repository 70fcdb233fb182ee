// One clip card: kind badge, source, time, content preview and actions.
import { h } from './dom.js';
import { relativeTime } from './i18n.js';

const PREVIEW_CHARS = 400;
const OPENABLE = /^(https?:|mailto:|tel:)/i;

export function linkOf(clip) {
  if (clip.kind === 'link') return /^www\./i.test(clip.t.trim()) ? `https://${clip.t.trim()}` : clip.t.trim();
  if (clip.kind === 'email') return /^mailto:/i.test(clip.t.trim()) ? clip.t.trim() : `mailto:${clip.t.trim()}`;
  if (clip.kind === 'phone') return `tel:${clip.t.replace(/[^\d+]/g, '')}`;
  return '';
}

// The controls of a card, in order, as [action, label key].
export function cardActions(clip, { mode, caps, queued }) {
  const acts = [['copy', 'act.copy']];
  if (caps.paste) acts.push(['paste', 'act.paste']);
  if (mode === 'board') {
    acts.push(['remove', 'act.remove']);
  } else {
    acts.push([clip.pin ? 'unpin' : 'pin', clip.pin ? 'act.unpin' : 'act.pin'], ['delete', 'act.delete']);
    acts.push([queued ? 'unqueue' : 'queue', queued ? 'act.unqueue' : 'act.queue']);
    if (!clip.priv) acts.push(['board', 'act.board']);
    if (clip.t !== undefined && !clip.priv) acts.push(['private', 'act.private']);
  }
  if (clip.priv) acts.push(['reveal', 'act.public']);
  if (clip.img) {
    acts.push(['preview', 'act.preview']);
    if (caps.ocr) acts.push(['ocr', 'act.ocr']);
  }
  if (!clip.priv && OPENABLE.test(linkOf(clip))) acts.push(['open', 'act.open']);
  return acts;
}

function maskedText(text) {
  return text.replace(/\d(?=(?:\D*\d){4})/g, '•');
}

function content(clip, { imgBase, revealed, t }) {
  if (clip.img) {
    return h('div', { class: 'body media' },
      h('img', { class: 'thumb', src: imgBase + clip.img.f, alt: t(clip.shot ? 'kind.shot' : 'kind.image'), loading: 'lazy', draggable: 'false', dataset: { f: clip.img.f } }),
      h('span', { class: 'dims' }, t('imageSize', { w: clip.img.w, h: clip.img.h })));
  }
  const text = clip.t.slice(0, PREVIEW_CHARS);
  if (clip.priv) {
    return h('div', { class: 'body' },
      h('div', { class: revealed ? 'private revealed' : 'private', 'aria-label': t('privateLabel') },
        h('span', { dir: 'auto' }, revealed ? text : maskedText(text))));
  }
  const swatch = clip.kind === 'color' ? h('span', { class: 'swatch', style: `background:${clip.t.trim()}`, 'aria-hidden': 'true' }) : null;
  return h('div', { class: `body text text-${clip.kind}` }, swatch, h('span', { class: 'preview', dir: 'auto' }, text));
}

export function renderCard(clip, { index, selected, mode, env, lang, t, now, queuePlace, revealed }) {
  const kindName = t(`kind.${clip.kind}`);
  const acts = cardActions(clip, { mode, caps: env.caps, queued: queuePlace > 0 });
  const classes = ['card', `is-${clip.kind}`];
  if (clip.pin) classes.push('pinned');
  if (selected) classes.push('selected');
  const time = relativeTime(clip.at, now, lang);
  return h('article', {
    class: classes.join(' '),
    role: 'listitem',
    tabindex: selected ? '0' : '-1',
    'aria-current': selected ? 'true' : undefined,
    'aria-label': [kindName, clip.src && t('fromApp', { src: clip.src }), time].filter(Boolean).join(', '),
    dataset: { id: clip.id, index },
  },
  h('div', { class: 'card-head' },
    h('span', { class: `kind kind-${clip.kind}`, title: kindName, role: 'img', 'aria-label': kindName }),
    h('span', { class: 'src' }, clip.src),
    queuePlace > 0 ? h('span', { class: 'qpos', title: t('act.queue') }, queuePlace) : null,
    clip.pin ? h('span', { class: 'pin-mark', 'aria-hidden': 'true' }) : null,
    h('time', { class: 'time', datetime: new Date(clip.at).toISOString() }, time)),
  content(clip, { imgBase: env.imgBase, revealed, t }),
  h('div', { class: 'acts' }, acts.map(([act, key]) => h('button', { type: 'button', class: 'act', dataset: { act } }, t(key)))));
}
