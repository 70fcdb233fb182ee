// The boards screen: create, import, open, export and delete boards. Opening a
// board shows its clips in the list (the board selector of the top bar).
import { h } from './dom.js';

// view: { t, boards, openId, canImport, onCreate(name), onOpen(id), onExport(id), onDelete(id), onImport() }
export function renderBoards(root, view) {
  const { t } = view;
  const name = h('input', { type: 'text', id: 'new-board-name', placeholder: t('boardName'), 'aria-label': t('boardName') });
  const create = () => view.onCreate(name.value.trim());
  name.addEventListener('keydown', (e) => e.key === 'Enter' && create());
  const boards = view.boards.map((b) => h('li', { class: b.id === view.openId ? 'board open' : 'board', dataset: { id: b.id } },
    h('button', { type: 'button', class: 'board-open', onclick: () => view.onOpen(b.id) }, h('span', { dir: 'auto' }, b.name),
      h('span', { class: 'count' }, t('clipCount', { n: b.clips.length }))),
    h('button', { type: 'button', class: 'board-export', onclick: () => view.onExport(b.id) }, t('exportBoard')),
    h('button', { type: 'button', class: 'board-delete', onclick: () => view.onDelete(b.id) }, t('deleteBoard'))));
  root.replaceChildren(
    h('h1', { class: 'view-title' }, t('boardsTitle')),
    h('div', { class: 'board-tools' }, name, h('button', { type: 'button', id: 'new-board', onclick: create }, t('create')),
      view.canImport ? h('button', { type: 'button', id: 'import-board', onclick: view.onImport }, t('importBoard')) : null),
    boards.length ? h('ul', { class: 'boards' }, boards) : h('p', { class: 'hint' }, t('noBoards')));
  return name;
}
