// The top bar: search with its result count, the kind filters, the board
// selector and the way to the other views.
import { h } from './dom.js';

export const FILTERS = {
  all: () => true,
  pinned: (c) => c.pin,
  text: (c) => c.t !== undefined && !['link', 'color', 'email'].includes(c.kind) && !c.priv,
  link: (c) => c.kind === 'link' || c.kind === 'email',
  image: (c) => !!c.img,
  color: (c) => c.kind === 'color',
  code: (c) => c.kind === 'code',
  private: (c) => c.priv,
};

// view: { onQuery(text), onFilter(name), onBoard(id or null) }
export class TopBar {
  constructor(view) {
    this.view = view;
    this.search = document.getElementById('search');
    this.count = document.getElementById('search-count');
    this.chips = document.getElementById('filters');
    this.boardSelect = document.getElementById('board-select');
    this.filter = 'all';
    this.search.addEventListener('input', () => view.onQuery(this.search.value));
    this.chips.addEventListener('click', (e) => {
      const chip = e.target.closest('[data-filter]');
      if (chip) this.setFilter(chip.dataset.filter, true);
    });
    this.boardSelect.addEventListener('change', () => view.onBoard(this.boardSelect.value ? Number(this.boardSelect.value) : null));
  }

  setFilter(name, tell) {
    this.filter = name in FILTERS ? name : 'all';
    for (const chip of this.chips.children) chip.setAttribute('aria-pressed', String(chip.dataset.filter === this.filter));
    if (tell) this.view.onFilter(this.filter);
  }

  renderChips(t) {
    this.chips.replaceChildren(...Object.keys(FILTERS).map((name) =>
      h('button', { type: 'button', class: 'chip', dataset: { filter: name }, 'aria-pressed': String(name === this.filter) }, t(`filter.${name}`))));
  }

  renderBoards(boards, openId, t) {
    this.boardSelect.replaceChildren(h('option', { value: '' }, t('history')),
      ...boards.map((b) => h('option', { value: b.id, selected: b.id === openId }, b.name)));
    this.boardSelect.value = openId === null ? '' : String(openId);
  }

  // "12 matches" while a search or filter narrows the list; "so far" while it still runs.
  showCount({ active, n, done, t }) {
    this.count.hidden = !active;
    if (!active) return;
    this.count.replaceChildren(h('bdi', {}, t(done ? 'matches' : 'searching', { n })));
  }

  clear() {
    this.search.value = '';
  }
}
