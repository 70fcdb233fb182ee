// The status menu's description: the recent clips, the queue, the recording
// state and the menu's texts in the page's language.
import { translator } from './i18n.js';

export const MENU_ITEMS = 10;
const TITLE_CHARS = 48;
const MENU_TEXTS = ['recent', 'empty', 'queue', 'stopQueue', 'open', 'pause', 'resume', 'clear', 'settings', 'quit'];

// One line that stands for a clip in the menu; private text shows only its last digits.
export function menuTitle(clip, t) {
  if (clip.img) return t(clip.shot ? 'menu.shot' : 'menu.image', { w: clip.img.w, h: clip.img.h });
  if (clip.priv) return t('menu.private', { last: clip.t.replace(/\D/g, '').slice(-4) });
  const line = clip.t.slice(0, TITLE_CHARS * 4).replace(/\s+/g, ' ').trim();
  const chars = [...line];
  return chars.length > TITLE_CHARS ? chars.slice(0, TITLE_CHARS - 1).join('') + '…' : line;
}

export function menuDescription({ recent, queue, record, lang }) {
  const t = translator(lang);
  const menu = {
    cmd: 'menu',
    items: recent.slice(0, MENU_ITEMS).map((clip) => ({ title: menuTitle(clip, t), id: clip.id })),
    rec: record,
    L: Object.fromEntries(MENU_TEXTS.map((key) => [key, t(`menu.${key}`)])),
  };
  if (queue) menu.queue = queue;
  return menu;
}
