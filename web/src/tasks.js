// Long work (opening a history, a search) runs in slices, each in a task of its own so that
// the page handles input between them.
const FRAME_WAIT_MS = 50;

export class Tasks {
  constructor() {
    this.waiting = [];
    this.channel = null;
  }

  // Work for the next task, after the page has had its turn to handle input.
  next(fn) {
    if (!this.channel) {
      this.channel = new MessageChannel();
      this.channel.port1.onmessage = () => this.waiting.shift()?.();
    }
    this.waiting.push(fn);
    this.channel.port2.postMessage(0);
  }

  // The next slice of long work. While the panel shows, it waits for the next frame first: a
  // stream of tasks alone keeps WebKitGTK from painting, so the list would not show what was
  // found. WebKitGTK gives no frame while nothing on the page changes and none to a hidden
  // panel, so a frame that has not come within `waitMs` is not waited for.
  later(fn, waitMs = FRAME_WAIT_MS) {
    if (document.hidden) return this.next(fn);
    let posted = false;
    const once = () => {
      if (posted) return;
      posted = true;
      this.next(fn);
    };
    requestAnimationFrame(once);
    setTimeout(once, waitMs);
  }
}
