// Opening the stored history that "init" brings: the environment and settings first, then
// the clips a piece at a time — enough for the first screen at once, the rest in pieces
// between which the page handles input and paints.
import { post } from './bridge.js';
import { Boards } from './boards.js';
import { History } from './history.js';
import { FIRST_SCREEN_CLIPS } from './listing.js';
import { clock, span } from './profile.js';
import { defaultSettings, mergeSettings, settingsCommand, shortcutRows } from './settings.js';
import { DocumentReader, documentFromInit } from './state.js';

const FIRST_PIECE_CHARS = 2048;
const PIECE_CHARS = 65536;
const RESTORE_BUDGET_MS = 8;
const FIRST_FRAME_WAIT_MS = 250;

// The clips of a stored history's first screen, or null when its first pieces are damaged.
function firstScreen(reader) {
  const clips = [];
  try {
    while (!reader.done && clips.length < FIRST_SCREEN_CLIPS) clips.push(...reader.next(FIRST_PIECE_CHARS));
  } catch {
    return null;
  }
  return clips;
}

function environmentOf(msg) {
  return {
    platform: String(msg.platform || ''),
    version: String(msg.version || ''),
    mod: typeof msg.mod === 'string' && msg.mod ? msg.mod : 'Ctrl',
    imgBase: typeof msg.imgBase === 'string' ? msg.imgBase : '',
    ax: msg.ax !== false,
    caps: msg.caps && typeof msg.caps === 'object' ? msg.caps : {},
    shortcuts: shortcutRows(msg.shortcuts),
    apps: Array.isArray(msg.apps) ? msg.apps.filter((a) => typeof a === 'string') : [],
  };
}

// view: { environmentChanged(), languageChanged(), started() (the settings are sent),
//         opened() (the whole history is open) }
export class Opener {
  constructor(state, { listing, changes, tasks, view }) {
    this.state = state;
    this.listing = listing;
    this.changes = changes;
    this.tasks = tasks;
    this.view = view;
    this.current = null; // { reader, msg } of the stored history still being opened
  }

  // `whole`: read the stored document in one go (the piecewise reading found it damaged).
  init(msg, { whole = false } = {}) {
    const { state } = this;
    state.env = environmentOf(msg);
    this.view.environmentChanged();
    let t = clock();
    const reader = whole ? null : DocumentReader.open(msg.state);
    const first = reader && firstScreen(reader);
    span('init.open', t);
    const doc = first ? reader.head : documentFromInit(msg);
    state.settings = mergeSettings(defaultSettings(msg), doc.settings);
    state.history = new History(state.settings.limit);
    state.boards = new Boards();
    state.boards.restore(doc.boards);
    state.queue.stop();
    state.revealed.clear();
    state.boardId = null;
    state.initialized = true;
    t = clock();
    this.view.languageChanged();
    span('init.language', t);
    this.current = first ? { reader, msg } : null;
    state.opening = this.current !== null;
    state.history.restoreSome(first || (Array.isArray(doc.clips) ? doc.clips : []));
    t = clock();
    this.changes.history({ save: false, first: true });
    span('init.list', t);
    post(settingsCommand(state.settings));
    this.view.started();
    // The first screen paints before anything else runs: init has changed the
    // page, so a frame is due, and it is waited for longer than between slices.
    const opening = this.current;
    this.tasks.later(() => {
      this.fonts();
      if (opening) this.openRest(opening);
    }, FIRST_FRAME_WAIT_MS);
    if (!opening) this.opened(doc.nextId, { shown: true });
  }

  // The rest of a stored history, a piece per task; a damaged piece has the whole
  // document read again in one go (the backup when the state does not parse).
  openRest(opening, budgetMs = RESTORE_BUDGET_MS) {
    if (this.current !== opening) return;
    const { reader, msg } = opening;
    const { history } = this.state;
    const until = performance.now() + budgetMs;
    const from = history.size;
    try {
      while (!reader.done && performance.now() < until) history.restoreSome(reader.next(PIECE_CHARS));
    } catch {
      return this.init(msg, { whole: true });
    }
    if (reader.done) {
      this.current = null;
      this.state.opening = false;
      return this.opened(reader.head.nextId, { shown: false });
    }
    this.listing.historyGrew(history.clips.slice(from));
    this.tasks.later(() => this.openRest(opening));
  }

  // Before a save on quitting: what is left of the stored history is read at once.
  openAllNow() {
    if (this.current) this.openRest(this.current, Infinity);
  }

  // The whole stored history is open (`shown`: the list shows it already): the
  // limit applies, then what was put off runs.
  opened(nextId, { shown }) {
    const { history, matcher } = this.state;
    const dropped = history.restored(nextId);
    dropped.forEach((c) => this.changes.clipGone(c));
    if (dropped.length || !shown) this.changes.history({ save: false });
    this.changes.forgetUnused(dropped);
    // Folded texts for search and stored texts for saving are made after the first
    // paint, a slice per frame while the panel shows.
    const later = (fn) => this.tasks.later(fn);
    matcher.warm(history.clips, { later }).then(() => history.prepareSaves(later));
    this.view.opened();
  }

  // The Arabic face is only fetched when Arabic text shows; fetch it up front
  // so that the first Arabic clip or the Arabic interface draws at once (after
  // the first screen: on a page just loaded, asking takes tens of milliseconds).
  fonts() {
    document.fonts?.load('16px "Montserrat Arabic"', 'مرحبا').catch(() => {});
  }
}
