// The settings screen. Every control writes one key through view.setSetting,
// which sends the whole record to the native side.
// view: { t, lang, settings, env, hotkeys, setSetting(key, value), confirmClear() }
import { post } from './bridge.js';
import { h } from './dom.js';
import { LANGUAGES } from './i18n.js';
import { LIMITS, POSITIONS, THEMES, TOGGLES } from './settings.js';
import { desktopShortcutsRow, sessionNote } from './settings-desktop.js';

// Recording settings that only show when the native side can carry them out.
const CAPABILITY_OF = { shots: 'shots', skipPasswords: 'concealed', recordImages: 'images' };

function section(title, ...rows) {
  return h('section', { class: 'set-section' }, h('h2', {}, title), ...rows);
}

function row(label, control, extra = null) {
  return h('div', { class: 'set-row' }, h('label', { for: control.id }, label), control, extra);
}

function select(id, value, options, onChange) {
  return h('select', { id, onchange: (e) => onChange(e.target.value) },
    options.map(([v, text]) => h('option', { value: v, selected: v === value }, text)));
}

function shortcutRow(view, key, state) {
  const { t, settings, env } = view;
  const options = [['', t('set.none')], ...env.shortcuts.map((s) => [s.id, s.label])];
  const status = view.hotkeys && settings[key]
    ? h('span', { class: state ? 'hotkey-state ok' : 'hotkey-state taken', role: 'status' }, t(state ? 'set.hotkeyOk' : 'set.hotkeyTaken'))
    : null;
  return row(t(`set.${key}`), select(`set-${key}`, settings[key], options, (v) => view.setSetting(key, v)), status);
}

function toggle(view, key) {
  const input = h('input', { type: 'checkbox', id: `set-${key}`, checked: view.settings[key] === true, onchange: (e) => view.setSetting(key, e.target.checked) });
  return h('div', { class: 'set-row toggle' }, input, h('label', { for: input.id }, view.t(`set.${key}`)));
}

function ignoredApps(view) {
  const { t, settings, env } = view;
  const ignored = settings.ignored;
  const setIgnored = (list) => view.setSetting('ignored', [...new Set(list)].filter((a) => a.trim()));
  const chips = ignored.map((name) => h('li', { class: 'chip' }, h('span', {}, name),
    h('button', { type: 'button', class: 'chip-remove', 'aria-label': t('set.removeApp', { app: name }), onclick: () => setIgnored(ignored.filter((a) => a !== name)) }, '×')));
  const input = h('input', { type: 'text', id: 'set-ignored', list: 'running-apps', placeholder: t('set.appName'), 'aria-label': t('set.appName') });
  const add = () => input.value.trim() && setIgnored([...ignored, input.value.trim()]);
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') add();
  });
  return section(t('set.ignored'),
    h('p', { class: 'hint' }, t('set.ignoredHint')),
    sessionNote(view, 'x11SourcesOnly'),
    h('ul', { class: 'chips' }, chips),
    h('div', { class: 'set-row' }, input, h('button', { type: 'button', id: 'set-ignored-add', onclick: add }, t('set.addApp'))),
    h('datalist', { id: 'running-apps' }, env.apps.filter((a) => !ignored.includes(a)).map((a) => h('option', { value: a }))));
}

export function renderSettings(root, view) {
  const { t, settings, env } = view;
  const focusedId = document.activeElement && root.contains(document.activeElement) ? document.activeElement.id : null;
  const caps = env.caps;
  const languages = h('div', { class: 'lang', role: 'group', 'aria-label': t('set.language') },
    LANGUAGES.map((l) => h('button', { type: 'button', id: `lang-${l.id}`, lang: l.id, 'aria-pressed': String(settings.lang === l.id), onclick: () => view.setSetting('lang', l.id) }, l.name)));
  const limits = LIMITS.map((n) => [String(n), n ? t('set.limit.n', { n }) : t('set.limit.all')]);
  root.replaceChildren(
    h('h1', { class: 'view-title' }, t('settings')),
    caps.hotkey === false ? null : section(t('set.shortcuts'), shortcutRow(view, 'shortcut', view.hotkeys?.open), shortcutRow(view, 'nextShortcut', view.hotkeys?.next), desktopShortcutsRow(view)),
    section(t('set.general'),
      h('div', { class: 'set-row' }, h('span', { class: 'set-label' }, t('set.language')), languages),
      row(t('set.theme'), select('set-theme', settings.theme, THEMES.map((v) => [v, t(`set.theme.${v}`)]), (v) => view.setSetting('theme', v))),
      caps.position === false ? null : row(t('set.position'), select('set-position', settings.position, POSITIONS.map((v) => [v, t(`set.position.${v}`)]), (v) => view.setSetting('position', v))),
      caps.login === false ? null : toggle(view, 'startAtLogin'),
      toggle(view, 'hideOnBlur'),
      sessionNote(view, 'pasteIndicator')),
    section(t('set.recording'),
      ...TOGGLES.filter((k) => !['startAtLogin', 'hideOnBlur'].includes(k))
        .filter((k) => caps[CAPABILITY_OF[k]] !== false)
        .map((k) => toggle(view, k)),
      caps.ocr ? h('p', { class: 'hint' }, `${t('set.ocr')}: ${t(caps.ocrAr ? 'set.ocr.ar' : 'set.ocr.en')}`) : null),
    caps.ignore === false ? null : ignoredApps(view),
    section(t('set.history'),
      row(t('set.limit'), select('set-limit', String(settings.limit), limits, (v) => view.setSetting('limit', Number(v)))),
      h('div', { class: 'set-row' }, h('button', { type: 'button', id: 'set-clear', class: 'danger', onclick: () => view.confirmClear() }, t('set.clear')))),
    h('p', { class: 'version' }, `Quillmar ${env.version || ''}`,
      caps.quit ? h('button', { type: 'button', id: 'quit', onclick: () => post({ cmd: 'quit' }) }, t('menu.quit')) : null));
  if (focusedId) document.getElementById(focusedId)?.focus();
}
