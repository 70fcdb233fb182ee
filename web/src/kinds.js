// Recognises what a clip holds, so that cards can show a badge, private
// card numbers can be hidden and search can find clips by their kind.

const CARD_SHAPE = /^\d(?:[ -]?\d){12,18}$/;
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

export function isCardNumber(text) {
  const t = text.trim();
  return CARD_SHAPE.test(t) && luhnValid(t.replace(/[ -]/g, ''));
}

// Digit runs that may be card numbers inside a longer text: 13 to 19 digits in
// groups split by single spaces or dashes, not glued to letters or other digits.
const DIGIT_RUN = /(?<![\p{L}\p{N}])\d+(?:[ -]\d+)*(?![\p{L}\p{N}])/gu;

// Whether any run of digit groups inside the text, or any stretch of whole
// groups within such a run, is a Luhn-valid number of 13 to 19 digits.
export function containsCardNumber(text) {
  for (const [run] of text.matchAll(DIGIT_RUN)) {
    const groups = run.split(/[ -]/);
    for (let first = 0; first < groups.length; first++) {
      let digits = '';
      for (let last = first; last < groups.length && digits.length < 19; last++) {
        digits += groups[last];
        if (digits.length >= 13 && digits.length <= 19 && luhnValid(digits)) return true;
      }
    }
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
