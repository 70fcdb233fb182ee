// The panel's three screens (home, boards, settings) and what they show around the list:
// the queue tray, the board selector and the page's texts in the chosen language.
import { post } from './bridge.js';
import { renderBoards } from './boards-view.js';
import { $ } from './dom.js';
import { directionOf, translator } from './i18n.js';
import { icon } from './icons.js';
import { renderQueueTray } from './queue-tray.js';
import { renderSettings } from './settings-view.js';

const VIEWS = ['home', 'boards', 'settings'];

// parts: { state, listing, changes, clips, boards, alerts, preview }
export class Screens {
  constructor(parts) {
    this.parts = parts;
    this.state = parts.state;
    for (const view of VIEWS) $(`#nav-${view}`).addEventListener('click', () => this.switchView(view));
    $('#nav-settings').prepend(icon('settings'));
  }

  // The panel has been shown. A show that names the settings opens them; any other opens the
  // history afresh (no board, no search), its newest clip selected, typing going to search.
  show(m) {
    const { listing, boards } = this.parts;
    if (m.view === 'settings') {
      this.switchView('settings');
      return listing.refreshTimes();
    }
    if (this.state.boardId !== null) boards.show(null, { focus: false });
    if (listing.searching()) listing.clearSearch();
    this.switchView('home');
    listing.refreshTimes();
    listing.list.select(0);
  }

  // Every view change leaves the focus where typing works.
  switchView(view, { focus = true } = {}) {
    this.state.view = view;
    document.body.dataset.view = view; // the search and its filters show on the home view only
    for (const name of VIEWS) {
      $(`#view-${name}`).hidden = name !== view;
      $(`#nav-${name}`).setAttribute('aria-current', name === view ? 'page' : 'false');
    }
    this.render();
    if (!focus) return;
    if (view === 'home') this.parts.listing.top.search.focus();
    else $(`#view-${view}`).querySelector('input, select, button')?.focus();
  }

  // A search shows its result in the home view.
  toHome() {
    if (this.state.view !== 'home') this.switchView('home', { focus: false });
  }

  render() {
    const { state } = this;
    const { changes, clips, boards, listing } = this.parts;
    if (state.view === 'settings') {
      renderSettings($('#view-settings'), {
        t: state.t,
        settings: state.settings,
        env: state.env,
        hotkeys: state.hotkeys,
        setSetting: (key, value) => (key === 'limit' ? clips.setLimit(value) : changes.setSetting(key, value)),
        confirmClear: () => clips.confirmClear(),
      });
    }
    if (state.view === 'boards') {
      renderBoards($('#view-boards'), {
        t: state.t,
        boards: state.boards.list,
        openId: state.boardId,
        canImport: state.env.caps.files !== false,
        onCreate: (name) => boards.create(name),
        onOpen: (id) => boards.show(id),
        onExport: (id) => boards.export(id),
        onDelete: (id) => boards.delete(id),
        onImport: () => post({ cmd: 'importBoard' }),
      });
    }
    if (state.view === 'home') listing.list.layout();
  }

  languageChanged() {
    const { state } = this;
    const { lang, theme } = state.settings;
    const { listing, boards, alerts, preview } = this.parts;
    state.t = translator(lang);
    const root = document.documentElement;
    root.lang = lang;
    root.dir = directionOf(lang);
    root.dataset.theme = theme;
    const t = state.t;
    for (const el of document.querySelectorAll('[data-t]')) el.textContent = t(el.dataset.t);
    for (const el of document.querySelectorAll('[data-t-label]')) el.setAttribute('aria-label', t(el.dataset.tLabel));
    for (const el of document.querySelectorAll('[data-t-title]')) el.title = t(el.dataset.tTitle);
    for (const el of document.querySelectorAll('[data-t-placeholder]')) el.placeholder = t(el.dataset.tPlaceholder);
    listing.top.renderChips(t);
    boards.renderChoices();
    this.renderQueue();
    alerts.permissionChanged();
    this.render();
    listing.list.refresh();
    preview.schedule();
    listing.relabel();
  }

  renderQueue() {
    const { state } = this;
    const { clips } = this.parts;
    renderQueueTray($('#queue-tray'), {
      t: state.t,
      nextKey: state.nextKey(),
      clips: state.queue.waiting().map((id) => state.history.get(id)).filter(Boolean),
      onMove: (id, delta) => clips.moveInQueue(id, delta),
      onRemove: (id) => clips.toggleQueue(state.history.get(id)),
      onClear: () => clips.stopQueue(),
    });
  }

  // Every place that names a shortcut: the settings, the queue's hint, the empty history's hint.
  shortcutsChanged() {
    this.render();
    this.renderQueue();
    this.parts.listing.renderEmpty();
  }
}
