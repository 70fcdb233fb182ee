// What the user does to clips: paste, copy, pin, delete with undo, queue, make private,
// reveal, clear the history and read the text of a picture.
import { clipActions, linkOf } from './actions.js';
import { post } from './bridge.js';

const UNDO_MS = 5000;

function clipRecord(clip) {
  return clip.img ? { img: clip.img.f } : { t: clip.t, priv: clip.priv === true };
}

// parts: { state, listing, changes, alerts, dialogs, menu, boards, preview }
export class ClipCommands {
  constructor(parts) {
    this.parts = parts;
    this.state = parts.state;
    this.list = parts.listing.list;
    this.changes = parts.changes;
    this.deleted = null; // the last deleted clip while its Undo shows
    this.nextOcrId = 1;
  }

  act(action, clip, button = null) {
    const { boards, listing } = this.parts;
    const actions = {
      paste: () => this.paste(clip, { stay: false }),
      stay: () => this.paste(clip, { stay: true }),
      copy: () => this.copy(clip),
      pin: () => this.setPinned(clip, true),
      unpin: () => this.setPinned(clip, false),
      delete: () => this.deleteClip(clip),
      queue: () => this.toggleQueue(clip),
      unqueue: () => this.toggleQueue(clip),
      private: () => this.makePrivate(clip),
      reveal: () => this.toggleReveal(clip),
      board: () => boards.choose(clip),
      ocr: () => this.recognize(clip),
      open: () => post({ cmd: 'open', url: linkOf(clip) }),
      remove: () => boards.removeClip(clip),
      more: () => {
        const box = (button || this.list.rowOf(clip) || listing.el).getBoundingClientRect();
        this.openMenu(clip, { x: box.left, y: box.bottom });
      },
    };
    actions[action]?.();
  }

  openMenu(clip, at) {
    const { state } = this;
    const acts = clipActions(clip, { mode: state.mode(), caps: state.env.caps, queued: state.queue.placeOf(clip.id) > 0, mod: state.env.mod });
    this.parts.menu.show(acts.map((a) => ({ label: state.t(a.label), key: a.key, icon: a.icon, run: () => this.act(a.id, clip) })), at);
  }

  // A copy made in another application.
  add(msg) {
    const added = this.state.history.add(msg);
    if (added) this.changes.historyLost(added.dropped);
  }

  copy(clip) {
    if (!clip) return;
    post({ cmd: 'copy', ...clipRecord(clip) });
    this.parts.alerts.toast(this.state.t('copied'));
  }

  // Pastes into the application used before; without the paste capability the clip is copied.
  paste(clip, { stay }) {
    if (!clip) return;
    if (this.state.env.caps.paste === false) return this.copy(clip);
    post({ cmd: 'paste', ...clipRecord(clip), stay: stay === true });
  }

  // The paste-next shortcut: the queue's next clip, or a beep when it is empty.
  pasteNext() {
    const { queue, history } = this.state;
    const id = queue.next();
    const clip = id === null ? null : history.get(id);
    if (clip) this.paste(clip, { stay: false });
    else post({ cmd: 'beep' });
    this.changes.queue();
  }

  // After a change the selection (and the focus) stays with the clip.
  keepOn(clip) {
    this.list.selectClip(clip);
  }

  setPinned(clip, pin) {
    this.changes.historyLost(this.state.history.update(clip, { pin }));
    this.keepOn(clip);
  }

  // Deletes at once; the toast's Undo (or Ctrl+Z) puts the clip back for five
  // seconds, so the image file is only let go once that time has passed.
  deleteClip(clip) {
    const at = this.list.selected;
    const removed = this.state.history.remove(clip.id);
    if (!removed) return;
    const { t } = this.state;
    this.parts.alerts.toast(t('deleted'), {
      action: { label: t('undo'), run: () => this.undoDelete() },
      ms: UNDO_MS,
      ended: () => this.endDelete(),
    });
    this.deleted = removed;
    this.changes.clipGone(clip);
    this.changes.history();
    this.list.select(Math.min(at, this.list.clips.length - 1));
  }

  endDelete() {
    const removed = this.deleted;
    this.deleted = null;
    if (removed) this.changes.forgetUnused([removed.clip]);
  }

  undoDelete() {
    const removed = this.deleted;
    this.deleted = null;
    if (!removed || !this.state.history.putBack(removed)) return;
    this.changes.history();
    this.keepOn(removed.clip);
  }

  toggleQueue(clip) {
    this.state.queue.toggle(clip.id);
    this.changes.queue();
  }

  moveInQueue(id, delta) {
    this.state.queue.move(id, delta);
    this.changes.queue();
  }

  stopQueue() {
    this.state.queue.stop();
    this.changes.queue();
  }

  makePrivate(clip) {
    this.state.history.update(clip, { priv: true });
    this.changes.history();
    this.keepOn(clip);
  }

  toggleReveal(clip, on = !this.state.isRevealed(clip)) {
    const key = this.state.revealKey(clip);
    if (on) this.state.revealed.add(key);
    else this.state.revealed.delete(key);
    this.list.refresh();
    this.parts.preview.schedule();
  }

  // Acts that remove more than one clip ask first, with the focus on Cancel.
  confirmClear() {
    const { t, history } = this.state;
    this.parts.openAllNow();
    const clips = t('clipCount', { n: history.unpinned() });
    this.parts.dialogs.confirm({ t, message: t('confirmClear', { clips }), yes: t('clear'), onYes: () => this.clearHistory() });
  }

  // A lower limit drops the oldest clips: more than one only once the user has said so.
  setLimit(limit) {
    const { t, history } = this.state;
    const { changes, dialogs, screens } = this.parts;
    this.parts.openAllNow();
    const n = history.beyond(limit);
    if (n <= 1) return changes.setSetting('limit', limit);
    dialogs.confirm({
      t,
      message: t('confirmLimit', { limit: t('set.limit.n', { n: limit }), clips: t('clipCount', { n }) }),
      yes: t('act.delete'),
      onYes: () => changes.setSetting('limit', limit),
    });
    screens.render(); // the limit shown stays the one in force until then
  }

  clearHistory() {
    this.parts.openAllNow();
    this.changes.historyLost(this.state.history.clearUnpinned());
  }

  recognize(clip) {
    post({ cmd: 'ocr', f: clip.img.f, id: this.nextOcrId++, ask: true });
    this.parts.alerts.toast(this.state.t('ocrWorking'));
  }

  // The text found in a picture: on the clipboard when the user asked for it, and shown.
  recognized(msg) {
    const { t, env, lang } = this.state;
    const text = typeof msg.text === 'string' ? msg.text : '';
    if (text && msg.ask === true) {
      post({ cmd: 'copy', t: text, priv: false });
      this.parts.alerts.toast(t('ocrCopied'));
    }
    const hint = env.caps.ocrAr === false && lang === 'ar' ? t('ocrNoArabic') : '';
    this.parts.dialogs.recognized({ t, text, hint, onCopy: () => post({ cmd: 'copy', t: text, priv: false }) });
  }
}
