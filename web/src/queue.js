// The paste-in-order queue: clips picked in order, pasted one per "next".
export class PasteQueue {
  constructor() {
    this.ids = [];
    this.pos = 0;
  }

  get active() {
    return this.ids.length > 0;
  }

  has(id) {
    return this.ids.indexOf(id, this.pos) !== -1;
  }

  // Adds a clip at the end, or takes it out again when it is already waiting.
  toggle(id) {
    const at = this.ids.indexOf(id, this.pos);
    if (at === -1) this.ids.push(id);
    else this.ids.splice(at, 1);
    if (this.pos >= this.ids.length) this.stop();
  }

  // Position of a waiting clip (1 = next), or 0.
  placeOf(id) {
    const at = this.ids.indexOf(id, this.pos);
    return at === -1 ? 0 : at - this.pos + 1;
  }

  // The id to paste now; the queue ends after its last clip.
  next() {
    if (!this.active) return null;
    const id = this.ids[this.pos++];
    if (this.pos >= this.ids.length) this.stop();
    return id;
  }

  // Moves a waiting clip one place earlier (-1) or later (+1).
  move(id, delta) {
    const at = this.ids.indexOf(id, this.pos);
    const to = at + delta;
    if (at === -1 || to < this.pos || to >= this.ids.length) return;
    [this.ids[at], this.ids[to]] = [this.ids[to], this.ids[at]];
  }

  // The ids still waiting, next first.
  waiting() {
    return this.ids.slice(this.pos);
  }

  remove(id) {
    const at = this.ids.indexOf(id);
    if (at === -1) return;
    this.ids.splice(at, 1);
    if (at < this.pos) this.pos--;
    if (this.pos >= this.ids.length) this.stop();
  }

  stop() {
    this.ids = [];
    this.pos = 0;
  }

  // For the status menu: the clip pasted next and how many in all.
  describe() {
    return this.active ? { pos: this.pos + 1, total: this.ids.length } : undefined;
  }
}
