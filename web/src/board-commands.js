// What the user does with boards: add a clip to one, open one in the list, create, import,
// export and delete boards, and take a clip out of the board shown.
import { exportCommand } from './boards.js';
import { post } from './bridge.js';

// parts: { state, listing, changes, alerts, dialogs, screens }
export class BoardCommands {
  constructor(parts) {
    this.parts = parts;
    this.state = parts.state;
    this.changes = parts.changes;
  }

  choose(clip) {
    if (clip.priv) return;
    const { state } = this;
    const { dialogs, alerts, listing } = this.parts;
    dialogs.pickBoard({
      t: state.t,
      boards: state.boards.list,
      onPick: (choice) => {
        const board = choice.board || state.boards.create(choice.create);
        state.boards.addClip(board, clip);
        this.changes.save();
        this.renderChoices();
        alerts.toast(`${state.t('addToBoard')}: ${board.name}`);
        listing.el.focus();
      },
    });
  }

  // Shows a board's clips in the list (null: the history), in the home view.
  show(id) {
    const { state } = this;
    const { screens, listing } = this.parts;
    state.boardId = id !== null && state.boards.get(id) ? id : null;
    this.renderChoices();
    screens.switchView('home');
    listing.list.invalidate();
    listing.update({ first: true });
  }

  renderChoices() {
    this.parts.listing.top.renderBoards(this.state.boards.list, this.state.boardId, this.state.t);
  }

  create(name) {
    const board = this.state.boards.create(name || this.state.t('untitled'));
    this.changes.save();
    this.show(board.id);
  }

  // A board file opened from outside (null `data`: it could not be read).
  imported(data) {
    const { state } = this;
    const board = state.boards.adopt(data, state.t('untitled'));
    if (!board) return this.parts.alerts.notice('board', state.t('boardUnreadable'));
    this.parts.alerts.toast(state.t('boardImported', { name: board.name }));
    this.changes.save();
    this.show(board.id);
  }

  export(id) {
    const board = this.state.boards.get(id);
    if (board) post(exportCommand(board));
  }

  delete(id) {
    const { state } = this;
    const board = state.boards.delete(id);
    if (!board) return;
    if (state.boardId === id) state.boardId = null;
    this.changes.forgetUnused(board.clips);
    this.changes.save();
    this.renderChoices();
    this.parts.screens.render();
  }

  removeClip(clip) {
    const { state } = this;
    const { listing } = this.parts;
    const board = state.boards.get(state.boardId);
    if (!board || !state.boards.removeClip(board, clip.id)) return;
    const list = listing.list;
    const at = list.selected;
    this.changes.forgetUnused([clip]);
    this.changes.save();
    listing.update();
    list.select(Math.min(at, list.clips.length - 1));
  }
}
