// The panel's keys: each key press becomes a command (keys.js) run on the list, the
// selected clip or the search.
import { post } from './bridge.js';
import { commandFor } from './keys.js';

const HOLD_MS = 400;

// parts: { state, listing, clips, boards, screens, alerts, dialogs, menu }
export class Keyboard {
  constructor(parts) {
    this.parts = parts;
    this.state = parts.state;
    this.lastKey = 0;
    this.held = null; // a private clip shown while Space is held
    document.addEventListener('keydown', (e) => this.onKey(e));
    document.addEventListener('keyup', (e) => this.onKeyUp(e));
  }

  where(target) {
    const { listing } = this.parts;
    const search = listing.top.search;
    const inSearch = target === search;
    const field = target.closest?.('input, select, textarea, [contenteditable], dialog, #menu');
    return {
      inSearch,
      inList: target === listing.el || listing.el.contains(target),
      inField: !!field && !inSearch,
      onButton: target.tagName === 'BUTTON',
      searchEmpty: search.value === '',
      caretAtEnd: search.selectionStart === search.value.length && search.selectionEnd === search.value.length,
      searchSelection: inSearch && search.selectionStart !== search.selectionEnd,
    };
  }

  onKey(e) {
    this.lastKey = performance.now();
    const { dialogs, menu, screens, listing } = this.parts;
    if (dialogs.open || menu.open) return;
    const modPressed = this.state.env.mod === '⌘' ? e.metaKey : e.ctrlKey;
    const command = commandFor(e, this.where(e.target), modPressed);
    if (!command) return;
    if (command.name === 'type') {
      screens.toHome();
      listing.top.search.focus();
      return;
    }
    if (command.name !== 'escape' && this.state.view !== 'home') return;
    e.preventDefault();
    this.run(command);
  }

  run(command) {
    const { listing, clips, boards, alerts } = this.parts;
    const list = listing.list;
    const clip = list.selectedClip();
    const home = this.state.mode() === 'home';
    const onClip = (fn) => clip && fn(clip);
    const keys = {
      escape: () => (listing.searching() ? listing.clearSearch() : post({ cmd: 'hide' })),
      move: () => list.move(command.delta),
      page: () => list.move(command.delta * list.pageSize()),
      edge: () => list.select(command.last ? list.clips.length - 1 : 0),
      paste: () => onClip((c) => clips.paste(c, { stay: command.stay })),
      pasteNumber: () => home && clips.paste(list.clips[command.n - 1], { stay: command.stay }),
      copy: () => onClip((c) => clips.copy(c)),
      pin: () => onClip((c) => home && clips.setPinned(c, !c.pin)),
      queue: () => onClip((c) => home && clips.toggleQueue(c)),
      board: () => onClip((c) => boards.choose(c)),
      delete: () => onClip((c) => (home ? clips.deleteClip(c) : boards.removeClip(c))),
      undo: () => alerts.takeAction(),
      menu: () => onClip((c) => clips.act('more', c)),
      reveal: () => onClip((c) => this.holdReveal(c, command.repeat)),
    };
    keys[command.name]?.();
  }

  // Space shows a private clip: a short press toggles it, holding shows it until released.
  holdReveal(clip, repeat) {
    if (!clip.priv || repeat) return;
    const was = this.state.isRevealed(clip);
    this.held = { clip, was, at: performance.now() };
    this.parts.clips.toggleReveal(clip, !was);
  }

  onKeyUp(e) {
    if (e.key !== ' ' || !this.held) return;
    const { clip, was, at } = this.held;
    this.held = null;
    if (performance.now() - at >= HOLD_MS) this.parts.clips.toggleReveal(clip, was);
  }
}
