// Modal dialogs: a question with buttons, the board picker and the text found in an image.
import { boardPicker } from './board-picker.js';
import { h } from './dom.js';

export class Dialogs {
  constructor(el) {
    this.el = el;
  }

  get open() {
    return this.el.open;
  }

  // A message, optional extra content and buttons ({ label, run, danger, focus }) that close
  // the dialog. The focus starts in the extra content's field, else on the button marked
  // `focus` (the harmless choice of a question that removes something), else on the first.
  ask(message, buttons, extra = null) {
    const choose = (run) => () => {
      this.el.close();
      run();
    };
    const made = buttons.map((b) => h('button', { type: 'button', class: b.danger ? 'danger' : null, onclick: choose(b.run) }, b.label));
    this.el.replaceChildren(...[h('p', { class: 'dialog-text' }, message), extra, h('div', { class: 'dialog-buttons' }, made)].filter(Boolean));
    this.el.showModal();
    const focused = made[buttons.findIndex((b) => b.focus)] || made[0];
    (this.el.querySelector('input') || focused).focus();
  }

  // A question about removing something: Cancel has the focus, so one stray Enter removes nothing.
  confirm(view) {
    this.ask(view.message, [
      { label: view.yes, run: view.onYes, danger: true },
      { label: view.t('cancel'), run: () => {}, focus: true },
    ]);
  }

  // view: { t, boards, onPick(choice) }
  pickBoard(view) {
    const { input, list } = boardPicker(this.el, view);
    this.ask(view.t('addToBoard'), [{ label: view.t('cancel'), run: () => {} }], h('div', {}, input, list));
  }

  // view: { t, text, hint, onCopy() }
  recognized(view) {
    const { t, text } = view;
    const body = text ? h('pre', { class: 'ocr-text', dir: 'auto', tabindex: '0' }, text) : h('p', { class: 'ocr-empty' }, t('ocrEmpty'));
    const buttons = text ? [{ label: t('act.copy'), run: view.onCopy }] : [];
    buttons.push({ label: t('close'), run: () => {} });
    this.ask(t('ocrTitle'), buttons, h('div', {}, body, view.hint ? h('p', { class: 'ocr-hint' }, view.hint) : null));
  }
}
