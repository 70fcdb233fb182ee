// The list of boards with their commands; the open board's clips show in #board-grid.
import { post } from './bridge.js';
import { h } from './dom.js';

export function renderBoards(root, app) {
  const { t } = app;
  const name = h('input', { type: 'text', id: 'new-board-name', placeholder: t('boardName'), 'aria-label': t('boardName') });
  const create = () => app.showBoard(app.createBoard(name.value.trim()).id);
  name.addEventListener('keydown', (e) => e.key === 'Enter' && create());
  const boards = app.boards.list.map((b) => h('li', { class: b.id === app.openBoardId ? 'board open' : 'board', dataset: { id: b.id } },
    h('button', { type: 'button', class: 'board-open', onclick: () => app.showBoard(b.id) }, b.name, h('span', { class: 'count' }, t(b.clips.length === 1 ? 'boardClip' : 'boardClips', { n: b.clips.length }))),
    h('button', { type: 'button', class: 'board-export', onclick: () => app.exportBoard(b.id) }, t('exportBoard')),
    h('button', { type: 'button', class: 'board-delete', onclick: () => app.deleteBoard(b.id) }, t('deleteBoard'))));
  root.replaceChildren(
    h('div', { class: 'board-tools' }, name, h('button', { type: 'button', id: 'new-board', onclick: create }, t('create')),
      app.env.caps.files === false ? null : h('button', { type: 'button', id: 'import-board', onclick: () => post({ cmd: 'importBoard' }) }, t('importBoard'))),
    boards.length ? h('ul', { class: 'boards' }, boards) : h('p', { class: 'hint' }, t('noBoards')));
}
