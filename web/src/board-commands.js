// What the user does with boards: add a clip to one, open one in the list, create, import,
// export and delete boards (with an undo), and take a clip out of the board shown.
import { exportCommand } from './boards.js';
import { post } from './bridge.js';
import { $ } from './dom.js';

const UNDO_MS = 5000;

// parts: { state, listing, changes, alerts, dialogs, screens }
export class BoardCommands {
  constructor(parts) {
    this.parts = parts;
    this.state = parts.state;
    this.changes = parts.changes;
    this.deleted = null; // the last deleted board while its Undo shows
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
        const added = state.boards.addClip(board, clip);
        this.changes.save();
        this.renderChoices();
        alerts.toast(state.t(added ? 'addedToBoard' : 'alreadyOnBoard', { name: board.name }));
        listing.el.focus();
      },
    });
  }

  // Shows a board's clips in the list (null: the history), in the home view.
  show(id, { focus = true } = {}) {
    const { state } = this;
    const { screens, listing } = this.parts;
    state.boardId = id !== null && state.boards.get(id) ? id : null;
    this.renderChoices();
    screens.switchView('home', { focus });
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

  // Deletes at once; the toast's Undo puts the board back for five seconds, and only then
  // are the image files that nothing else shows let go.
  delete(id) {
    const { state } = this;
    const removed = state.boards.delete(id);
    if (!removed) return;
    const { t } = state;
    this.parts.alerts.toast(t('boardDeleted', { name: removed.board.name }), {
      action: { label: t('undo'), run: () => this.undoDelete() },
      ms: UNDO_MS,
      ended: () => this.endDelete(),
    });
    this.deleted = { ...removed, shown: state.boardId === id };
    if (state.boardId === id) state.boardId = null;
    this.boardsChanged(removed.place, { listed: this.deleted.shown });
  }

  endDelete() {
    const removed = this.deleted;
    this.deleted = null;
    if (removed) this.changes.forgetUnused(removed.board.clips);
  }

  undoDelete() {
    const removed = this.deleted;
    this.deleted = null;
    if (!removed) return;
    this.state.boards.putBack(removed);
    if (removed.shown) this.state.boardId = removed.board.id;
    this.boardsChanged(removed.place, { listed: removed.shown });
  }

  // The list of boards changed around `place`: the focus goes to the board now there (or the
  // one before it, or the name field), so that Tab and Enter keep working. `listed`: the list
  // showed that board, or shows it again.
  boardsChanged(place, { listed }) {
    this.changes.save();
    if (listed) this.parts.listing.sourceChanged({ first: true });
    this.renderChoices();
    this.parts.screens.render();
    if (this.state.view !== 'boards') return;
    const opens = document.querySelectorAll('#view-boards .board-open');
    (opens[Math.min(place, opens.length - 1)] || $('#new-board-name'))?.focus();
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
