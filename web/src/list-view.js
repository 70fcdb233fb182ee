// The clip list: one column of rows grouped under headings (Pinned, Today, ...),
// virtualised so that only the rows in view exist, with one selected row. Rows
// that are still in view after a change are kept, not built again.
import { Virtualizer, elementScroll, observeElementOffset, observeElementRect } from '@tanstack/virtual-core';

const ROW = 56;
const HEAD = 28;

// A panel that has never been shown gives the page no real size (0 × 0, or 1 × 1 on GTK).
// Laying out for the panel's usual size then keeps the first rows in the document, where
// the first show (and any reader of the document) finds them.
const UNSHOWN = { width: 940, height: 640 };
const sized = (rect) => (rect.width >= 180 && rect.height >= 180 ? rect : UNSHOWN);

export class ListView {
  // view: { renderRow(clip, index), renderHead(name), groupOf(clip), onSelect(clip) }
  constructor(el, view) {
    this.el = el;
    this.view = view;
    this.clips = [];
    this.heads = []; // { at: position in the list, name }, in order
    this.selected = -1; // index into clips
    this.generation = 0;
    this.rendered = new Map(); // key -> row element
    this.space = document.createElement('div');
    this.space.className = 'list-space';
    el.append(this.space);
    this.virtualizer = new Virtualizer({
      count: 0,
      getScrollElement: () => el,
      estimateSize: (i) => (this.headAt(i) ? HEAD : ROW),
      overscan: 4,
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

  // Shows a new list. The selected clip stays selected when it is still there,
  // unless `first` asks for the first row (a new search, a new view).
  setClips(clips, { first = false } = {}) {
    const was = this.selectedClip();
    this.clips = clips;
    this.groupHeads();
    const kept = !first && was ? clips.indexOf(was) : -1;
    this.selected = kept !== -1 ? kept : clips.length ? 0 : -1;
    this.virtualizer.setOptions({ ...this.virtualizer.options, count: clips.length + this.heads.length });
    this.virtualizer._willUpdate();
    this.virtualizer.measure();
    if (first) this.el.scrollTop = 0;
    this.paint();
    this.view.onSelect(this.selectedClip());
  }

  groupHeads() {
    this.heads = [];
    let previous = null;
    for (let i = 0; i < this.clips.length; i++) {
      const name = this.view.groupOf(this.clips[i]);
      if (name && name !== previous) this.heads.push({ at: i + this.heads.length, name });
      previous = name;
    }
  }

  // How many headings stand before list position `pos` (and whether one is at it).
  headsBefore(pos) {
    let lo = 0;
    let hi = this.heads.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.heads[mid].at <= pos) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  headAt(pos) {
    const n = this.headsBefore(pos);
    return n && this.heads[n - 1].at === pos ? this.heads[n - 1] : null;
  }

  positionOf(index) {
    let pos = index;
    for (const head of this.heads) if (head.at <= pos) pos++;
    return pos;
  }

  // Rows are built again at the next paint (their clips, marks or flags changed).
  invalidate() {
    this.generation++;
  }

  // Builds every visible row again (times, language, marks, flags), keeping the scroll.
  refresh() {
    this.invalidate();
    this.paint();
  }

  layout() {
    this.reportSize?.(sized({ width: this.el.clientWidth, height: this.el.clientHeight }));
    this.virtualizer.measure();
    this.paint();
  }

  paint() {
    this.space.style.height = `${this.virtualizer.getTotalSize()}px`;
    const rows = [];
    const keep = new Map();
    const selectedClip = this.selectedClip();
    for (const item of this.virtualizer.getVirtualItems()) {
      const head = this.headAt(item.index);
      const clip = head ? null : this.clips[item.index - this.headsBefore(item.index)];
      if (!head && !clip) continue;
      const key = head ? `h:${head.name}` : clip;
      let el = this.rendered.get(key);
      if (!el || el.generation !== this.generation || el.position !== item.index) {
        el = head ? this.view.renderHead(head.name) : this.view.renderRow(clip, item.index - this.headsBefore(item.index));
        el.generation = this.generation;
        el.position = item.index;
        el.style.transform = `translateY(${item.start}px)`;
        el.style.height = `${item.size}px`;
      }
      if (clip) {
        const on = clip === selectedClip;
        el.classList.toggle('selected', on);
        el.setAttribute('aria-selected', String(on));
      }
      keep.set(key, el);
      rows.push(el);
    }
    this.rendered = keep;
    this.space.replaceChildren(...rows);
    if (selectedClip) this.el.setAttribute('aria-activedescendant', `clip-${selectedClip.id}`);
    else this.el.removeAttribute('aria-activedescendant');
  }

  selectedClip() {
    return this.clips[this.selected];
  }

  select(index) {
    if (!this.clips.length) return;
    this.selected = Math.min(this.clips.length - 1, Math.max(0, index));
    const pos = this.positionOf(this.selected);
    this.virtualizer.scrollToIndex(this.selected === 0 ? 0 : pos, { align: 'auto' });
    this.paint();
    this.view.onSelect(this.selectedClip());
  }

  selectClip(clip) {
    const index = this.clips.indexOf(clip);
    if (index !== -1) this.select(index);
  }

  move(delta) {
    this.select(this.selected + delta);
  }

  pageSize() {
    return Math.max(1, Math.floor((this.el.clientHeight || UNSHOWN.height) / ROW) - 1);
  }

  rowOf(clip) {
    return this.rendered.get(clip) || null;
  }
}
