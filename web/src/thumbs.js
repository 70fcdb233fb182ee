// Thumbnails of stored images, kept at the size they are shown. The program serves
// each picture's small copy ("row/" before its name), so the page never decodes a
// whole large picture for a row; it is drawn into a small canvas and let go, so a
// long history of screenshots costs a few kilobytes per row.
const BOX = { w: 56, h: 40 };
const KEEP = 150;

export class Thumbnails {
  constructor() {
    this.base = '';
    this.cache = new Map(); // file name -> small canvas, oldest first
    this.waiting = new Map(); // file name -> canvases to draw into once loaded
  }

  // A canvas showing the picture, drawn now or as soon as it has been decoded.
  canvasFor(f) {
    const ratio = Math.min(2, window.devicePixelRatio || 1);
    const canvas = document.createElement('canvas');
    canvas.className = 'thumb';
    canvas.width = BOX.w * ratio;
    canvas.height = BOX.h * ratio;
    canvas.dataset.f = f;
    const ready = this.cache.get(f);
    if (ready) {
      this.cache.delete(f);
      this.cache.set(f, ready);
      canvas.getContext('2d').drawImage(ready, 0, 0);
    } else {
      this.load(f, canvas);
    }
    return canvas;
  }

  load(f, canvas) {
    const queue = this.waiting.get(f);
    if (queue) return void queue.push(canvas);
    this.waiting.set(f, [canvas]);
    const img = new Image();
    img.decoding = 'async';
    img.src = `${this.base}row/${f}`;
    img.decode().then(() => this.keep(f, img, canvas.width, canvas.height), () => this.waiting.delete(f));
  }

  keep(f, img, width, height) {
    const scale = Math.min(width / img.naturalWidth, height / img.naturalHeight, 1);
    const w = Math.max(1, Math.round(img.naturalWidth * scale));
    const h = Math.max(1, Math.round(img.naturalHeight * scale));
    const small = document.createElement('canvas');
    small.width = width;
    small.height = height;
    small.getContext('2d').drawImage(img, (width - w) / 2, (height - h) / 2, w, h);
    img.src = '';
    this.cache.set(f, small);
    if (this.cache.size > KEEP) this.cache.delete(this.cache.keys().next().value);
    for (const canvas of this.waiting.get(f) || []) canvas.getContext('2d').drawImage(small, 0, 0);
    this.waiting.delete(f);
  }

  // Lets every decoded thumbnail go (the panel has been hidden).
  drop() {
    this.cache.clear();
  }
}
