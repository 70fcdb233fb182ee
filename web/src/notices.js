// Notices that stay until dismissed (failures, permissions) and a short toast,
// which may carry one action (Undo) for as long as it shows.
import { h } from './dom.js';

const TOAST_MS = 2500;

export class Notices {
  constructor(root, toast) {
    this.root = root;
    this.toastEl = toast;
    this.shown = new Map();
    this.timer = null;
  }

  show(key, text, { closeLabel, extra = [] }) {
    this.dismiss(key);
    const close = h('button', { type: 'button', class: 'notice-close', 'aria-label': closeLabel, onclick: () => this.dismiss(key) }, '×');
    const el = h('div', { class: 'notice', role: 'alert', dataset: { key } }, h('span', {}, text), ...extra, close);
    this.shown.set(key, el);
    this.root.append(el);
  }

  dismiss(key) {
    this.shown.get(key)?.remove();
    this.shown.delete(key);
  }

  // A toast; with `action` ({ label, run }) it shows a button and lasts `ms`.
  // `ended` runs when the toast goes without its action having been taken.
  toast(text, { action = null, ms = TOAST_MS, ended = null } = {}) {
    this.finish();
    const button = action && h('button', { type: 'button', class: 'toast-action', onclick: () => this.take() }, action.label);
    this.toastEl.replaceChildren(h('span', {}, text), button || '');
    this.toastEl.classList.add('on');
    this.current = { action, ended };
    this.timer = setTimeout(() => this.finish(), ms);
  }

  // Runs the shown toast's action (Undo), if there is one.
  take() {
    const action = this.current?.action;
    if (!action) return false;
    this.current = null;
    this.hide();
    action.run();
    return true;
  }

  // Ends the shown toast now, as if its time had run out.
  finish() {
    const ended = this.current?.ended;
    this.current = null;
    this.hide();
    ended?.();
  }

  hide() {
    clearTimeout(this.timer);
    this.timer = null;
    this.toastEl.classList.remove('on');
  }
}
