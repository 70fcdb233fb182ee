// The page's controller: keeps the history, boards, queue and settings, answers
// the native side's messages, and hands each view (list, preview, top bar, queue
// tray, boards, settings, notices, keys) only what that view needs.
import { clipActions, linkOf } from './actions.js';
import { Boards, exportCommand } from './boards.js';
import { renderBoards } from './boards-view.js';
import { DocumentSender, Inbox, post } from './bridge.js';
import { ContextMenu } from './context-menu.js';
import { Dialogs } from './dialogs.js';
import { $, h } from './dom.js';
import { dayGrouper, prepareFormats } from './format.js';
import { History } from './history.js';
import { STRINGS, directionOf, translator } from './i18n.js';
import { commandFor } from './keys.js';
import { ListView } from './list-view.js';
import { menuDescription } from './menu.js';
import { Notices } from './notices.js';
import { renderPreview } from './preview-view.js';
import { renderQueueTray } from './queue-tray.js';
import { clock, span } from './profile.js';
import { PasteQueue } from './queue.js';
import { renderHead, renderRow, updateRow } from './rows.js';
import { Matcher, Scan, queryWords } from './search.js';
import { defaultSettings, mergeSettings, settingsCommand, shortcutRows } from './settings.js';
import { renderSettings } from './settings-view.js';
import { offerDesktopShortcuts } from './settings-desktop.js';
import { DocumentReader, Saver, documentFromInit, stateText } from './state.js';
import { Thumbnails } from './thumbs.js';
import { FILTERS, TopBar } from './topbar.js';

const DRAG_START_PX = 5;
const TYPING_MS = 1000;
const UNDO_MS = 5000;
const SCAN_BUDGET_MS = 8;
const FIRST_SLICE_MS = 4;
const HOLD_MS = 400;
// A stored history is opened a piece at a time: enough clips for the first screen
// at once, the rest in pieces between which the page handles input and paints.
const FIRST_SCREEN_CLIPS = 40;
const FIRST_PIECE_CHARS = 2048;
const PIECE_CHARS = 65536;
const RESTORE_BUDGET_MS = 8;
const FRAME_WAIT_MS = 50;
const FIRST_FRAME_WAIT_MS = 250;
// Messages that act on the history or its ids wait until all of it is open.
const HELD_WHILE_OPENING = new Set(['clip', 'pick', 'next', 'board', 'clearAll']);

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

export class App {
  constructor() {
    this.env = { caps: {}, imgBase: '', mod: 'Ctrl', platform: 'linux', shortcuts: [], apps: [], ax: true };
    this.settings = defaultSettings({});
    this.history = new History();
    this.boards = new Boards();
    this.queue = new PasteQueue();
    this.matcher = new Matcher((kind) => Object.values(STRINGS).map((table) => table[`kind.${kind}`]).join(' '));
    this.lastKey = 0;
    this.saver = new Saver(() => this.saveNow(), { busy: () => this.opening !== null || performance.now() - this.lastKey < TYPING_MS });
    this.documents = new DocumentSender();
    this.hotkeys = null;
    this.view = 'home';
    this.boardId = null; // the board whose clips the list shows, or null for the history
    this.query = '';
    this.words = [];
    this.filter = 'all';
    this.scan = null;
    this.revealed = new Set();
    this.ocrRequests = new Map();
    this.nextOcrId = 1;
    this.lastMenu = '';
    this.beforeInit = [];
    // Messages received since "init": a save tells the native side how many it holds, so
    // that what a page had not saved when it went is handed to the next page.
    this.received = 0;
    this.initialized = false;
    this.opening = null; // the reader of a stored history still being opened
    this.deleted = null; // the last deleted clip while its Undo shows
    this.now = Date.now();
    this.t = translator(this.settings.lang);
    this.handlers = this.messageHandlers();
  }

  // ---- page wiring ----

  mount() {
    this.thumbs = new Thumbnails();
    this.notices = new Notices($('#notices'), $('#toast'));
    this.dialogs = new Dialogs($('#dialog'));
    this.menu = new ContextMenu($('#menu'));
    this.listEl = $('#grid');
    this.list = new ListView(this.listEl, {
      renderRow: (clip, index) => renderRow(clip, this.rowContext(clip, index)),
      updateRow: (el, clip, index) => updateRow(el, clip, this.rowContext(clip, index)),
      renderHead: (name) => renderHead(name, this.t),
      grouper: () => {
        if (this.boardId !== null) return () => '';
        const dayOf = dayGrouper(this.now);
        return (clip) => (clip.pin ? 'pinned' : dayOf(clip.at));
      },
      onSelect: () => this.schedulePreview(),
    });
    this.top = new TopBar({
      onQuery: (text) => this.setQuery(text),
      onFilter: (name) => this.setFilter(name),
      onBoard: (id) => this.showSource(id),
    });
    this.bindList();
    this.bindViews();
    document.addEventListener('keydown', (e) => this.onKey(e));
    document.addEventListener('keyup', (e) => this.onKeyUp(e));
    document.addEventListener('visibilitychange', () => (document.hidden ? this.onHidden() : this.onShown()));
    this.applyLanguage();
    const inbox = new Inbox((msg) => {
      this.received = msg?.type === 'init' ? 0 : this.received + 1;
      this.receive(msg);
    });
    window.QM = {
      receive: (msg) => inbox.receive(msg),
      flush: () => {
        this.notices.finish();
        this.openAllNow();
        this.saver.flush();
        this.documents.finish();
      },
    };
    post({ cmd: 'ready' });
    // While the native side answers with "init".
    prepareFormats(this.settings.lang);
  }

  bindViews() {
    for (const view of ['home', 'boards', 'settings']) $(`#nav-${view}`).addEventListener('click', () => this.switchView(view));
    $('#grid-empty').addEventListener('click', (e) => e.target.closest('.clear-search') && this.clearSearch());
    $('#preview').addEventListener('mousedown', (e) => this.startImageDrag(e));
  }

  bindList() {
    const el = this.listEl;
    el.addEventListener('click', (e) => {
      const clip = this.clipAt(e.target);
      if (!clip) return;
      this.list.selectClip(clip);
      const act = e.target.closest('.act');
      if (act) this.act(act.dataset.act, clip, act);
      else el.focus({ preventScroll: true });
    });
    el.addEventListener('dblclick', (e) => {
      const clip = this.clipAt(e.target);
      if (clip && !e.target.closest('.act')) this.paste(clip, { stay: e.shiftKey });
    });
    el.addEventListener('contextmenu', (e) => {
      const clip = this.clipAt(e.target);
      if (!clip) return;
      e.preventDefault();
      this.list.selectClip(clip);
      this.openMenu(clip, { x: e.clientX, y: e.clientY });
    });
    el.addEventListener('mousedown', (e) => this.startImageDrag(e));
    el.addEventListener('mousemove', (e) => this.moveImageDrag(e));
    el.addEventListener('mouseup', () => (this.press = null));
  }

  // A press on a picture that moves a few pixels becomes a drag of the image file;
  // the native side needs the command while that movement is handled.
  startImageDrag(e) {
    const f = e.button === 0 && e.target.dataset?.f;
    this.press = f ? { x: e.clientX, y: e.clientY, f } : null;
    if (f && e.currentTarget.id === 'preview') e.currentTarget.onmousemove = (m) => this.moveImageDrag(m);
  }

  moveImageDrag(e) {
    const press = this.press;
    if (!press || this.env.caps.drag === false || Math.hypot(e.clientX - press.x, e.clientY - press.y) < DRAG_START_PX) return;
    post({ cmd: 'dragImage', f: press.f });
    this.press = null;
  }

  clipAt(target) {
    const row = target.closest?.('.card');
    if (!row) return null;
    const id = Number(row.dataset.id);
    return this.list.clips.find((c) => c.id === id) || null;
  }

  mode() {
    return this.boardId !== null ? 'board' : 'home';
  }

  revealKey(clip) {
    return `${this.mode()}:${clip.id}`;
  }

  nextKey() {
    const s = this.env.shortcuts.find((x) => x.id === this.settings.nextShortcut);
    return s && this.hotkeys?.next !== false ? s.label : '';
  }

  openKey() {
    const s = this.env.shortcuts.find((x) => x.id === this.settings.shortcut);
    return s && this.hotkeys?.open !== false ? s.label : '';
  }

  // What every view of a clip reads: texts, language, clock, keys and the current search.
  clipContext() {
    return {
      t: this.t,
      lang: this.settings.lang,
      now: this.now,
      mod: this.env.mod,
      caps: this.env.caps,
      mode: this.mode(),
      words: this.words,
    };
  }

  rowContext(clip, index) {
    return {
      ...this.clipContext(),
      number: this.mode() === 'home' && index < 9 ? index + 1 : 0,
      queuePlace: this.mode() === 'home' ? this.queue.placeOf(clip.id) : 0,
      revealed: this.revealed.has(this.revealKey(clip)),
      thumbs: this.thumbs,
    };
  }

  // ---- messages from the native side ----

  receive(msg) {
    if (!msg || typeof msg !== 'object') return;
    if (msg.type === 'init') return this.onInit(msg);
    if (!this.initialized || (this.opening && HELD_WHILE_OPENING.has(msg.type))) return void this.beforeInit.push(msg);
    this.handlers[msg.type]?.call(this, msg);
  }

  // `whole`: read the stored document in one go (the piecewise reading found it damaged).
  onInit(msg, { whole = false } = {}) {
    this.env = {
      platform: String(msg.platform || ''),
      version: String(msg.version || ''),
      mod: typeof msg.mod === 'string' && msg.mod ? msg.mod : 'Ctrl',
      imgBase: typeof msg.imgBase === 'string' ? msg.imgBase : '',
      ax: msg.ax !== false,
      caps: msg.caps && typeof msg.caps === 'object' ? msg.caps : {},
      shortcuts: shortcutRows(msg.shortcuts),
      apps: Array.isArray(msg.apps) ? msg.apps.filter((a) => typeof a === 'string') : [],
    };
    this.thumbs.base = this.env.imgBase;
    let t = clock();
    const reader = whole ? null : DocumentReader.open(msg.state);
    const first = reader && firstScreen(reader);
    span('init.open', t);
    const doc = first ? reader.head : documentFromInit(msg);
    this.settings = mergeSettings(defaultSettings(msg), doc.settings);
    this.history = new History(this.settings.limit);
    this.boards = new Boards();
    this.boards.restore(doc.boards);
    this.queue.stop();
    this.revealed.clear();
    this.boardId = null;
    this.initialized = true;
    t = clock();
    this.applyLanguage();
    span('init.language', t);
    this.opening = first ? { reader, msg } : null;
    this.history.restoreSome(first || (Array.isArray(doc.clips) ? doc.clips : []));
    t = clock();
    this.historyChanged({ save: false, first: true });
    span('init.list', t);
    post(settingsCommand(this.settings));
    this.updatePermissionNotice();
    offerDesktopShortcuts(this);
    // Where nothing may type into other applications, paste leaves the last key to the user.
    if (this.env.caps.autoPaste === false) this.notice('manualPaste', this.t('manualPaste', { mod: this.env.mod }));
    // The first screen paints before anything else runs: init has changed the
    // page, so a frame is due, and it is waited for longer than between slices.
    const opening = this.opening;
    this.later(() => {
      this.fonts();
      if (opening) this.openRest(opening);
    }, FIRST_FRAME_WAIT_MS);
    if (!opening) this.opened(doc.nextId, { shown: true });
  }

  // The rest of a stored history, a piece per task; a damaged piece has the whole
  // document read again in one go (the backup when the state does not parse).
  openRest(opening, budgetMs = RESTORE_BUDGET_MS) {
    if (this.opening !== opening) return;
    const { reader, msg } = opening;
    const until = performance.now() + budgetMs;
    const from = this.history.size;
    try {
      while (!reader.done && performance.now() < until) this.history.restoreSome(reader.next(PIECE_CHARS));
    } catch {
      return this.onInit(msg, { whole: true });
    }
    if (reader.done) {
      this.opening = null;
      return this.opened(reader.head.nextId, { shown: false });
    }
    // A search or filter shows what it found so far until all is open. The list
    // of the whole history grows by the new clips at its end, unless some of them
    // are pinned (those go above the others).
    const added = this.history.clips.slice(from);
    if (this.narrowed()) this.ordered = null;
    else if (this.list.clips === this.ordered && !added.some((c) => c.pin)) this.growOrdered(added);
    else this.historyChanged({ save: false });
    this.later(() => this.openRest(opening));
  }

  growOrdered(added) {
    if (this.ordered !== this.history.clips) this.ordered.push(...added);
    this.list.grow();
  }

  // Before a save on quitting: what is left of the stored history is read at once.
  openAllNow() {
    if (this.opening) this.openRest(this.opening, Infinity);
  }

  // The whole stored history is open (`shown`: the list shows it already): the
  // limit applies, then what was put off runs.
  opened(nextId, { shown }) {
    const dropped = this.history.restored(nextId);
    dropped.forEach((c) => this.clipGone(c));
    if (dropped.length || !shown) this.historyChanged({ save: false });
    this.forgetUnused(dropped);
    // Folded texts for search and stored texts for saving are made after the first
    // paint, a slice per frame while the panel shows.
    const later = (fn) => this.later(fn);
    this.matcher.warm(this.history.clips, { later }).then(() => this.history.prepareSaves(later));
    const waiting = this.beforeInit.splice(0);
    waiting.forEach((m) => this.receive(m));
  }

  // The Arabic face is only fetched when Arabic text shows; fetch it up front
  // so that the first Arabic clip or the Arabic interface draws at once (after
  // the first screen: on a page just loaded, asking takes tens of milliseconds).
  fonts() {
    document.fonts?.load('16px "Montserrat Arabic"', 'مرحبا').catch(() => {});
  }

  messageHandlers() {
    return {
      clip: this.onClip,
      tick: () => !document.hidden && this.refreshTimes(),
      hotkeys: (m) => {
        this.hotkeys = { open: m.open !== false, next: m.next !== false, desktop: m.desktop };
        this.shortcutsChanged();
      },
      // The desktop that assigns the shortcuts has named them (again), in its own words.
      shortcuts: (m) => {
        if (!Array.isArray(m.shortcuts)) return;
        this.env.shortcuts = shortcutRows(m.shortcuts);
        this.shortcutsChanged();
      },
      show: (m) => this.onShow(m),
      ax: (m) => {
        this.env.ax = m.ok === true;
        this.updatePermissionNotice();
      },
      copyFailed: () => this.notice('copy', this.t('copyFailed')),
      pasteFailed: () => this.notice('paste', this.t('pasteFailed', { mod: this.env.mod }), this.permissionButton()),
      // {error}: the state document could not be written; the previous one is kept on disk.
      saveFailed: () => this.notice('save', this.t('saveFailed')),
      saved: () => this.notices.dismiss('save'), // saving works again after a failure
      next: this.onNext,
      pick: (m) => {
        const clip = this.history.get(m.id);
        if (clip) this.paste(clip, { stay: false });
      },
      record: () => this.setSetting('record', !this.settings.record),
      stopQueue: () => this.stopQueue(),
      clearAll: () => {
        this.switchView('home');
        this.confirmClear();
      },
      board: this.onBoard,
      boardSaved: () => this.notices.toast(this.t('boardSaved')),
      // {reason: "tooLarge" | "failed", error?}: an export was refused or could not be written.
      boardNotSaved: (m) => this.notice('board', this.t(m.reason === 'tooLarge' ? 'boardTooLarge' : 'boardNotSaved')),
      ocr: this.onOcr,
    };
  }

  // Every place that names a shortcut: the settings, the queue's hint, the empty history's hint.
  shortcutsChanged() {
    this.renderView();
    this.renderQueue();
    this.renderEmpty();
  }

  // The panel has been shown: fresh times, the first row selected, typing goes to search.
  onShow(m) {
    if (m.view === 'home' || m.view === 'settings') this.switchView(m.view);
    this.refreshTimes();
    if (this.view !== 'home') return;
    this.list.select(0);
    const search = this.top.search;
    search.focus();
    search.select();
  }

  onHidden() {
    this.thumbs.drop();
    this.hiddenAt = performance.now();
    $('#preview').replaceChildren();
  }

  onShown() {
    this.refreshTimes();
  }

  onClip(msg) {
    const added = this.history.add(msg);
    if (!added) return;
    added.dropped.forEach((c) => this.clipGone(c));
    this.historyChanged();
    this.forgetUnused(added.dropped);
  }

  onNext() {
    const id = this.queue.next();
    const clip = id === null ? null : this.history.get(id);
    if (clip) this.paste(clip, { stay: false });
    else post({ cmd: 'beep' });
    this.queueChanged();
  }

  onBoard(msg) {
    const board = this.boards.adopt(msg.data, this.t('untitled'));
    if (!board) return this.notice('board', this.t('boardUnreadable'));
    this.notices.toast(this.t('boardImported', { name: board.name }));
    this.saver.schedule();
    this.showSource(board.id);
  }

  onOcr(msg) {
    this.ocrRequests.delete(msg.id);
    const text = typeof msg.text === 'string' ? msg.text : '';
    if (text && msg.ask === true) {
      post({ cmd: 'copy', t: text, priv: false });
      this.notices.toast(this.t('ocrCopied'));
    }
    const hint = this.env.caps.ocrAr === false && this.settings.lang === 'ar' ? this.t('ocrNoArabic') : '';
    this.dialogs.recognized({ t: this.t, text, hint, onCopy: () => post({ cmd: 'copy', t: text, priv: false }) });
  }

  // ---- changes and what follows them ----

  historyChanged({ save = true, first = false } = {}) {
    this.ordered = null;
    this.list.invalidate();
    this.updateList({ first });
    this.updateMenu();
    if (save) this.saver.schedule();
  }

  queueChanged() {
    this.renderQueue();
    this.list.refresh();
    this.schedulePreview();
    this.updateMenu();
  }

  clipGone(clip) {
    this.queue.remove(clip.id);
    this.revealed.delete(`home:${clip.id}`);
  }

  // Image files that no clip of the history or a board shows any more are deleted.
  forgetUnused(clips) {
    const files = clips.filter((c) => c.img).map((c) => c.img.f);
    if (!files.length) return;
    const used = new Set([...this.history.imageFiles(), ...this.boards.imageFiles()]);
    new Set(files).forEach((f) => used.has(f) || post({ cmd: 'forget', f }));
  }

  updateMenu() {
    const menu = menuDescription({ recent: this.history.clips, queue: this.queue.describe(), record: this.settings.record !== false, lang: this.settings.lang });
    const text = JSON.stringify(menu);
    if (text === this.lastMenu) return;
    this.lastMenu = text;
    post(menu);
  }

  // Saves wait until a stored history is open whole, so the document holds every message received.
  saveNow() {
    this.documents.post(stateText(this), this.received);
  }

  setSetting(key, value) {
    this.settings = { ...this.settings, [key]: value };
    if (key === 'lang' || key === 'theme') this.applyLanguage();
    if (key === 'limit') {
      this.openAllNow();
      const dropped = this.history.setLimit(value);
      dropped.forEach((c) => this.clipGone(c));
      this.historyChanged({ save: false });
      this.forgetUnused(dropped);
    }
    post(settingsCommand(this.settings));
    this.updateMenu();
    this.saver.schedule();
    this.renderView();
  }

  // ---- the list: its source, search and filters ----

  sourceClips() {
    if (this.boardId !== null) return this.boards.get(this.boardId)?.clips ?? [];
    if (!this.ordered) this.ordered = this.history.ordered();
    return this.ordered;
  }

  setQuery(text) {
    const t0 = clock();
    if (this.view !== 'home') this.switchView('home', { focus: false });
    this.query = text;
    this.words = queryWords(text);
    this.list.remark();
    this.updateList({ first: true, narrow: true });
    span('keystroke', t0);
  }

  setFilter(name) {
    this.filter = name;
    this.updateList({ first: true });
  }

  clearSearch() {
    this.top.clear();
    this.top.setFilter('all', false);
    this.query = '';
    this.words = [];
    this.filter = 'all';
    this.list.remark();
    this.updateList({ first: true });
    this.top.search.focus();
  }

  // Shows the source's clips, narrowed by the query and the filter. A narrowed
  // list is found by a scan that shows what it has found after each slice: the
  // first slice ends as soon as it has a screenful, so the first rows appear at
  // once and typing never waits; later slices add to the list without building
  // it again. While typing, a query that narrows the last one scans only what that found.
  updateList({ first = false, narrow = false } = {}) {
    const clips = this.sourceClips();
    const previous = narrow ? this.scan : null;
    this.scan = null;
    if (!this.words.length && this.filter === 'all') {
      this.list.setClips(clips, { first });
      return this.listShown(true);
    }
    const scan = new Scan(this.matcher, clips, { words: this.words, filter: FILTERS[this.filter], previous });
    this.scan = scan;
    let firstStep = true;
    let screenPainted = false;
    const step = () => {
      if (scan !== this.scan) return;
      let t = clock();
      const done = firstStep ? scan.step(FIRST_SLICE_MS, FIRST_SCREEN_CLIPS) : scan.step(SCAN_BUDGET_MS);
      span('scan', t);
      t = clock();
      if (firstStep) this.list.setClips(scan.found, { first });
      else this.list.grow();
      span('list', t);
      firstStep = false;
      t = clock();
      this.listShown(done);
      span('count', t);
      if (done) return;
      // Once a full first screen has been painted, what a slice adds shows only in
      // the count and the scroll bar: the slices then follow one another as tasks
      // (input is still handled between them) rather than one per frame.
      if (screenPainted) return this.nextTask(step);
      screenPainted = scan.found.length >= FIRST_SCREEN_CLIPS;
      this.later(step);
    };
    step();
  }

  // Work for the next task, after the page has had its turn to handle input.
  nextTask(fn) {
    if (!this.tasks) {
      this.tasks = [];
      this.channel = new MessageChannel();
      this.channel.port1.onmessage = () => this.tasks.shift()?.();
    }
    this.tasks.push(fn);
    this.channel.port2.postMessage(0);
  }

  // The next slice of long work (opening a history, a search). While the panel
  // shows, it waits for the next frame first: a stream of tasks alone keeps
  // WebKitGTK from painting, so the list would not show what was found. WebKitGTK
  // gives no frame while nothing on the page changes and none to a hidden panel,
  // so a frame that has not come within FRAME_WAIT_MS is not waited for.
  later(fn, waitMs = FRAME_WAIT_MS) {
    if (document.hidden) return this.nextTask(fn);
    let posted = false;
    const once = () => {
      if (posted) return;
      posted = true;
      this.nextTask(fn);
    };
    requestAnimationFrame(once);
    setTimeout(once, waitMs);
  }

  narrowed() {
    return this.words.length > 0 || this.filter !== 'all';
  }

  // The list is busy while it is not whole yet: the history still opening, or a search running.
  listShown(done) {
    this.listEl.setAttribute('aria-busy', String(!done || this.opening !== null));
    const narrowed = this.narrowed();
    this.top.showCount({ active: narrowed, n: this.list.clips.length, done, t: this.t, lang: this.settings.lang });
    this.renderEmpty();
  }

  renderEmpty() {
    const empty = $('#grid-empty');
    empty.hidden = this.list.clips.length > 0 || !this.initialized;
    if (empty.hidden) return;
    const { t } = this;
    const title = h('p', { class: 'empty-title' }, this.emptyTitle());
    if (this.narrowed()) {
      empty.replaceChildren(title, h('button', { type: 'button', class: 'clear-search' }, t('clearSearch'), h('kbd', {}, 'Esc')));
    } else if (this.boardId !== null) {
      empty.replaceChildren(title);
    } else {
      const key = this.openKey();
      empty.replaceChildren(title, h('p', { class: 'empty-hint' }, key ? t('emptyHint', { key }) : t('emptyHintNoKey')));
    }
  }

  // Why the list has no clips: nothing matches, the board or the history is empty.
  emptyTitle() {
    if (this.narrowed()) return this.t(this.words.length ? 'noMatches' : 'emptyFilter');
    if (this.boardId !== null) return this.t('emptyBoard', { mod: this.env.mod });
    return this.t('emptyTitle');
  }

  refreshTimes() {
    this.now = Date.now();
    this.list.setClips(this.list.clips);
    this.list.refresh();
    this.schedulePreview();
  }

  // The preview follows the list a frame later, so that the list's new rows paint
  // first; a pane left empty (the panel was hidden) is filled before the next frame.
  schedulePreview() {
    if (this.previewPending) return;
    this.previewPending = true;
    const render = () => {
      this.previewPending = false;
      const t = clock();
      this.renderPreview();
      span('preview', t);
    };
    if ($('#preview').childElementCount === 0) this.nextTask(render);
    else this.later(render);
  }

  renderPreview() {
    const clip = this.list.selectedClip();
    renderPreview($('#preview'), clip, {
      ...this.clipContext(),
      imgBase: this.env.imgBase,
      revealed: clip ? this.revealed.has(this.revealKey(clip)) : false,
      queued: clip ? this.queue.placeOf(clip.id) > 0 : false,
      onAction: (id) => clip && this.act(id, clip),
      none: this.initialized && !this.list.clips.length ? this.emptyTitle() : this.t('noPreview'),
    });
  }

  // ---- the user's actions ----

  act(action, clip, button = null) {
    const actions = {
      paste: () => this.paste(clip, { stay: false }),
      stay: () => this.paste(clip, { stay: true }),
      copy: () => this.copy(clip),
      pin: () => this.setPinned(clip, true),
      unpin: () => this.setPinned(clip, false),
      delete: () => this.deleteClip(clip),
      queue: () => this.toggleQueue(clip),
      unqueue: () => this.toggleQueue(clip),
      private: () => this.makePrivate(clip),
      reveal: () => this.toggleReveal(clip),
      board: () => this.chooseBoard(clip),
      ocr: () => this.recognize(clip, true),
      open: () => post({ cmd: 'open', url: linkOf(clip) }),
      remove: () => this.removeFromBoard(clip),
      more: () => {
        const box = (button || this.list.rowOf(clip) || this.listEl).getBoundingClientRect();
        this.openMenu(clip, { x: box.left, y: box.bottom });
      },
    };
    actions[action]?.();
  }

  openMenu(clip, at) {
    const acts = clipActions(clip, { mode: this.mode(), caps: this.env.caps, queued: this.queue.placeOf(clip.id) > 0, mod: this.env.mod });
    this.menu.show(acts.map((a) => ({ label: this.t(a.label), key: a.key, icon: a.icon, run: () => this.act(a.id, clip) })), at);
  }

  clipRecord(clip) {
    return clip.img ? { img: clip.img.f } : { t: clip.t, priv: clip.priv === true };
  }

  copy(clip) {
    if (!clip) return;
    post({ cmd: 'copy', ...this.clipRecord(clip) });
    this.notices.toast(this.t('copied'));
  }

  // Pastes into the application used before; without the paste capability the clip is copied.
  paste(clip, { stay }) {
    if (!clip) return;
    if (this.env.caps.paste === false) return this.copy(clip);
    post({ cmd: 'paste', ...this.clipRecord(clip), stay: stay === true });
  }

  // After a change the selection (and the focus) stays with the clip.
  keepOn(clip) {
    this.list.selectClip(clip);
  }

  setPinned(clip, pin) {
    const dropped = this.history.update(clip, { pin });
    dropped.forEach((c) => this.clipGone(c));
    this.historyChanged();
    this.forgetUnused(dropped);
    this.keepOn(clip);
  }

  // Deletes at once; the toast's Undo (or Ctrl+Z) puts the clip back for five
  // seconds, so the image file is only let go once that time has passed.
  deleteClip(clip) {
    const at = this.list.selected;
    const removed = this.history.remove(clip.id);
    if (!removed) return;
    this.notices.toast(this.t('deleted'), {
      action: { label: this.t('undo'), run: () => this.undoDelete() },
      ms: UNDO_MS,
      ended: () => this.endDelete(),
    });
    this.deleted = removed;
    this.clipGone(clip);
    this.historyChanged();
    this.list.select(Math.min(at, this.list.clips.length - 1));
  }

  endDelete() {
    const removed = this.deleted;
    this.deleted = null;
    if (removed) this.forgetUnused([removed.clip]);
  }

  undoDelete() {
    const removed = this.deleted;
    this.deleted = null;
    if (!removed || !this.history.putBack(removed)) return;
    this.historyChanged();
    this.keepOn(removed.clip);
  }

  toggleQueue(clip) {
    this.queue.toggle(clip.id);
    this.queueChanged();
  }

  stopQueue() {
    this.queue.stop();
    this.queueChanged();
  }

  makePrivate(clip) {
    this.history.update(clip, { priv: true });
    this.historyChanged();
    this.keepOn(clip);
  }

  toggleReveal(clip, on = !this.revealed.has(this.revealKey(clip))) {
    if (on) this.revealed.add(this.revealKey(clip));
    else this.revealed.delete(this.revealKey(clip));
    this.list.refresh();
    this.schedulePreview();
  }

  confirmClear() {
    this.dialogs.ask(this.t('confirmClear'), [
      [this.t('clear'), () => this.clearHistory()],
      [this.t('cancel'), () => {}],
    ]);
  }

  clearHistory() {
    this.openAllNow();
    const dropped = this.history.clearUnpinned();
    dropped.forEach((c) => this.clipGone(c));
    this.historyChanged();
    this.forgetUnused(dropped);
  }

  recognize(clip, ask) {
    const id = this.nextOcrId++;
    this.ocrRequests.set(id, clip);
    post({ cmd: 'ocr', f: clip.img.f, id, ask });
    this.notices.toast(this.t('ocrWorking'));
  }

  // ---- boards ----

  chooseBoard(clip) {
    if (clip.priv) return;
    this.dialogs.pickBoard({
      t: this.t,
      boards: this.boards.list,
      onPick: (choice) => {
        const board = choice.board || this.boards.create(choice.create);
        this.boards.addClip(board, clip);
        this.saver.schedule();
        this.renderBoardChoices();
        this.notices.toast(`${this.t('addToBoard')}: ${board.name}`);
        this.listEl.focus();
      },
    });
  }

  // Shows a board's clips in the list (null: the history), in the home view.
  showSource(id) {
    this.boardId = id !== null && this.boards.get(id) ? id : null;
    this.renderBoardChoices();
    this.switchView('home');
    this.list.invalidate();
    this.updateList({ first: true });
  }

  renderBoardChoices() {
    this.top.renderBoards(this.boards.list, this.boardId, this.t);
  }

  deleteBoard(id) {
    const board = this.boards.delete(id);
    if (!board) return;
    if (this.boardId === id) this.boardId = null;
    this.forgetUnused(board.clips);
    this.saver.schedule();
    this.renderBoardChoices();
    this.renderView();
  }

  removeFromBoard(clip) {
    const board = this.boards.get(this.boardId);
    if (!board || !this.boards.removeClip(board, clip.id)) return;
    const at = this.list.selected;
    this.forgetUnused([clip]);
    this.saver.schedule();
    this.updateList();
    this.list.select(Math.min(at, this.list.clips.length - 1));
  }

  // ---- views ----

  // Every view change leaves the focus where typing works.
  switchView(view, { focus = true } = {}) {
    this.view = view;
    for (const name of ['home', 'boards', 'settings']) {
      $(`#view-${name}`).hidden = name !== view;
      $(`#nav-${name}`).setAttribute('aria-current', name === view ? 'page' : 'false');
    }
    this.renderView();
    if (!focus) return;
    if (view === 'home') this.top.search.focus();
    else if (view === 'boards') $('#new-board-name')?.focus();
    else $('#view-settings').focus();
  }

  renderView() {
    if (this.view === 'settings') {
      renderSettings($('#view-settings'), {
        t: this.t,
        settings: this.settings,
        env: this.env,
        hotkeys: this.hotkeys,
        setSetting: (key, value) => this.setSetting(key, value),
        confirmClear: () => this.confirmClear(),
      });
    }
    if (this.view === 'boards') {
      renderBoards($('#view-boards'), {
        t: this.t,
        lang: this.settings.lang,
        boards: this.boards.list,
        openId: this.boardId,
        canImport: this.env.caps.files !== false,
        onCreate: (name) => {
          const board = this.boards.create(name || this.t('untitled'));
          this.saver.schedule();
          this.showSource(board.id);
        },
        onOpen: (id) => this.showSource(id),
        onExport: (id) => this.boards.get(id) && post(exportCommand(this.boards.get(id))),
        onDelete: (id) => this.deleteBoard(id),
        onImport: () => post({ cmd: 'importBoard' }),
      });
    }
    if (this.view === 'home') this.list.layout();
  }

  applyLanguage() {
    const { lang, theme } = this.settings;
    this.t = translator(lang);
    const root = document.documentElement;
    root.lang = lang;
    root.dir = directionOf(lang);
    root.dataset.theme = theme;
    for (const el of document.querySelectorAll('[data-t]')) el.textContent = this.t(el.dataset.t);
    for (const el of document.querySelectorAll('[data-t-label]')) el.setAttribute('aria-label', this.t(el.dataset.tLabel));
    for (const el of document.querySelectorAll('[data-t-title]')) el.title = this.t(el.dataset.tTitle);
    for (const el of document.querySelectorAll('[data-t-placeholder]')) el.placeholder = this.t(el.dataset.tPlaceholder);
    this.top.renderChips(this.t);
    this.renderBoardChoices();
    this.renderQueue();
    this.updatePermissionNotice();
    this.renderView();
    this.list.refresh();
    this.schedulePreview();
    if (this.initialized) this.listShown(!this.scan || this.scan.done);
  }

  renderQueue() {
    const clips = this.queue.waiting().map((id) => this.history.get(id)).filter(Boolean);
    renderQueueTray($('#queue-tray'), {
      t: this.t,
      nextKey: this.nextKey(),
      clips,
      onMove: (id, delta) => {
        this.queue.move(id, delta);
        this.queueChanged();
      },
      onRemove: (id) => this.toggleQueue(this.history.get(id)),
      onClear: () => this.stopQueue(),
    });
  }

  // ---- notices ----

  notice(key, text, ...extra) {
    this.notices.show(key, text, { closeLabel: this.t('close'), extra });
  }

  permissionButton() {
    return h('button', { type: 'button', class: 'ask-permission', onclick: () => post({ cmd: 'askPermission' }) }, this.t('askPermission'));
  }

  updatePermissionNotice() {
    const needed = this.initialized && this.env.caps.paste === true && this.env.ax === false;
    if (needed) this.notice('permission', this.t('noPermission'), this.permissionButton());
    else this.notices.dismiss('permission');
    if (!needed) this.notices.dismiss('paste');
  }

  // ---- keyboard ----

  where(target) {
    const search = this.top.search;
    const inSearch = target === search;
    const field = target.closest?.('input, select, textarea, [contenteditable], dialog, #menu');
    return {
      inSearch,
      inList: target === this.listEl || this.listEl.contains(target),
      inField: !!field && !inSearch,
      onButton: target.tagName === 'BUTTON',
      searchEmpty: search.value === '',
      caretAtEnd: search.selectionStart === search.value.length && search.selectionEnd === search.value.length,
      searchSelection: inSearch && search.selectionStart !== search.selectionEnd,
    };
  }

  onKey(e) {
    this.lastKey = performance.now();
    if (this.dialogs.open || this.menu.open) return;
    const modPressed = this.env.mod === '⌘' ? e.metaKey : e.ctrlKey;
    const command = commandFor(e, this.where(e.target), modPressed);
    if (!command) return;
    if (command.name === 'type') {
      if (this.view !== 'home') this.switchView('home', { focus: false });
      this.top.search.focus();
      return;
    }
    if (command.name !== 'escape' && this.view !== 'home') return;
    e.preventDefault();
    this.runKey(command);
  }

  runKey(command) {
    const clip = this.list.selectedClip();
    const list = this.list;
    const onClip = (fn) => clip && fn(clip);
    const keys = {
      escape: () => (this.query || this.filter !== 'all' ? this.clearSearch() : post({ cmd: 'hide' })),
      move: () => list.move(command.delta),
      page: () => list.move(command.delta * list.pageSize()),
      edge: () => list.select(command.last ? list.clips.length - 1 : 0),
      paste: () => onClip((c) => this.paste(c, { stay: command.stay })),
      pasteNumber: () => this.mode() === 'home' && this.paste(list.clips[command.n - 1], { stay: command.stay }),
      copy: () => onClip((c) => this.copy(c)),
      pin: () => onClip((c) => this.mode() === 'home' && this.setPinned(c, !c.pin)),
      queue: () => onClip((c) => this.mode() === 'home' && this.toggleQueue(c)),
      board: () => onClip((c) => this.chooseBoard(c)),
      delete: () => onClip((c) => (this.mode() === 'board' ? this.removeFromBoard(c) : this.deleteClip(c))),
      undo: () => this.notices.take(),
      menu: () => onClip((c) => this.act('more', c)),
      reveal: () => onClip((c) => this.holdReveal(c, command.repeat)),
    };
    keys[command.name]?.();
  }

  // Space shows a private clip: a short press toggles it, holding shows it until released.
  holdReveal(clip, repeat) {
    if (!clip.priv || repeat) return;
    const was = this.revealed.has(this.revealKey(clip));
    this.held = { clip, was, at: performance.now() };
    this.toggleReveal(clip, !was);
  }

  onKeyUp(e) {
    if (e.key !== ' ' || !this.held) return;
    const { clip, was, at } = this.held;
    this.held = null;
    if (performance.now() - at >= HOLD_MS) this.toggleReveal(clip, was);
  }
}
