// The mouse on the list and the preview: a click selects (or runs a row's action), a double
// click pastes, a right click opens the clip's menu, and a picture can be dragged out.
import { post } from './bridge.js';
import { $ } from './dom.js';

const DRAG_START_PX = 5;

// parts: { state, listing, clips }
export class Pointer {
  constructor(parts) {
    this.parts = parts;
    this.press = null; // where a picture was pressed, until it moves or is let go
    this.bindList(parts.listing);
    $('#preview').addEventListener('mousedown', (e) => this.startImageDrag(e));
  }

  bindList(listing) {
    const { el, list } = listing;
    const { clips } = this.parts;
    el.addEventListener('click', (e) => {
      const clip = listing.clipAt(e.target);
      if (!clip) return;
      list.selectClip(clip);
      const act = e.target.closest('.act');
      if (act) clips.act(act.dataset.act, clip, act);
      else el.focus({ preventScroll: true });
    });
    el.addEventListener('dblclick', (e) => {
      const clip = listing.clipAt(e.target);
      if (clip && !e.target.closest('.act')) clips.paste(clip, { stay: e.shiftKey });
    });
    el.addEventListener('contextmenu', (e) => {
      const clip = listing.clipAt(e.target);
      if (!clip) return;
      e.preventDefault();
      list.selectClip(clip);
      clips.openMenu(clip, { x: e.clientX, y: e.clientY });
    });
    el.addEventListener('mousedown', (e) => this.startImageDrag(e));
    el.addEventListener('mousemove', (e) => this.moveImageDrag(e));
    el.addEventListener('mouseup', () => (this.press = null));
  }

  // A press on a picture that moves a few pixels becomes a drag of the image file;
  // the native side needs the command while that movement is handled.
  startImageDrag(e) {
    const f = e.button === 0 && e.target.dataset?.f;
    this.press = f ? { x: e.clientX, y: e.clientY, f } : null;
    if (f && e.currentTarget.id === 'preview') e.currentTarget.onmousemove = (m) => this.moveImageDrag(m);
  }

  moveImageDrag(e) {
    const press = this.press;
    if (!press || this.parts.state.env.caps.drag === false || Math.hypot(e.clientX - press.x, e.clientY - press.y) < DRAG_START_PX) return;
    post({ cmd: 'dragImage', f: press.f });
    this.press = null;
  }
}
