// A virtualised grid of equal-sized cards: only the rows in view (and a few
// around them) exist in the DOM, so 50,000 clips cost no more than fifty.
import { Virtualizer, elementScroll, observeElementOffset, observeElementRect } from '@tanstack/virtual-core';

// A panel that has never been shown gives the page no real size (0 × 0, or 1 × 1 on GTK), far
// below the panel's smallest size. Laying out for the panel's usual size then keeps the cards in
// the document, where the first show (and any reader of the document) finds them, instead of
// only the few rows of the overscan.
const UNSHOWN = { width: 940, height: 640 };
const SMALLEST_PANEL_SIDE = 360;
const sized = (rect) =>
  rect.width >= SMALLEST_PANEL_SIDE / 2 && rect.height >= SMALLEST_PANEL_SIDE / 2 ? rect : UNSHOWN;

export class Grid {
  constructor(el, { renderCard, cardHeight = 172, minCardWidth = 210, gap = 10 }) {
    this.el = el;
    this.renderCard = renderCard;
    this.rowHeight = cardHeight + gap;
    this.minCardWidth = minCardWidth;
    this.gap = gap;
    this.items = [];
    this.columns = 1;
    this.selected = -1;
    this.space = document.createElement('div');
    this.space.className = 'grid-space';
    el.append(this.space);
    this.virtualizer = new Virtualizer({
      count: 0,
      getScrollElement: () => el,
      estimateSize: () => this.rowHeight,
      overscan: 2,
      // Keeps the size callback, so that a grid shown again after being hidden
      // (0 × 0) is measured at once rather than after the next resize event.
      observeElementRect: (instance, report) => {
        this.reportSize = (rect) => report(sized(rect));
        return observeElementRect(instance, this.reportSize);
      },
      observeElementOffset,
      scrollToFn: elementScroll,
      onChange: () => this.paint(),
    });
    this.unmount = this.virtualizer._didMount();
    this.virtualizer._willUpdate();
  }

  setItems(items, { keepSelection = false } = {}) {
    const selectedItem = keepSelection ? this.items[this.selected] : undefined;
    this.items = items;
    const kept = selectedItem ? items.indexOf(selectedItem) : -1;
    this.selected = kept !== -1 ? kept : items.length ? 0 : -1;
    this.layout();
  }

  // Re-renders the visible cards (times, language, flags), keeping the scroll position.
  refresh() {
    this.paint();
  }

  size() {
    return sized({ width: this.el.clientWidth, height: this.el.clientHeight });
  }

  columnsFor(width) {
    return Math.max(1, Math.floor((width + this.gap) / (this.minCardWidth + this.gap)));
  }

  layout() {
    this.reportSize?.(this.size());
    this.columns = this.columnsFor(this.size().width - 2 * this.gap);
    this.virtualizer.setOptions({ ...this.virtualizer.options, count: Math.ceil(this.items.length / this.columns) });
    this.virtualizer._willUpdate();
    this.virtualizer.measure();
    this.paint();
  }

  paint() {
    if (this.columnsFor(this.size().width - 2 * this.gap) !== this.columns) return this.layout();
    this.space.style.height = `${this.virtualizer.getTotalSize()}px`;
    const focus = this.focusedPlace();
    const rows = this.virtualizer.getVirtualItems().map((row) => this.renderRow(row));
    this.space.replaceChildren(...rows);
    this.restoreFocus(focus);
  }

  // Repainting replaces the cards; keyboard focus stays on the same card and control.
  focusedPlace() {
    const active = document.activeElement;
    const card = active && this.space.contains(active) ? active.closest('.card') : null;
    return card && { index: card.dataset.index, act: active.dataset.act };
  }

  restoreFocus(place) {
    if (!place) return;
    const card = this.cardElement(place.index);
    const target = card && (place.act ? card.querySelector(`[data-act="${place.act}"]`) : card);
    target?.focus({ preventScroll: true });
  }

  renderRow(row) {
    const el = document.createElement('div');
    el.className = 'grid-row';
    el.style.transform = `translateY(${row.start}px)`;
    el.style.gridTemplateColumns = `repeat(${this.columns}, minmax(0, 1fr))`;
    const first = row.index * this.columns;
    for (let i = first; i < Math.min(first + this.columns, this.items.length); i++) {
      el.append(this.renderCard(this.items[i], i === this.selected, i));
    }
    return el;
  }

  // Moves the selection by a number of cards (rows are `columns` apart).
  move(delta) {
    if (!this.items.length) return;
    this.select(Math.min(this.items.length - 1, Math.max(0, this.selected + delta)));
  }

  select(index) {
    this.selected = index;
    this.virtualizer.scrollToIndex(Math.floor(index / this.columns), { align: 'auto' });
    this.paint();
  }

  // Marks a card as selected without repainting, so a double click lands on the card it began on.
  markSelected(index) {
    this.showSelected(this.cardElement(this.selected), false);
    this.selected = index;
    this.showSelected(this.cardElement(index), true);
  }

  showSelected(card, on) {
    if (!card) return;
    card.classList.toggle('selected', on);
    card.setAttribute('tabindex', on ? '0' : '-1');
    if (on) card.setAttribute('aria-current', 'true');
    else card.removeAttribute('aria-current');
  }

  selectedItem() {
    return this.items[this.selected];
  }

  cardElement(index) {
    return this.el.querySelector(`.card[data-index="${index}"]`);
  }
}
