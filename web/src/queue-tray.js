// The queue tray: the clips waiting to be pasted in order, the real paste-next
// key, and controls to reorder, take out and clear.
import { h } from './dom.js';
import { icon } from './icons.js';
import { menuTitle } from './menu.js';

function iconButton(name, label, onclick, cls) {
  return h('button', { type: 'button', class: `icon-button ${cls}`, title: label, 'aria-label': label, onclick }, icon(name));
}

// view: { t, nextKey, clips (waiting, in order), onMove(id, delta), onRemove(id), onClear() }
export function renderQueueTray(root, view) {
  const { t, clips } = view;
  root.hidden = clips.length === 0;
  if (!clips.length) return root.replaceChildren();
  const items = clips.map((clip, i) => h('li', { class: 'tray-item', dataset: { id: clip.id } },
    h('bdi', { class: 'tray-pos', dir: 'ltr' }, String(i + 1)),
    h('span', { class: 'tray-title', dir: 'auto' }, menuTitle(clip, t)),
    iconButton('up', t('moveUp'), () => view.onMove(clip.id, -1), 'tray-up'),
    iconButton('down', t('moveDown'), () => view.onMove(clip.id, 1), 'tray-down'),
    iconButton('close', t('unqueueOne'), () => view.onRemove(clip.id), 'tray-remove')));
  root.replaceChildren(
    h('div', { class: 'tray-head' },
      h('strong', {}, t('queueTitle')),
      h('span', { class: 'queue-hint' }, view.nextKey ? t('queueKey', { key: view.nextKey }) : t('queueNoKey')),
      h('button', { type: 'button', class: 'queue-stop', onclick: view.onClear }, t('queueClear'))),
    h('ol', { class: 'tray-list' }, items));
}
