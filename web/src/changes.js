// What follows a change of the history, the queue or the settings: the views follow, the
// status menu is described anew, image files nothing shows any more go, and the state
// document is saved (debounced, and put off while the user types or a history opens).
import { DocumentSender, post } from './bridge.js';
import { menuDescription } from './menu.js';
import { clock, span } from './profile.js';
import { settingsCommand } from './settings.js';
import { Saver, stateText } from './state.js';

const TYPING_MS = 1000;

// view: { historyShown({ first }), queueShown(), languageChanged(), settingsShown(),
//         openAllNow(), seen() (messages the document holds), lastKeyAt() }
export class Changes {
  constructor(state, view) {
    this.state = state;
    this.view = view;
    this.lastMenu = '';
    this.documents = new DocumentSender();
    const busy = () => state.opening || performance.now() - view.lastKeyAt() < TYPING_MS;
    this.saver = new Saver(() => this.saveNow(), { busy });
  }

  history({ save = true, first = false } = {}) {
    this.view.historyShown({ first });
    this.menu();
    if (save) this.saver.schedule();
  }

  // Clips left the history (the limit, a clear): they leave the queue, and their files go.
  historyLost(dropped, { save = true } = {}) {
    dropped.forEach((c) => this.clipGone(c));
    this.history({ save });
    this.forgetUnused(dropped);
  }

  queue() {
    this.view.queueShown();
    this.menu();
  }

  clipGone(clip) {
    this.state.queue.remove(clip.id);
    this.state.revealed.delete(`home:${clip.id}`);
  }

  // Image files that no clip of the history or a board shows any more are deleted.
  forgetUnused(clips) {
    const files = clips.filter((c) => c.img).map((c) => c.img.f);
    if (!files.length) return;
    const { history, boards } = this.state;
    const used = new Set([...history.imageFiles(), ...boards.imageFiles()]);
    new Set(files).forEach((f) => used.has(f) || post({ cmd: 'forget', f }));
  }

  menu() {
    const { history, queue, settings } = this.state;
    const menu = menuDescription({ recent: history.clips, queue: queue.describe(), record: settings.record !== false, lang: settings.lang });
    const text = JSON.stringify(menu);
    if (text === this.lastMenu) return;
    this.lastMenu = text;
    post(menu);
  }

  save() {
    this.saver.schedule();
  }

  saveNow() {
    const t = clock();
    this.documents.post(stateText(this.state), this.view.seen());
    span('save', t);
  }

  setSetting(key, value) {
    const { state } = this;
    state.settings = { ...state.settings, [key]: value };
    if (key === 'lang' || key === 'theme') this.view.languageChanged();
    if (key === 'limit') {
      this.view.openAllNow();
      this.historyLost(state.history.setLimit(value), { save: false });
    }
    post(settingsCommand(state.settings));
    this.menu();
    this.saver.schedule();
    this.view.settingsShown();
  }

  // The page is about to go: what is not saved yet is posted now.
  flush() {
    this.saver.flush();
    this.documents.finish();
  }
}
