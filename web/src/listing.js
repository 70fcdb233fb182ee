// The list's source and search: the history or a board, narrowed by the query and the
// kind filter, shown in the list view with its count and what it says when it is empty.
import { $, h } from './dom.js';
import { dayGrouper } from './format.js';
import { ListView } from './list-view.js';
import { clock, span } from './profile.js';
import { renderHead, renderRow, updateRow } from './rows.js';
import { Scan, queryWords } from './search.js';
import { FILTERS } from './topbar.js';

// The first screen of the list is shown at once; the rest follows in slices.
export const FIRST_SCREEN_CLIPS = 40;
const SCAN_BUDGET_MS = 8;
const FIRST_SLICE_MS = 4;

// view: { onSelect(), toHome() (a search shows its result in the home view), clearSearch() }
export class Listing {
  constructor(state, { top, tasks, thumbs, view }) {
    this.state = state;
    this.top = top;
    this.tasks = tasks;
    this.thumbs = thumbs;
    this.view = view;
    this.query = '';
    this.words = [];
    this.filter = 'all';
    this.scan = null;
    this.ordered = null; // the history in list order, made when first needed
    this.el = $('#grid');
    this.list = new ListView(this.el, {
      renderRow: (clip, index) => renderRow(clip, this.rowContext(clip, index)),
      updateRow: (el, clip, index) => updateRow(el, clip, this.rowContext(clip, index)),
      renderHead: (name) => renderHead(name, this.state.t),
      grouper: () => {
        if (this.state.boardId !== null) return () => '';
        const dayOf = dayGrouper(this.state.now);
        return (clip) => (clip.pin ? 'pinned' : dayOf(clip.at));
      },
      onSelect: () => view.onSelect(),
    });
    $('#grid-empty').addEventListener('click', (e) => e.target.closest('.clear-search') && this.clearSearch());
  }

  rowContext(clip, index) {
    const { state } = this;
    const home = state.mode() === 'home';
    return {
      ...state.clipContext(this.words),
      number: home && index < 9 ? index + 1 : 0,
      queuePlace: home ? state.queue.placeOf(clip.id) : 0,
      revealed: state.isRevealed(clip),
      thumbs: this.thumbs,
    };
  }

  sourceClips() {
    const { state } = this;
    if (state.boardId !== null) return state.boards.get(state.boardId)?.clips ?? [];
    if (!this.ordered) this.ordered = state.history.ordered();
    return this.ordered;
  }

  // The source's clips changed: the list is made again (`first`: with its first row selected).
  sourceChanged({ first = false } = {}) {
    this.ordered = null;
    this.list.invalidate();
    this.update({ first });
  }

  // Clips were added at the end of the history while it opens. A search or filter shows what
  // it found so far until all is open. The list of the whole history grows by the new clips,
  // unless some of them are pinned (those go above the others).
  historyGrew(added) {
    if (this.narrowed()) this.ordered = null;
    else if (this.list.clips === this.ordered && !added.some((c) => c.pin)) this.growOrdered(added);
    else this.sourceChanged();
  }

  growOrdered(added) {
    if (this.ordered !== this.state.history.clips) this.ordered.push(...added);
    this.list.grow();
  }

  setQuery(text) {
    const t0 = clock();
    this.view.toHome();
    this.query = text;
    this.words = queryWords(text);
    this.list.remark();
    this.update({ first: true, narrow: true });
    span('keystroke', t0);
  }

  setFilter(name) {
    this.filter = name;
    this.update({ first: true });
  }

  searching() {
    return this.query !== '' || this.filter !== 'all';
  }

  clearSearch() {
    this.top.clear();
    this.top.setFilter('all', false);
    this.query = '';
    this.words = [];
    this.filter = 'all';
    this.list.remark();
    this.update({ first: true });
    this.top.search.focus();
  }

  // Shows the source's clips, narrowed by the query and the filter. A narrowed
  // list is found by a scan that shows what it has found after each slice: the
  // first slice ends as soon as it has a screenful, so the first rows appear at
  // once and typing never waits; later slices add to the list without building
  // it again. While typing, a query that narrows the last one scans only what that found.
  update({ first = false, narrow = false } = {}) {
    const clips = this.sourceClips();
    const previous = narrow ? this.scan : null;
    this.scan = null;
    if (!this.narrowed()) {
      this.list.setClips(clips, { first });
      return this.shown(true);
    }
    const scan = new Scan(this.state.matcher, clips, { words: this.words, filter: FILTERS[this.filter], previous });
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
      this.shown(done);
      span('count', t);
      if (done) return;
      // Once a full first screen has been painted, what a slice adds shows only in
      // the count and the scroll bar: the slices then follow one another as tasks
      // (input is still handled between them) rather than one per frame.
      if (screenPainted) return this.tasks.next(step);
      screenPainted = scan.found.length >= FIRST_SCREEN_CLIPS;
      this.tasks.later(step);
    };
    step();
  }

  narrowed() {
    return this.words.length > 0 || this.filter !== 'all';
  }

  // The list is busy while it is not whole yet: the history still opening, or a search running.
  shown(done) {
    const { state } = this;
    this.el.setAttribute('aria-busy', String(!done || state.opening));
    this.top.showCount({ active: this.narrowed(), n: this.list.clips.length, done, t: state.t });
    this.renderEmpty();
  }

  // The texts of the list changed (the language): the count and the empty list say it anew.
  relabel() {
    if (this.state.initialized) this.shown(!this.scan || this.scan.done);
    else this.renderEmpty();
  }

  // What the list says when it has no clips; until "init" has come, that the history opens.
  renderEmpty() {
    const { state } = this;
    const { t } = state;
    const empty = $('#grid-empty');
    empty.hidden = this.list.clips.length > 0;
    if (empty.hidden) return;
    if (!state.initialized) return empty.replaceChildren(h('p', { class: 'empty-title opening' }, t('opening')));
    const title = h('p', { class: 'empty-title' }, this.emptyTitle());
    if (this.narrowed()) {
      empty.replaceChildren(title, h('button', { type: 'button', class: 'clear-search' }, t('clearSearch'), h('kbd', {}, 'Esc')));
    } else if (state.boardId !== null) {
      empty.replaceChildren(title);
    } else {
      const key = state.openKey();
      empty.replaceChildren(title, h('p', { class: 'empty-hint' }, key ? t('emptyHint', { key }) : t('emptyHintNoKey')));
    }
  }

  // Why the list has no clips: nothing matches, the board or the history is empty.
  emptyTitle() {
    const { t, boardId, env } = this.state;
    if (this.narrowed()) return t(this.words.length ? 'noMatches' : 'emptyFilter');
    if (boardId !== null) return t('emptyBoard', { mod: env.mod });
    return t('emptyTitle');
  }

  // Times are told anew (the panel shows again, a minute passed).
  refreshTimes() {
    this.state.now = Date.now();
    this.list.setClips(this.list.clips);
    this.list.refresh();
  }

  clipAt(target) {
    const row = target.closest?.('.card');
    if (!row) return null;
    const id = Number(row.dataset.id);
    return this.list.clips.find((c) => c.id === id) || null;
  }
}
