// Marks where the words of a query occur in a text, under the same folding as
// the search (case, accents, Arabic marks), returning nodes ready to append.
import { normalize } from './search.js';

const NON_ASCII = /[^\x00-\x7f]/g;

// Marking folds a text one character at a time, and folding one character costs a
// normalization and several replacements: the fold of each character met is kept,
// so that Arabic text (every letter outside ASCII) is marked as fast as Latin.
const folds = new Map();
const FOLDS_KEPT = 4096;

function foldOf(character) {
  let folded = folds.get(character);
  if (folded === undefined) {
    if (folds.size >= FOLDS_KEPT) folds.clear();
    folds.set(character, (folded = normalize(character)));
  }
  return folded;
}

// Ranges [start, end) of the original text that match any of the words.
export function matchRanges(text, words) {
  if (!words.length) return [];
  let foldedText = '';
  const origin = []; // index in the folded text -> index in the original
  for (let i = 0; i < text.length; ) {
    const cp = text.codePointAt(i);
    // A run of ASCII folds to its lower case alone: one call for the whole run.
    if (cp < 0x80) {
      NON_ASCII.lastIndex = i;
      const end = NON_ASCII.test(text) ? NON_ASCII.lastIndex - 1 : text.length;
      foldedText += text.slice(i, end).toLowerCase();
      for (; i < end; i++) origin.push(i);
      continue;
    }
    const width = cp > 0xffff ? 2 : 1;
    const piece = foldOf(text.slice(i, i + width));
    for (let k = 0; k < piece.length; k++) origin.push(i);
    foldedText += piece;
    i += width;
  }
  origin.push(text.length);
  const ranges = [];
  for (const word of words) {
    for (let at = foldedText.indexOf(word); at !== -1; at = foldedText.indexOf(word, at + word.length)) {
      const end = at + word.length;
      ranges.push([origin[at], end < origin.length - 1 ? origin[end] : text.length]);
    }
  }
  ranges.sort((a, b) => a[0] - b[0]);
  const merged = [];
  for (const r of ranges) {
    const last = merged[merged.length - 1];
    if (last && r[0] <= last[1]) last[1] = Math.max(last[1], r[1]);
    else merged.push([...r]);
  }
  return merged;
}

export function highlighted(text, words) {
  const out = [];
  let pos = 0;
  for (const [start, end] of matchRanges(text, words)) {
    if (start > pos) out.push(text.slice(pos, start));
    const mark = document.createElement('mark');
    mark.textContent = text.slice(start, end);
    out.push(mark);
    pos = end;
  }
  if (pos < text.length) out.push(text.slice(pos));
  return out;
}
