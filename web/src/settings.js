// The settings record: sent whole to the native side on every change and kept
// in the state document. Keys the native side does not read ("limit") ride along.
import { DEFAULT_LIMIT } from './history.js';
import { languageFor } from './i18n.js';
import { DESKTOP_SHORTCUTS } from './settings-desktop.js';

export const LIMITS = [100, 1000, 10000, 50000, 0];
export const THEMES = ['system', 'light', 'dark'];
export const POSITIONS = ['center', 'menubar'];
export const TOGGLES = ['startAtLogin', 'hideOnBlur', 'record', 'recordImages', 'shots', 'skipPasswords'];

export function defaultSettings(init) {
  const shortcuts = Array.isArray(init.shortcuts) ? init.shortcuts : [];
  return {
    ignored: [],
    shortcut: shortcuts[0]?.id ?? '',
    nextShortcut: shortcuts.find((s) => s.next)?.id ?? '',
    startAtLogin: false,
    shots: false,
    theme: 'system',
    hideOnBlur: true,
    position: 'center',
    record: true,
    recordImages: true,
    skipPasswords: true,
    lang: languageFor(init.locale),
    limit: DEFAULT_LIMIT,
    desktopShortcuts: 'ask', // not yet offered: nothing is written to the desktop's settings
  };
}

const isStringArray = (v) => Array.isArray(v) && v.every((x) => typeof x === 'string');

// Stored settings over the defaults, each kept only when it has the right type.
export function mergeSettings(defaults, stored) {
  const out = { ...defaults };
  if (!stored || typeof stored !== 'object') return out;
  for (const [key, value] of Object.entries(defaults)) {
    const s = stored[key];
    if (key === 'ignored' ? isStringArray(s) : typeof s === typeof value) out[key] = s;
  }
  if (!THEMES.includes(out.theme)) out.theme = defaults.theme;
  if (!POSITIONS.includes(out.position)) out.position = defaults.position;
  if (!LIMITS.includes(out.limit)) out.limit = defaults.limit;
  if (!DESKTOP_SHORTCUTS.includes(out.desktopShortcuts)) out.desktopShortcuts = defaults.desktopShortcuts;
  return out;
}

export function settingsCommand(settings) {
  return { cmd: 'settings', ...settings, ignored: [...settings.ignored] };
}

// The shortcut table of "init" or "shortcuts" ({id, label, next} rows); rows without an id are left out.
export function shortcutRows(rows) {
  return Array.isArray(rows) ? rows.filter((s) => s && typeof s.id === 'string') : [];
}
