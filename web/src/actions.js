// What can be done with a clip, in one list that the row buttons, the context
// menu and the preview all show: action id, icon, label and key.
const OPENABLE = /^(https?:|mailto:|tel:)/i;

export function linkOf(clip) {
  if (clip.t === undefined) return '';
  const t = clip.t.trim();
  if (clip.kind === 'link') return /^www\./i.test(t) ? `https://${t}` : t;
  if (clip.kind === 'email') return /^mailto:/i.test(t) ? t : `mailto:${t}`;
  if (clip.kind === 'phone') return `tel:${t.replace(/[^\d+]/g, '')}`;
  return '';
}

// The actions for a clip, in menu order; `row` marks the few shown on the row itself.
export function clipActions(clip, { mode, caps, queued, mod }) {
  const acts = [];
  const add = (id, label, key = '', row = false) => acts.push({ id, icon: id, label, key, row });
  if (caps.paste) add('paste', 'act.paste', 'Enter', true);
  if (caps.paste) add('stay', 'act.stay', 'Shift+Enter');
  add('copy', 'act.copy', `${mod}+C`, !caps.paste);
  if (mode === 'board') {
    add('remove', 'act.remove', 'Delete', true);
  } else {
    add(clip.pin ? 'unpin' : 'pin', clip.pin ? 'act.unpin' : 'act.pin', `${mod}+P`, true);
    add(queued ? 'unqueue' : 'queue', queued ? 'act.unqueue' : 'act.queue', `${mod}+Q`);
    if (!clip.priv) add('board', 'act.board', `${mod}+B`);
    if (clip.t !== undefined && !clip.priv) add('private', 'act.private');
  }
  if (clip.priv) add('reveal', 'act.public', 'Space');
  if (clip.img && caps.ocr) add('ocr', 'act.ocr');
  if (!clip.priv && OPENABLE.test(linkOf(clip))) add('open', 'act.open');
  if (mode !== 'board') add('delete', 'act.delete', 'Delete', true);
  return acts;
}
