// The clip list: one column of rows grouped under headings (Pinned, Today, ...),
// virtualised so that only the rows in view exist, with one selected row. Rows
// that are still in view after a change are kept, not built again.
//
// Rows and headings have fixed heights, so where any of them sits is computed
// from the positions of the few headings: a new list of 50,000 clips costs one
// pass to find its headings and nothing per row that is not shown.
import { clock, span } from './profile.js';

const ROW = 56;
const HEAD = 28;
const OVERSCAN = 4;

// A panel that has never been shown gives the page no real size (0 × 0, or 1 × 1 on GTK).
// Laying out for the panel's usual height then keeps the first rows in the document, where
// the first show (and any reader of the document) finds them.
const UNSHOWN_HEIGHT = 640;
const heightOf = (rect) => (rect.width >= 180 && rect.height >= 180 ? rect.height : UNSHOWN_HEIGHT);

export class ListView {
  // view: { renderRow(clip, index), updateRow(el, clip, index), renderHead(name),
  //         grouper() -> groupOf(clip), onSelect(clip) }
  constructor(el, view) {
    this.el = el;
    this.view = view;
    this.clips = [];
    this.heads = []; // { at: position in the list, name }, in order
    this.selected = -1; // index into clips
    this.generation = 0;
    this.marks = 0;
    this.grouped = 0; // how many clips the headings have been found for
    this.rendered = new Map(); // clip or heading key -> row element
    this.space = document.createElement('div');
    this.space.className = 'list-space';
    el.append(this.space);
    // The scroll offset and height are kept as they are reported, so that a paint
    // never makes the engine lay the page out before its time.
    this.scrollTop = 0;
    this.height = UNSHOWN_HEIGHT;
    el.addEventListener('scroll', () => {
      this.scrollTop = el.scrollTop;
      this.paint();
    }, { passive: true });
    // A selected row that was whole in view stays so when the list gets shorter (the queue
    // tray opened below it).
    new ResizeObserver(([entry]) => {
      const keep = this.selectedInView();
      this.height = heightOf(entry.contentRect);
      if (keep) this.scrollToPosition(this.positionOf(this.selected));
      this.paint();
    }).observe(el);
  }

  // Shows a new list. The selected clip stays selected when it is still there,
  // unless `first` asks for the first row (a new search, a new view).
  setClips(clips, { first = false } = {}) {
    const was = this.selectedClip();
    this.clips = clips;
    this.heads = [];
    this.grouped = 0;
    let t = clock();
    this.groupHeads();
    span('list.heads', t);
    const kept = !first && was ? clips.indexOf(was) : -1;
    this.selected = kept !== -1 ? kept : clips.length ? 0 : -1;
    if (first) this.scrollTo(0);
    t = clock();
    this.paint();
    span('list.paint', t);
    this.view.onSelect(this.selectedClip());
  }

  // Shows more of the same list: clips were added at the end of the array it
  // shows (a search that found more, a history still opening). Only the new
  // clips are grouped, and the selection and the rows in view stay as they are.
  grow() {
    const had = this.selected !== -1;
    const t = clock();
    this.groupHeads();
    span('list.heads', t);
    if (!had && this.clips.length) this.selected = 0;
    this.paint();
    if (!had && this.clips.length) this.view.onSelect(this.selectedClip());
  }

  // Finds the headings of the clips not grouped yet.
  groupHeads() {
    const groupOf = this.view.grouper();
    let previous = this.grouped ? groupOf(this.clips[this.grouped - 1]) : null;
    for (let i = this.grouped; i < this.clips.length; i++) {
      const name = groupOf(this.clips[i]);
      if (name && name !== previous) this.heads.push({ at: i + this.heads.length, name });
      previous = name;
    }
    this.grouped = this.clips.length;
  }

  get count() {
    return this.clips.length + this.heads.length;
  }

  // How many headings stand at or before list position `pos`.
  headsUpTo(pos) {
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
    const n = this.headsUpTo(pos);
    return n && this.heads[n - 1].at === pos ? this.heads[n - 1] : null;
  }

  // Where list position `pos` starts, in pixels from the top.
  top(pos) {
    const heads = this.headsUpTo(pos - 1);
    return (pos - heads) * ROW + heads * HEAD;
  }

  sizeAt(pos) {
    return this.headAt(pos) ? HEAD : ROW;
  }

  // The list position that covers pixel y.
  positionAt(y) {
    let lo = 0;
    let hi = this.count - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.top(mid) <= y) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  positionOf(index) {
    let pos = index;
    for (const head of this.heads) if (head.at <= pos) pos++;
    return pos;
  }

  // Rows are built again at the next paint (their clips, flags or times changed).
  invalidate() {
    this.generation++;
  }

  // The search changed: rows kept from the last paint have their marks redone.
  remark() {
    this.marks++;
  }

  // Builds every visible row again (times, language, marks, flags), keeping the scroll.
  refresh() {
    this.invalidate();
    this.paint();
  }

  layout() {
    this.paint();
  }

  paint() {
    const count = this.count;
    this.space.style.height = `${count ? this.top(count - 1) + this.sizeAt(count - 1) : 0}px`;
    const rows = [];
    const keep = new Map();
    const selectedClip = this.selectedClip();
    const from = count ? Math.max(0, this.positionAt(this.scrollTop) - OVERSCAN) : 0;
    const bottom = this.scrollTop + this.height;
    for (let pos = from, extra = OVERSCAN; pos < count && (this.top(pos) < bottom || extra-- > 0); pos++) {
      const row = this.rowAt(pos);
      if (!row) continue;
      keep.set(row.key, row.el);
      rows.push(row.el);
      if (row.clip) {
        const on = row.clip === selectedClip;
        row.el.classList.toggle('selected', on);
        row.el.setAttribute('aria-selected', String(on));
      }
    }
    this.rendered = keep;
    // The rows are left in place when they are the same: moving them would have
    // the engine restyle them all.
    const shown = this.space.children;
    if (rows.length !== shown.length || rows.some((row, i) => shown[i] !== row)) this.space.replaceChildren(...rows);
    if (selectedClip) this.el.setAttribute('aria-activedescendant', `clip-${selectedClip.id}`);
    else this.el.removeAttribute('aria-activedescendant');
  }

  // The element at list position `pos`: kept from the last paint when its clip
  // has not changed, with its marks and number brought up to date and moved to its place.
  rowAt(pos) {
    const head = this.headAt(pos);
    const index = pos - this.headsUpTo(pos);
    const clip = head ? null : this.clips[index];
    if (!head && !clip) return null;
    const key = head ? `h:${head.name}` : clip;
    let el = this.rendered.get(key);
    const t = clock();
    if (!el || el.generation !== this.generation) {
      el = head ? this.view.renderHead(head.name) : this.view.renderRow(clip, index);
      el.generation = this.generation;
      el.marks = this.marks;
      el.index = index;
      el.position = -1;
      span('list.row', t);
    } else if (clip && (el.marks !== this.marks || el.index !== index)) {
      this.view.updateRow(el, clip, index);
      el.marks = this.marks;
      el.index = index;
      span('list.update', t);
    }
    if (el.position !== pos) {
      el.position = pos;
      el.style.transform = `translateY(${this.top(pos)}px)`;
      el.style.height = `${this.sizeAt(pos)}px`;
    }
    return { key, el, clip };
  }

  scrollTo(y) {
    if (y === this.scrollTop) return;
    this.scrollTop = y;
    this.el.scrollTop = y;
  }

  // Scrolls as little as needed to show list position `pos` whole.
  scrollToPosition(pos) {
    const top = this.top(pos);
    const bottom = top + this.sizeAt(pos);
    if (top < this.scrollTop) this.scrollTo(top);
    else if (bottom > this.scrollTop + this.height) this.scrollTo(bottom - this.height);
  }

  selectedInView() {
    if (this.selected === -1) return false;
    const top = this.top(this.positionOf(this.selected));
    return top >= this.scrollTop && top + ROW <= this.scrollTop + this.height;
  }

  selectedClip() {
    return this.clips[this.selected];
  }

  select(index) {
    if (!this.clips.length) return;
    this.selected = Math.min(this.clips.length - 1, Math.max(0, index));
    this.scrollToPosition(this.selected === 0 ? 0 : this.positionOf(this.selected));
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
    return Math.max(1, Math.floor(this.height / ROW) - 1);
  }

  rowOf(clip) {
    return this.rendered.get(clip) || null;
  }
}
