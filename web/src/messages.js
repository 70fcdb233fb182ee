// The native side's messages: "init" opens the stored history; the others are handled once
// it has come, and those that act on the history or its ids once all of it is open.
import { shortcutRows } from './settings.js';

const HELD_WHILE_OPENING = new Set(['clip', 'pick', 'next', 'board', 'clearAll']);

// parts: { state, opener, listing, changes, clips, boards, screens, alerts }
export class Messages {
  constructor(parts) {
    this.parts = parts;
    this.held = [];
    // Messages received since "init": a save tells the native side how many it holds, so
    // that what a page had not saved when it went is handed to the next page.
    this.received = 0;
    this.handlers = this.table();
  }

  // A message as the native side sent it (after the Inbox has completed an "init").
  deliver(msg) {
    this.received = msg?.type === 'init' ? 0 : this.received + 1;
    this.receive(msg);
  }

  receive(msg) {
    if (!msg || typeof msg !== 'object') return;
    const { state, opener } = this.parts;
    if (msg.type === 'init') return opener.init(msg);
    if (!state.initialized || (state.opening && HELD_WHILE_OPENING.has(msg.type))) return void this.held.push(msg);
    this.handlers[msg.type]?.(msg);
  }

  // The whole history is open: what was put off runs.
  replay() {
    this.held.splice(0).forEach((m) => this.receive(m));
  }

  table() {
    const { state, listing, changes, clips, boards, screens, alerts } = this.parts;
    const shortcutsChanged = () => screens.shortcutsChanged();
    return {
      clip: (m) => clips.add(m),
      tick: () => !document.hidden && listing.refreshTimes(),
      hotkeys: (m) => {
        state.hotkeys = { open: m.open !== false, next: m.next !== false, desktop: m.desktop };
        shortcutsChanged();
      },
      // The desktop that assigns the shortcuts has named them (again), in its own words.
      shortcuts: (m) => {
        if (!Array.isArray(m.shortcuts)) return;
        state.env.shortcuts = shortcutRows(m.shortcuts);
        shortcutsChanged();
      },
      show: (m) => screens.show(m),
      ax: (m) => {
        state.env.ax = m.ok === true;
        alerts.permissionChanged();
      },
      copyFailed: () => alerts.notice('copy', state.t('copyFailed')),
      pasteFailed: () => alerts.notice('paste', state.t('pasteFailed', { mod: state.env.mod }), alerts.permissionButton()),
      // {error}: the state document could not be written; the previous one is kept on disk.
      saveFailed: () => alerts.notice('save', state.t('saveFailed')),
      saved: () => alerts.dismiss('save'), // saving works again after a failure
      next: () => clips.pasteNext(),
      pick: (m) => clips.paste(state.history.get(m.id), { stay: false }),
      record: () => changes.setSetting('record', !state.settings.record),
      stopQueue: () => clips.stopQueue(),
      clearAll: () => {
        screens.switchView('home');
        clips.confirmClear();
      },
      board: (m) => boards.imported(m.data),
      boardSaved: () => alerts.toast(state.t('boardSaved')),
      // {reason: "tooLarge" | "failed", error?}: an export was refused or could not be written.
      boardNotSaved: (m) => alerts.notice('board', state.t(m.reason === 'tooLarge' ? 'boardTooLarge' : 'boardNotSaved')),
      ocr: (m) => clips.recognized(m),
    };
  }
}
