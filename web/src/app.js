// The page's controller: keeps the history, boards, queue and settings, answers
// the native side's messages and turns the user's actions into commands.
import { post } from './bridge.js';
import { Boards, exportCommand } from './boards.js';
import { linkOf, renderCard } from './cards.js';
import { $, h } from './dom.js';
import { Grid } from './grid.js';
import { History } from './history.js';
import { STRINGS, directionOf, translator } from './i18n.js';
import { menuDescription } from './menu.js';
import { PasteQueue } from './queue.js';
import { SearchIndex } from './search.js';
import { defaultSettings, mergeSettings, settingsCommand } from './settings.js';
import { renderSettings } from './settings-view.js';
import { renderBoards } from './boards-view.js';
import { Saver, documentFromInit, stateText } from './state.js';

const TOAST_MS = 2500;
const DRAG_START_PX = 5;
const TYPING_MS = 1000;

export class App {
  constructor() {
    this.env = { caps: {}, imgBase: '', mod: 'Ctrl', platform: 'linux', shortcuts: [], apps: [], ax: true };
    this.settings = defaultSettings({});
    this.history = new History();
    this.boards = new Boards();
    this.queue = new PasteQueue();
    this.search = this.newSearchIndex();
    this.lastKey = 0;
    this.saver = new Saver(() => this.saveNow(), { busy: () => performance.now() - this.lastKey < TYPING_MS });
    this.hotkeys = null;
    this.view = 'home';
    this.openBoardId = null;
    this.query = '';
    this.queryVersion = 0;
    this.revealed = new Set();
    this.ocrRequests = new Map();
    this.nextOcrId = 1;
    this.lastMenu = '';
    this.beforeInit = [];
    this.initialized = false;
    this.notices = new Map();
    this.t = translator(this.settings.lang);
    this.handlers = this.messageHandlers();
  }

  newSearchIndex() {
    return new SearchIndex((kind) => Object.values(STRINGS).map((table) => table[`kind.${kind}`]).join(' '));
  }

  // ---- page wiring ----

  mount() {
    this.grid = new Grid($('#grid'), { renderCard: (clip, selected, index) => this.card(clip, selected, index, 'home') });
    this.boardGrid = new Grid($('#board-grid'), { renderCard: (clip, selected, index) => this.card(clip, selected, index, 'board') });
    this.bindTopBar();
    this.bindGrid($('#grid'), () => this.grid, 'home');
    this.bindGrid($('#board-grid'), () => this.boardGrid, 'board');
    document.addEventListener('keydown', (e) => this.onKey(e));
    this.applyLanguage();
    window.QM = { receive: (msg) => this.receive(msg), flush: () => this.saver.flush() };
    post({ cmd: 'ready' });
  }

  bindTopBar() {
    const search = $('.search');
    search.addEventListener('input', () => this.setQuery(search.value));
    for (const view of ['home', 'boards', 'settings']) $(`#nav-${view}`).addEventListener('click', () => this.switchView(view));
  }

  bindGrid(el, grid, mode) {
    el.addEventListener('click', (e) => {
      const card = e.target.closest('.card');
      if (!card) return;
      const clip = this.clipOf(card, mode);
      if (!clip) return;
      grid().markSelected(Number(card.dataset.index));
      const act = e.target.closest('.act');
      if (act) this.act(act.dataset.act, clip, mode);
      else if (e.detail <= 1) this.copy(clip);
    });
    el.addEventListener('dblclick', (e) => {
      const card = e.target.closest('.card');
      if (card && !e.target.closest('.act')) this.paste(this.clipOf(card, mode), { stay: e.shiftKey });
    });
    this.bindImageDrag(el);
  }

  // A press on a thumbnail that moves a few pixels becomes a drag of the image
  // file; the native side needs the command while that movement is handled.
  bindImageDrag(el) {
    let press = null;
    el.addEventListener('mousedown', (e) => {
      press = e.button === 0 && e.target.classList.contains('thumb') ? { x: e.clientX, y: e.clientY, f: e.target.dataset.f } : null;
    });
    el.addEventListener('mousemove', (e) => {
      if (!press || this.env.caps.drag === false || Math.hypot(e.clientX - press.x, e.clientY - press.y) < DRAG_START_PX) return;
      post({ cmd: 'dragImage', f: press.f });
      press = null;
    });
    el.addEventListener('mouseup', () => (press = null));
  }

  clipOf(card, mode) {
    const id = Number(card.dataset.id);
    return mode === 'board' ? this.openBoard()?.clips.find((c) => c.id === id) : this.history.get(id);
  }

  card(clip, selected, index, mode) {
    return renderCard(clip, {
      index,
      selected,
      mode,
      env: this.env,
      lang: this.settings.lang,
      t: this.t,
      now: Date.now(),
      queuePlace: mode === 'home' ? this.queue.placeOf(clip.id) : 0,
      revealed: this.revealed.has(`${mode}:${clip.id}`),
    });
  }

  // ---- messages from the native side ----

  receive(msg) {
    if (!msg || typeof msg !== 'object') return;
    if (msg.type === 'init') return this.onInit(msg);
    if (!this.initialized) return void this.beforeInit.push(msg);
    this.handlers[msg.type]?.call(this, msg);
  }

  onInit(msg) {
    this.env = {
      platform: String(msg.platform || ''),
      version: String(msg.version || ''),
      mod: typeof msg.mod === 'string' && msg.mod ? msg.mod : 'Ctrl',
      imgBase: typeof msg.imgBase === 'string' ? msg.imgBase : '',
      ax: msg.ax !== false,
      caps: msg.caps && typeof msg.caps === 'object' ? msg.caps : {},
      shortcuts: Array.isArray(msg.shortcuts) ? msg.shortcuts.filter((s) => s && typeof s.id === 'string') : [],
      apps: Array.isArray(msg.apps) ? msg.apps.filter((a) => typeof a === 'string') : [],
    };
    const doc = documentFromInit(msg);
    this.settings = mergeSettings(defaultSettings(msg), doc.settings);
    this.history = new History(this.settings.limit);
    const dropped = this.history.restore(doc.clips, doc.nextId);
    this.boards = new Boards();
    this.boards.restore(doc.boards);
    this.queue.stop();
    this.revealed.clear();
    this.search = this.newSearchIndex();
    this.search.addAllInBackground(this.history.clips).then(() => this.history.prepareSaves());
    this.initialized = true;
    this.applyLanguage();
    this.historyChanged({ save: false });
    this.forgetUnused(dropped);
    post(settingsCommand(this.settings));
    this.updatePermissionNotice();
    // Where nothing may type into other applications, paste leaves the last key to the user.
    if (this.env.caps.autoPaste === false) this.notice('manualPaste', this.t('manualPaste', { mod: this.env.mod }));
    this.fonts();
    const waiting = this.beforeInit.splice(0);
    waiting.forEach((m) => this.receive(m));
  }

  // The Arabic face is only fetched when Arabic text shows; fetch it up front
  // so that the first Arabic clip or the Arabic interface draws at once.
  fonts() {
    document.fonts?.load('16px "Montserrat Arabic"', 'مرحبا').catch(() => {});
  }

  // What each message type does once the page has its "init".
  messageHandlers() {
    return {
      clip: this.onClip,
      tick: () => this.refreshGrids(),
      hotkeys: (m) => {
        this.hotkeys = { open: m.open !== false, next: m.next !== false };
        this.renderView();
      },
      show: (m) => {
        if (m.view === 'home' || m.view === 'settings') this.switchView(m.view);
        this.refreshGrids();
        const search = $('.search');
        if (this.view === 'home') {
          search.focus();
          search.select();
        }
      },
      ax: (m) => {
        this.env.ax = m.ok === true;
        this.updatePermissionNotice();
      },
      copyFailed: () => this.notice('copy', this.t('copyFailed')),
      pasteFailed: () => this.notice('paste', this.t('pasteFailed', { mod: this.env.mod }), this.permissionButton()),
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
      boardSaved: () => this.toast(this.t('boardSaved')),
      // {reason: "tooLarge" | "failed", error?}: an export was refused or could not be written.
      boardNotSaved: (m) => this.notice('board', this.t(m.reason === 'tooLarge' ? 'boardTooLarge' : 'boardNotSaved')),
      // {error}: the state document could not be written; the previous one is kept on disk.
      saveFailed: () => this.notice('save', this.t('saveFailed')),
      ocr: this.onOcr,
    };
  }

  onClip(msg) {
    const added = this.history.add(msg);
    if (!added) return;
    if (!added.moved) this.search.add(added.clip);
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
    this.toast(this.t('boardImported', { name: board.name }));
    this.openBoardId = board.id;
    this.switchView('boards');
    this.saver.schedule();
  }

  onOcr(msg) {
    const clip = this.ocrRequests.get(msg.id);
    this.ocrRequests.delete(msg.id);
    const text = typeof msg.text === 'string' ? msg.text : '';
    if (text && msg.ask === true) {
      post({ cmd: 'copy', t: text, priv: false });
      this.toast(this.t('ocrCopied'));
    }
    this.showOcr(clip, text);
  }

  // ---- changes and what follows them ----

  historyChanged({ save = true } = {}) {
    this.ordered = null;
    this.applyQuery({ keepSelection: true });
    this.updateMenu();
    if (save) this.saver.schedule();
  }

  queueChanged() {
    this.renderQueueBar();
    this.refreshGrids();
    this.updateMenu();
  }

  clipGone(clip) {
    this.search.remove(clip.id);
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

  saveNow() {
    post({ cmd: 'save', data: stateText(this) });
  }

  setSetting(key, value) {
    this.settings = { ...this.settings, [key]: value };
    if (key === 'lang' || key === 'theme') this.applyLanguage();
    if (key === 'limit') {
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

  // ---- search ----

  setQuery(query) {
    this.query = query;
    this.applyQuery();
  }

  orderedHistory() {
    if (!this.ordered) this.ordered = this.history.ordered();
    return this.ordered;
  }

  applyQuery({ keepSelection = false } = {}) {
    const version = ++this.queryVersion;
    const show = () => {
      if (version !== this.queryVersion) return;
      const ids = this.search.matches(this.query);
      const all = this.orderedHistory();
      this.grid.setItems(ids ? all.filter((c) => ids.has(c.id)) : all, { keepSelection });
      this.renderEmptyState(ids !== null);
    };
    if (this.query.trim() && this.search.building) this.search.building.then(show);
    else show();
  }

  renderEmptyState(searching) {
    const empty = $('#grid-empty');
    empty.hidden = this.grid.items.length > 0;
    empty.textContent = this.t(searching ? 'noMatches' : 'emptyHistory');
  }

  // ---- the user's actions ----

  act(action, clip, mode) {
    const actions = {
      copy: () => this.copy(clip),
      paste: () => this.paste(clip, { stay: false }),
      pin: () => this.setPinned(clip, true),
      unpin: () => this.setPinned(clip, false),
      delete: () => this.deleteClip(clip),
      queue: () => this.toggleQueue(clip),
      unqueue: () => this.toggleQueue(clip),
      private: () => this.makePrivate(clip),
      reveal: () => this.toggleReveal(clip, mode),
      board: () => this.chooseBoard(clip),
      preview: () => this.preview(clip),
      ocr: () => this.recognize(clip, true),
      open: () => post({ cmd: 'open', url: linkOf(clip) }),
      remove: () => this.removeFromBoard(clip),
    };
    actions[action]?.();
  }

  clipRecord(clip) {
    return clip.img ? { img: clip.img.f } : { t: clip.t, priv: clip.priv === true };
  }

  copy(clip) {
    if (!clip) return;
    post({ cmd: 'copy', ...this.clipRecord(clip) });
    this.toast(this.t('copied'));
  }

  // Pastes into the application used before; without the paste capability the clip is copied.
  paste(clip, { stay }) {
    if (!clip) return;
    if (this.env.caps.paste === false) return this.copy(clip);
    post({ cmd: 'paste', ...this.clipRecord(clip), stay: stay === true });
  }

  setPinned(clip, pin) {
    const dropped = this.history.update(clip, { pin });
    dropped.forEach((c) => this.clipGone(c));
    this.historyChanged();
    this.forgetUnused(dropped);
  }

  deleteClip(clip) {
    if (!this.history.remove(clip.id)) return;
    this.clipGone(clip);
    this.historyChanged();
    this.forgetUnused([clip]);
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
  }

  toggleReveal(clip, mode) {
    const key = `${mode}:${clip.id}`;
    if (!this.revealed.delete(key)) this.revealed.add(key);
    this.refreshGrids();
  }

  confirmClear() {
    this.dialog(this.t('confirmClear'), [
      [this.t('clear'), () => this.clearHistory()],
      [this.t('cancel'), () => {}],
    ]);
  }

  clearHistory() {
    const dropped = this.history.clearUnpinned();
    dropped.forEach((c) => this.clipGone(c));
    this.historyChanged();
    this.forgetUnused(dropped);
  }

  recognize(clip, ask) {
    const id = this.nextOcrId++;
    this.ocrRequests.set(id, clip);
    post({ cmd: 'ocr', f: clip.img.f, id, ask });
    this.toast(this.t('ocrWorking'));
  }

  // ---- boards ----

  openBoard() {
    return this.openBoardId === null ? null : this.boards.get(this.openBoardId);
  }

  chooseBoard(clip) {
    const add = (board) => {
      this.boards.addClip(board, clip);
      this.saver.schedule();
      this.toast(`${this.t('addToBoard')}: ${board.name}`);
    };
    const choices = this.boards.list.map((b) => [b.name, () => add(b)]);
    const nameField = h('input', { type: 'text', class: 'board-name', 'aria-label': this.t('boardName'), placeholder: this.t('newBoard') });
    choices.push([this.t('create'), () => add(this.boards.create(nameField.value.trim() || this.t('untitled')))], [this.t('cancel'), () => {}]);
    this.dialog(this.t('addToBoard'), choices, nameField);
  }

  createBoard(name) {
    const board = this.boards.create(name || this.t('untitled'));
    this.saver.schedule();
    this.renderView();
    return board;
  }

  showBoard(id) {
    this.openBoardId = id;
    this.renderView();
  }

  deleteBoard(id) {
    const board = this.boards.delete(id);
    if (!board) return;
    if (this.openBoardId === id) this.openBoardId = null;
    this.forgetUnused(board.clips);
    this.saver.schedule();
    this.renderView();
  }

  exportBoard(id) {
    const board = this.boards.get(id);
    if (board) post(exportCommand(board));
  }

  removeFromBoard(clip) {
    const board = this.openBoard();
    if (!board || !this.boards.removeClip(board, clip.id)) return;
    this.forgetUnused([clip]);
    this.saver.schedule();
    this.renderView();
  }

  // ---- views ----

  switchView(view) {
    this.view = view;
    for (const name of ['home', 'boards', 'settings']) {
      $(`#view-${name}`).hidden = name !== view;
      $(`#nav-${name}`).setAttribute('aria-current', name === view ? 'page' : 'false');
    }
    this.renderView();
  }

  renderView() {
    if (this.view === 'settings') renderSettings($('#view-settings'), this);
    if (this.view === 'boards') {
      renderBoards($('#boards-list'), this);
      const board = this.openBoard();
      $('#board-open').hidden = !board;
      if (board) {
        $('#board-title').textContent = board.name;
        this.boardGrid.setItems(board.clips, { keepSelection: true });
      }
    }
    if (this.view === 'home') this.grid.layout();
  }

  refreshGrids() {
    this.grid.refresh();
    if (this.view === 'boards') this.boardGrid.refresh();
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
    for (const el of document.querySelectorAll('[data-t-placeholder]')) el.placeholder = this.t(el.dataset.tPlaceholder);
    this.renderQueueBar();
    this.updatePermissionNotice();
    this.renderView();
    this.refreshGrids();
    if (this.initialized) this.renderEmptyState(!!this.query.trim());
  }

  renderQueueBar() {
    const bar = $('#queue-bar');
    const state = this.queue.describe();
    bar.hidden = !state;
    if (!state) return;
    bar.replaceChildren(
      h('span', { class: 'queue-state' }, this.t('queueRunning', state)),
      h('span', { class: 'queue-hint' }, this.t('queueHint')),
      h('button', { type: 'button', class: 'queue-stop', onclick: () => this.stopQueue() }, this.t('stopQueue')));
  }

  // ---- notices, toasts, dialogs ----

  permissionButton() {
    return h('button', { type: 'button', class: 'ask-permission', onclick: () => post({ cmd: 'askPermission' }) }, this.t('askPermission'));
  }

  updatePermissionNotice() {
    const needed = this.initialized && this.env.caps.paste === true && this.env.ax === false;
    if (needed) this.notice('permission', this.t('noPermission'), this.permissionButton());
    else this.dismiss('permission');
    if (!needed) this.dismiss('paste');
  }

  notice(key, text, ...extra) {
    this.dismiss(key);
    const close = h('button', { type: 'button', class: 'notice-close', 'aria-label': this.t('close'), onclick: () => this.dismiss(key) }, '×');
    const el = h('div', { class: 'notice', role: 'alert', dataset: { key } }, h('span', {}, text), ...extra, close);
    this.notices.set(key, el);
    $('#notices').append(el);
  }

  dismiss(key) {
    this.notices.get(key)?.remove();
    this.notices.delete(key);
  }

  toast(text) {
    const toast = $('#toast');
    toast.textContent = text;
    toast.classList.add('on');
    clearTimeout(this.toastTimer);
    this.toastTimer = setTimeout(() => toast.classList.remove('on'), TOAST_MS);
  }

  // A modal dialog with a message, optional extra content and buttons that close it.
  dialog(message, buttons, extra = null) {
    const dialog = $('#dialog');
    const choose = (fn) => () => {
      dialog.close();
      fn();
    };
    dialog.replaceChildren(
      h('p', { class: 'dialog-text' }, message),
      extra,
      h('div', { class: 'dialog-buttons' }, buttons.map(([label, fn]) => h('button', { type: 'button', onclick: choose(fn) }, label))));
    dialog.showModal();
    (dialog.querySelector('input') || dialog.querySelector('button')).focus();
  }

  preview(clip) {
    const dialog = $('#dialog');
    const buttons = [[this.t('act.copy'), () => this.copy(clip)]];
    if (this.env.caps.ocr) buttons.push([this.t('act.ocr'), () => this.recognize(clip, true)]);
    buttons.push([this.t('close'), () => {}]);
    this.dialog(this.t(clip.shot ? 'kind.shot' : 'kind.image'), buttons,
      h('img', { class: 'preview-image', src: this.env.imgBase + clip.img.f, alt: this.t(clip.shot ? 'kind.shot' : 'kind.image') }));
    dialog.classList.add('wide');
    dialog.addEventListener('close', () => dialog.classList.remove('wide'), { once: true });
  }

  showOcr(clip, text) {
    const body = text
      ? h('pre', { class: 'ocr-text', dir: 'auto', tabindex: '0' }, text)
      : h('p', { class: 'ocr-empty' }, this.t('ocrEmpty'));
    const hint = this.env.caps.ocrAr === false && this.settings.lang === 'ar' ? h('p', { class: 'ocr-hint' }, this.t('ocrNoArabic')) : null;
    const buttons = text ? [[this.t('act.copy'), () => post({ cmd: 'copy', t: text, priv: false })]] : [];
    buttons.push([this.t('close'), () => {}]);
    this.dialog(this.t('ocrTitle'), buttons, h('div', {}, body, hint));
  }

  // ---- keyboard ----

  onKey(e) {
    this.lastKey = performance.now();
    if ($('#dialog').open) return;
    const inSearch = e.target === $('.search');
    const onCard = !!e.target.closest?.('.card');
    const grid = this.view === 'boards' ? this.boardGrid : this.grid;
    const modKey = this.env.mod === '⌘' ? e.metaKey : e.ctrlKey;
    if (modKey && /^[1-9]$/.test(e.key) && this.view === 'home') {
      e.preventDefault();
      return this.paste(this.grid.items[Number(e.key) - 1], { stay: e.shiftKey });
    }
    if (e.key === 'Escape') {
      e.preventDefault();
      return post({ cmd: 'hide' });
    }
    if (!inSearch && !onCard) return;
    const rtl = document.documentElement.dir === 'rtl';
    const steps = { ArrowDown: grid.columns, ArrowUp: -grid.columns, ArrowRight: rtl ? -1 : 1, ArrowLeft: rtl ? 1 : -1 };
    if (e.key in steps && (onCard || e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      grid.move(steps[e.key]);
      if (onCard) grid.cardElement(grid.selected)?.focus();
      return;
    }
    if (e.key === 'Enter' && (inSearch || e.target.classList.contains('card'))) {
      e.preventDefault();
      this.paste(grid.selectedItem(), { stay: e.shiftKey });
    }
  }
}
