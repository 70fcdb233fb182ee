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

  // A message, optional extra content and buttons that close the dialog.
  ask(message, buttons, extra = null) {
    const choose = (fn) => () => {
      this.el.close();
      fn();
    };
    this.el.replaceChildren(
      h('p', { class: 'dialog-text' }, message),
      extra,
      h('div', { class: 'dialog-buttons' }, buttons.map(([label, fn]) => h('button', { type: 'button', onclick: choose(fn) }, label))));
    this.el.showModal();
    (this.el.querySelector('input') || this.el.querySelector('button')).focus();
  }

  // view: { t, boards, onPick(choice) }
  pickBoard(view) {
    const { input, list } = boardPicker(this.el, view);
    this.ask(view.t('addToBoard'), [[view.t('cancel'), () => {}]], h('div', {}, input, list));
  }

  // view: { t, text, hint, onCopy() }
  recognized(view) {
    const { t, text } = view;
    const body = text ? h('pre', { class: 'ocr-text', dir: 'auto', tabindex: '0' }, text) : h('p', { class: 'ocr-empty' }, t('ocrEmpty'));
    const buttons = text ? [[t('act.copy'), view.onCopy]] : [];
    buttons.push([t('close'), () => {}]);
    this.ask(t('ocrTitle'), buttons, h('div', {}, body, view.hint ? h('p', { class: 'ocr-hint' }, view.hint) : null));
  }
}
