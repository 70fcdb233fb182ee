// The context menu of a clip (right click, the Menu key, Ctrl+K): every action
// with its key. ↑/↓ move, Enter or a click runs, Escape or a click outside closes.
import { h } from './dom.js';
import { icon } from './icons.js';

export class ContextMenu {
  constructor(el) {
    this.el = el;
    this.returnFocus = null;
    el.addEventListener('keydown', (e) => this.onKey(e));
    el.addEventListener('focusout', (e) => {
      if (!el.contains(e.relatedTarget)) this.close(false);
    });
  }

  get open() {
    return !this.el.hidden;
  }

  // items: [{ label, key, icon, run }]; at: { x, y } in the viewport.
  show(items, at) {
    this.returnFocus = document.activeElement;
    this.el.replaceChildren(...items.map((item) => h('button', { type: 'button', role: 'menuitem', class: 'menu-item', tabindex: '-1', onclick: () => this.run(item) },
      icon(item.icon), h('span', {}, item.label), item.key ? h('kbd', { dir: 'ltr' }, item.key) : '')));
    this.el.hidden = false;
    const { innerWidth, innerHeight } = window;
    const box = this.el.getBoundingClientRect();
    this.el.style.left = `${Math.max(4, Math.min(at.x, innerWidth - box.width - 4))}px`;
    this.el.style.top = `${Math.max(4, Math.min(at.y, innerHeight - box.height - 4))}px`;
    this.el.firstChild?.focus();
  }

  run(item) {
    this.close(true);
    item.run();
  }

  close(restore) {
    if (!this.open) return;
    this.el.hidden = true;
    if (restore) this.returnFocus?.focus();
  }

  onKey(e) {
    const items = [...this.el.children];
    const at = items.indexOf(document.activeElement);
    const go = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1 }[e.key];
    if (go !== undefined) {
      e.preventDefault();
      items[(go + items.length) % items.length]?.focus();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      this.close(true);
    } else if (e.key === 'Tab') {
      e.preventDefault();
    }
  }
}
