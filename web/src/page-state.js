// What every part of the page reads: what the native side offers, the settings with the
// texts of their language, the history, boards and queue, and what the list shows.
import { Boards } from './boards.js';
import { History } from './history.js';
import { STRINGS, translator } from './i18n.js';
import { PasteQueue } from './queue.js';
import { Matcher } from './search.js';
import { defaultSettings } from './settings.js';

export class PageState {
  constructor() {
    this.env = { caps: {}, imgBase: '', mod: 'Ctrl', platform: 'linux', shortcuts: [], apps: [], ax: true };
    this.settings = defaultSettings({});
    this.t = translator(this.settings.lang);
    this.history = new History();
    this.boards = new Boards();
    this.queue = new PasteQueue();
    // A clip is found by the name of its kind in every language.
    this.matcher = new Matcher((kind) => Object.values(STRINGS).map((table) => table[`kind.${kind}`]).join(' '));
    this.hotkeys = null; // which shortcuts the desktop took, once it has said
    this.view = 'home';
    this.boardId = null; // the board whose clips the list shows, or null for the history
    this.revealed = new Set();
    this.now = Date.now();
    this.initialized = false; // "init" has come
    this.opening = false; // a stored history is still being opened
  }

  get lang() {
    return this.settings.lang;
  }

  mode() {
    return this.boardId !== null ? 'board' : 'home';
  }

  revealKey(clip) {
    return `${this.mode()}:${clip.id}`;
  }

  isRevealed(clip) {
    return this.revealed.has(this.revealKey(clip));
  }

  // The label of a chosen shortcut that the desktop has not refused, or ''.
  shortcutLabel(id, taken) {
    const s = this.env.shortcuts.find((x) => x.id === id);
    return s && taken !== false ? s.label : '';
  }

  nextKey() {
    return this.shortcutLabel(this.settings.nextShortcut, this.hotkeys?.next);
  }

  openKey() {
    return this.shortcutLabel(this.settings.shortcut, this.hotkeys?.open);
  }

  // What every view of a clip reads: texts, language, clock, keys and the current search.
  clipContext(words) {
    return { t: this.t, lang: this.lang, now: this.now, mod: this.env.mod, caps: this.env.caps, mode: this.mode(), words };
  }
}
