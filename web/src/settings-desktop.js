// What the settings say and offer about the desktop session itself: shortcuts added to the
// desktop's own keyboard settings where Quillmar cannot bind them (caps.desktopShortcuts), and
// the session's limits the native side names in caps.notes.
// view: { t, settings, env, hotkeys, setSetting(key, value) }
import { h } from './dom.js';

export const DESKTOP_SHORTCUTS = ['ask', 'on', 'off'];

// The checkbox that adds the shortcuts to the desktop's settings, and whether they are set there.
export function desktopShortcutsRow(view) {
  const { t, settings, env } = view;
  if (!env.caps.desktopShortcuts) return null;
  const on = settings.desktopShortcuts === 'on';
  const input = h('input', { type: 'checkbox', id: 'set-desktopShortcuts', checked: on, onchange: (e) => view.setSetting('desktopShortcuts', e.target.checked ? 'on' : 'off') });
  const written = view.hotkeys?.desktop;
  const status = on && written !== undefined
    ? h('span', { class: written ? 'hotkey-state ok' : 'hotkey-state taken', role: 'status' }, t(written ? 'set.desktopShortcutsSet' : 'set.desktopShortcutsFailed'))
    : null;
  return h('div', {}, h('div', { class: 'set-row toggle' }, input, h('label', { for: input.id }, t('set.desktopShortcuts')), status),
    h('p', { class: 'hint' }, t('set.desktopShortcutsHint')));
}

// A note of the session's, where the settings it concerns show ("pasteIndicator", "x11SourcesOnly").
export function sessionNote(view, name) {
  return view.env.caps.notes?.includes(name) ? h('p', { class: 'hint session-note', dataset: { note: name } }, view.t(`note.${name}`)) : null;
}

// Once, while the user has not answered: the offer to add the shortcuts. Closing it without an
// answer leaves it for the next start; nothing is written before "Add".
export function offerDesktopShortcuts({ env, settings, t }, alerts, setSetting) {
  if (!env.caps.desktopShortcuts || settings.desktopShortcuts !== 'ask') return;
  const answer = (choice) => h('button', { type: 'button', id: `offer-desktopShortcuts-${choice}`, onclick: () => {
    alerts.dismiss('desktopShortcuts');
    setSetting('desktopShortcuts', choice);
  } }, t(choice === 'on' ? 'offer.desktopShortcuts.add' : 'offer.desktopShortcuts.no'));
  alerts.notice('desktopShortcuts', t('offer.desktopShortcuts'), answer('on'), answer('off'));
}
