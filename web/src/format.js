// Sizes, times and day groups in the page's language, with its numbers (numbers.js).
import { translator } from './i18n.js';
import { cached, localeOf as locale, number } from './numbers.js';

export { number };

// "3 min ago" in the page's language; times in the future read as now.
export function relativeTime(at, now, lang) {
  const seconds = Math.round((now - at) / 1000);
  if (seconds < 45) return translator(lang)('time.now');
  const format = cached(`r:${lang}`, () => new Intl.RelativeTimeFormat(locale(lang), { numeric: 'auto', style: 'short' }));
  const steps = [
    [60, 'minute'],
    [3600, 'hour'],
    [86400, 'day'],
    [604800, 'week'],
    [2629800, 'month'],
    [31557600, 'year'],
  ];
  let unit = steps[0];
  for (const step of steps) if (seconds >= step[0]) unit = step;
  return format.format(-Math.floor(seconds / unit[0]), unit[1]);
}

// Makes the formats rows use, ahead of the first rows: the first one the page
// makes loads the engine's locale data, which takes tens of milliseconds.
export function prepareFormats(lang) {
  relativeTime(0, 60000000, lang);
  number(1, lang);
}

export function dateTime(at, lang) {
  return cached(`d:${lang}`, () => new Intl.DateTimeFormat(locale(lang), { dateStyle: 'medium', timeStyle: 'short' })).format(at);
}

// Which of the list's day groups a time falls in, "today", "yesterday" or
// "earlier", as a function: midnight is found once for a whole list.
export function dayGrouper(now) {
  const midnight = new Date(now);
  midnight.setHours(0, 0, 0, 0);
  const today = midnight.getTime();
  const yesterday = today - 86400000;
  return (at) => (at >= today ? 'today' : at >= yesterday ? 'yesterday' : 'earlier');
}

// "1,600 × 900": width first, always read left to right.
export function pixelSize(img, lang) {
  return `${number(img.w, lang)} × ${number(img.h, lang)}`;
}
