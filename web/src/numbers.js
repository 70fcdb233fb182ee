// Numbers in the page's language, written one way everywhere: grouped, and always with the
// Latin digits (in Arabic too), so that counts, sizes and times read alike; and which plural
// form of a counted word a number takes in that language.
const formats = new Map();

export const localeOf = (lang) => `${lang}-u-nu-latn`;

export function cached(key, make) {
  if (!formats.has(key)) formats.set(key, make());
  return formats.get(key);
}

export function number(n, lang) {
  return cached(`n:${lang}`, () => new Intl.NumberFormat(localeOf(lang))).format(n);
}

// "one", "two", "few", "many", "other" or "zero", as the language's rules say for n.
export function pluralOf(n, lang) {
  return cached(`p:${lang}`, () => new Intl.PluralRules(localeOf(lang))).select(n);
}
