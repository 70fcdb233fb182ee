// Keeps the preview pane on the selected clip: it follows the list a frame later, so that
// the list's new rows paint first; a pane left empty (the panel was hidden) is filled before
// the next frame.
import { $ } from './dom.js';
import { renderPreview } from './preview-view.js';
import { clock, span } from './profile.js';

// parts: { state, listing, tasks, clips }
export class PreviewPane {
  constructor(parts) {
    this.parts = parts;
    this.el = $('#preview');
    this.pending = false;
  }

  schedule() {
    if (this.pending) return;
    this.pending = true;
    const render = () => {
      this.pending = false;
      const t = clock();
      this.render();
      span('preview', t);
    };
    if (this.el.childElementCount === 0) this.parts.tasks.next(render);
    else this.parts.tasks.later(render);
  }

  render() {
    const { state, listing, clips } = this.parts;
    const clip = listing.list.selectedClip();
    renderPreview(this.el, clip, {
      ...state.clipContext(listing.words),
      imgBase: state.env.imgBase,
      revealed: clip ? state.isRevealed(clip) : false,
      queued: clip ? state.queue.placeOf(clip.id) > 0 : false,
      onAction: (id) => clip && clips.act(id, clip),
      // An empty list says why itself (or that the history opens): the pane stays blank.
      none: state.initialized && listing.list.clips.length ? state.t('noPreview') : '',
    });
  }

  // The panel was hidden: the pane is emptied (filled again before the next frame).
  clear() {
    this.el.replaceChildren();
  }
}
