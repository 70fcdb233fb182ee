// What the page tells the user: notices that stay until dismissed (failures, permissions)
// and short toasts, in the page's language.
import { post } from './bridge.js';
import { $, h } from './dom.js';
import { Notices } from './notices.js';

export class Alerts {
  constructor(state) {
    this.state = state;
    this.notices = new Notices($('#notices'), $('#toast'));
  }

  notice(key, text, ...extra) {
    this.notices.show(key, text, { closeLabel: this.state.t('close'), extra });
  }

  dismiss(key) {
    this.notices.dismiss(key);
  }

  // A toast; options as Notices.toast (an action such as Undo, how long it shows).
  toast(text, options) {
    this.notices.toast(text, options);
  }

  // Ends the shown toast now, as if its time had run out.
  finishToast() {
    this.notices.finish();
  }

  // Runs the shown toast's action (Undo), if there is one.
  takeAction() {
    return this.notices.take();
  }

  permissionButton() {
    return h('button', { type: 'button', class: 'ask-permission', onclick: () => post({ cmd: 'askPermission' }) }, this.state.t('askPermission'));
  }

  // Whether Quillmar may type into other applications changed (or the language did).
  permissionChanged() {
    const { initialized, env } = this.state;
    const needed = initialized && env.caps.paste === true && env.ax === false;
    if (needed) this.notice('permission', this.state.t('noPermission'), this.permissionButton());
    else this.notices.dismiss('permission');
    if (!needed) this.notices.dismiss('paste');
  }

  // "init" has come: where nothing may type into other applications, paste leaves the last
  // key to the user.
  started() {
    this.permissionChanged();
    const { env, t } = this.state;
    if (env.caps.autoPaste === false) this.notice('manualPaste', t('manualPaste', { mod: env.mod }));
  }
}
