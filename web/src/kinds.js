// Recognises what a clip holds, so that cards can show a badge, private
// card numbers can be hidden and search can find clips by their kind.

const LINK = /^(?:https?:\/\/|www\.)[^\s]+$/i;
const EMAIL = /^(?:mailto:)?[^\s@]+@[^\s@]+\.[^\s@]+$/i;
const COLOR = /^(?:#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})|(?:rgb|hsl)a?\(\s*[\d.%\s,/]+\))$/i;
const PHONE = /^\+?[\d\s().-]+$/;
const CODE_LINE = /(?:[{};]\s*$|^\s*(?:import|export|function|class|def|const|let|var|return|if|for|while|#include|package|public|private)\b|=>|\)\s*\{)/m;
const STRONG_CHAR = /[A-Za-z\u00C0-\u024F\u0370-\u03FF\u0400-\u04FF\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFC]/u;
const RTL_CHAR = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFC]/u;

// Long texts are classified by their head: kinds are recognised by shape,
// and the shapes above are all short.
const HEAD = 4000;

export function luhnValid(digits) {
  let sum = 0;
  for (let i = 0; i < digits.length; i++) {
    let d = digits.charCodeAt(digits.length - 1 - i) - 48;
    if (i % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return digits.length > 0 && sum % 10 === 0;
}

// Card brands by issuer prefix (the published IIN ranges, "lo-hi" over as many
// leading digits as "lo" has) and the number lengths each brand issues.
const BRANDS = [
  ['Visa', '4', [13, 16, 19]],
  ['Mastercard', '51-55 2221-2720', [16]],
  ['American Express', '34 37', [15]],
  ['Discover', '6011 644-649 65 622126-622925', [16, 17, 18, 19]],
  ['Diners Club', '300-305 3095 36 38-39', [14, 16, 17, 18, 19]],
  ['JCB', '3528-3589', [16, 17, 18, 19]],
  ['UnionPay', '62', [16, 17, 18, 19]],
  ['Maestro', '5018 5020 5038 5893 6304 6759 6761-6763', [12, 13, 14, 15, 16, 17, 18, 19]],
  ['Mir', '2200-2204', [16, 17, 18, 19]],
].map(([name, ranges, lengths]) => ({
  name,
  lengths,
  ranges: ranges.split(' ').map((r) => {
    const [lo, hi = lo] = r.split('-');
    return { digits: lo.length, lo: Number(lo), hi: Number(hi) };
  }),
}));

// The brand whose prefix and lengths the digits have, or null.
export function cardBrand(digits) {
  const brand = BRANDS.find((b) => b.lengths.includes(digits.length)
    && b.ranges.some((r) => { const p = Number(digits.slice(0, r.digits)); return p >= r.lo && p <= r.hi; }));
  return brand ? brand.name : null;
}

// Card numbers are written bare or in groups of four (the last one shorter), or
// 4-6-5 and 4-6-4 as American Express and Diners Club print them.
function cardGrouping(groups) {
  if (groups.length === 1) return true;
  const sizes = groups.map((g) => g.length).join('-');
  return sizes === '4-6-5' || sizes === '4-6-4' || /^(?:4-)+[1-4]$/.test(sizes);
}

function isCard(groups) {
  const digits = groups.join('');
  return cardGrouping(groups) && cardBrand(digits) !== null && luhnValid(digits);
}

// A whole text that is one card number, bare or grouped with one kind of separator.
const GROUPED = /^\d+(?:([ -])\d+(?:\1\d+)*)?$/;

export function isCardNumber(text) {
  const t = text.trim();
  return t.length <= 23 && GROUPED.test(t) && isCard(t.split(/[ -]/));
}

// Inside a longer text a card number stands on its own: one word of digits (bare,
// or grouped by dashes), or words of digits each a single space apart, with at most
// an opening bracket or quote before and closing punctuation after. Digits glued to
// letters or to other digits (URL paths, phone numbers after "+", decimals, dates,
// times) are no card; neither is a digit group that runs on into more digit groups.
const WORD = /\S+/g;
const DIGIT_WORD = /^([(["'\u00ab\u201c\u2018{<]*)(\d+(?:-\d+)*)([)\]"'\u00bb\u201d\u2019}>.,;:!?]*)$/;
const SPACE = /^[ \u00a0\u2009\u202f]$/;
const MAX_GROUPS = 5;

// Whether a card number stands among the words of `text`.
function cardAmongWords(text) {
  let run = []; // digit groups of consecutive words, one space apart
  let end = -1; // where the run's last word ends
  const endRun = () => {
    const found = run.length > 0 && run.length <= MAX_GROUPS && isCard(run);
    run = [];
    return found;
  };
  for (const m of text.matchAll(WORD)) {
    const word = DIGIT_WORD.exec(m[0]);
    if (!word) {
      if (endRun()) return true;
      continue;
    }
    const [, before, digits, after] = word;
    const joined = run.length && !before && end === m.index - 1 && SPACE.test(text[end]);
    if (!joined && endRun()) return true;
    if (digits.includes('-')) {
      // A dash-grouped number is a word of its own, never part of a spaced run.
      if (run.length && endRun()) return true;
      if (isCard(digits.split('-'))) return true;
      continue;
    }
    run.push(digits);
    end = m.index + m[0].length;
    if (after && endRun()) return true;
  }
  return endRun();
}

// A card number holds 12 digits or more with only dashes or single spaces between them: a
// text is looked through only at the words around such stretches, so that a long text is
// passed over by the engine's own scan instead of taken apart word by word (tens of
// milliseconds for the 30,000 words of 200,000 characters).
const DIGIT_STRETCH = /\d[\d \u00a0\u2009\u202f-]{10,}\d/g;
const BEFORE = /[(["'\u00ab\u201c\u2018{<]/;
const AFTER = /[)\]"'\u00bb\u201d\u2019}>.,;:!?]/;
const WHITE = /\s/;

// The characters from `from` to `to` widened to the words they fall in, as far as those can
// be words of digits: one character more where a word shows it is none, so that it is still
// seen as none.
function wordsAround(text, from, to) {
  while (from > 0 && BEFORE.test(text[from - 1])) from--;
  if (from > 0 && !WHITE.test(text[from - 1])) from--;
  while (to < text.length && AFTER.test(text[to])) to++;
  if (to < text.length && !WHITE.test(text[to])) to++;
  return text.slice(from, to);
}

export function containsCardNumber(text) {
  for (const m of text.matchAll(DIGIT_STRETCH)) {
    if (cardAmongWords(wordsAround(text, m.index, m.index + m[0].length))) return true;
  }
  return false;
}

function isPhone(t) {
  if (!PHONE.test(t)) return false;
  const digits = t.replace(/\D/g, '').length;
  return digits >= 7 && digits <= 15 && /\d/.test(t[t.length - 1]);
}

function isCode(t) {
  const lines = t.split('\n', 40);
  const codeLines = lines.filter((l) => CODE_LINE.test(l)).length;
  return lines.length >= 2 ? codeLines * 3 >= lines.length : codeLines > 0 && /[;{}]|=>/.test(t);
}

export function isRightToLeft(text) {
  const first = STRONG_CHAR.exec(text.slice(0, HEAD));
  return !!first && RTL_CHAR.test(first[0]);
}

// Every kind a clip can have.
export const KINDS = ['shot', 'image', 'card', 'link', 'email', 'color', 'phone', 'code', 'rtl', 'text'];

// Kinds, most specific first; "text" is what is left.
export function classify(clip) {
  if (clip.img) return clip.shot ? 'shot' : 'image';
  const t = (clip.t || '').slice(0, HEAD).trim();
  if (isCardNumber(t)) return 'card';
  if (LINK.test(t)) return 'link';
  if (EMAIL.test(t)) return 'email';
  if (COLOR.test(t)) return 'color';
  if (isPhone(t)) return 'phone';
  if (isCode(t)) return 'code';
  if (isRightToLeft(t)) return 'rtl';
  return 'text';
}
