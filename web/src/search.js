// Search over the history: a clip matches when every word of the query occurs
// (ignoring case, accents and Arabic marks) in its text, its source or its kind's
// name. The folded text of each clip is kept on it (the text itself when folding
// changes nothing, so most clips are not held twice) and is made on first use or
// ahead in slices. A query runs as a scan that stops at a time budget and goes on
// in the next task, so typing never waits for it, and a query that only grows
// (a word typed on) scans what the previous one found rather than everything.
import { KINDS } from './kinds.js';

// The part of a text that is searched: words deeper inside very long clips are
// not found, which keeps a scan of 50,000 clips within a few frames.
export const INDEXED_CHARS = 10000;

const ARABIC_FOLDS = [
  [/\u0640/g, ''], // tatweel
  [/\u0649/g, '\u064A'], // alef maqsura -> yeh
  [/\u0629/g, '\u0647'], // teh marbuta -> heh
];
const WORD = /[\p{L}\p{N}]+/gu;
const ASCII = /^[\x00-\x7f]*$/;

// Lower case without accents: "Élan" and "elan", "أهلاً" and "اهلا" meet.
export function normalize(text) {
  if (ASCII.test(text)) return text.toLowerCase();
  let s = text.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase();
  for (const [from, to] of ARABIC_FOLDS) s = s.replace(from, to);
  return s;
}

export function wordsOf(text) {
  return normalize(text).match(WORD) || [];
}

// The words of a query, each once, longest first (the rarest usually fails first).
export function queryWords(query) {
  return [...new Set(wordsOf(query))].sort((a, b) => b.length - a.length);
}

// Long texts carry a signature: one bit for each character and each pair of
// neighbouring characters (hashed into 1,024 bits). A word whose bits are not all
// in a text's signature cannot occur in it, so most long texts are passed over
// without reading them; short texts are read directly.
const SIGNED_FROM = 512;
const SIGNATURE_INTS = 32;

const pieceBit = (a, b) => (Math.imul(a, 0x9e3779b1) ^ Math.imul(b + 1, 0x85ebca6b)) >>> 22;

function signatureOf(text) {
  const signature = new Int32Array(SIGNATURE_INTS);
  let previous = -1;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    const alone = pieceBit(c, -1);
    signature[alone >> 5] |= 1 << (alone & 31);
    if (previous !== -1) {
      const pair = pieceBit(previous, c);
      signature[pair >> 5] |= 1 << (pair & 31);
    }
    previous = c;
  }
  return signature;
}

function holds(signature, word) {
  for (let i = 0; i < SIGNATURE_INTS; i++) if ((signature[i] & word[i]) !== word[i]) return false;
  return true;
}

const FOLDED = Symbol('folded');
const SIGNATURE = Symbol('signature');

function foldedText(clip) {
  let text = clip[FOLDED];
  if (text === undefined) {
    text = clip.t === undefined ? '' : normalize(clip.t.length > INDEXED_CHARS ? clip.t.slice(0, INDEXED_CHARS) : clip.t);
    clip[FOLDED] = text;
    if (text.length >= SIGNED_FROM) clip[SIGNATURE] = signatureOf(text);
  }
  return text;
}

export class Matcher {
  // kindWords(kind) gives the words under which a kind is found ("link رابط").
  constructor(kindWords) {
    this.kindWords = new Map(KINDS.map((kind) => [kind, normalize(kindWords(kind))]));
    this.sources = new Map();
  }

  source(src) {
    let s = this.sources.get(src);
    if (s === undefined) this.sources.set(src, (s = normalize(src)));
    return s;
  }

  // What is known about one query word ahead of testing clips against it: its
  // signature, the kinds named by it, and (filled in as met) the sources holding it.
  prepare(word) {
    const kinds = KINDS.filter((kind) => this.kindWords.get(kind).includes(word));
    return { word, signature: signatureOf(word), kinds: kinds.length ? new Set(kinds) : null, sources: new Map() };
  }

  hasSource(prepared, src) {
    let has = prepared.sources.get(src);
    if (has === undefined) prepared.sources.set(src, (has = this.source(src).includes(prepared.word)));
    return has;
  }

  // Whether the clip holds every prepared word.
  test(clip, prepared) {
    if (!prepared.length) return true;
    const text = foldedText(clip);
    const signature = clip[SIGNATURE];
    for (const p of prepared) {
      const inText = signature === undefined ? text.includes(p.word) : holds(signature, p.signature) && text.includes(p.word);
      if (!inText && !this.hasSource(p, clip.src) && !(p.kinds && p.kinds.has(clip.kind))) return false;
    }
    return true;
  }

  // Folds the texts of many clips and tells their kinds ahead of the first
  // search or filter, a slice at a time.
  warm(clips, { budgetMs = 6, later = (fn) => setTimeout(fn) } = {}) {
    let i = 0;
    return new Promise((done) => {
      const step = () => {
        const until = performance.now() + budgetMs;
        while (i < clips.length && performance.now() < until) {
          for (const end = Math.min(i + 100, clips.length); i < end; i++) {
            foldedText(clips[i]);
            void clips[i].kind;
          }
        }
        if (i < clips.length) later(step);
        else done();
      };
      step();
    });
  }
}

// Whether everything `wider` finds is found by `narrower` too: every word of the
// wider query lies inside a word of the narrower one ("qu" → "quill", "quill" →
// "quill report").
function narrows(narrower, wider) {
  return wider.every((w) => narrower.some((n) => n.includes(w)));
}

// One query over a list of clips, run a slice at a time: step() scans until the
// time budget is spent and returns whether the whole list has been seen. Given
// the scan of a query that this one narrows, over the same list with the same
// filter, only what that one found (and what it had not reached) is scanned.
const ANY = () => true;
// Clips tested between two looks at the clock: small, so that a slice keeps to
// its budget even over clips seen for the first time (folded on the way).
const SCAN_BLOCK = 64;

export class Scan {
  constructor(matcher, clips, { words, filter = ANY, previous = null }) {
    this.matcher = matcher;
    this.source = clips;
    this.words = words;
    this.filter = filter;
    this.prepared = words.map((w) => matcher.prepare(w));
    const narrowing = previous && previous.source === clips && previous.filter === filter && narrows(words, previous.words);
    this.clips = narrowing ? previous.found.concat(previous.clips.slice(previous.at)) : clips;
    this.found = [];
    this.at = 0;
  }

  get done() {
    return this.at >= this.clips.length;
  }

  // Scans until the budget is spent or `enough` clips have been found (all of
  // them, in the list's order, are in `found`, which only ever grows).
  step(budgetMs, enough = Infinity) {
    const until = performance.now() + budgetMs;
    const { clips, prepared, filter, matcher, found } = this;
    while (this.at < clips.length) {
      const end = Math.min(this.at + SCAN_BLOCK, clips.length);
      for (let i = this.at; i < end; i++) {
        const clip = clips[i];
        if (filter(clip) && matcher.test(clip, prepared)) found.push(clip);
      }
      this.at = end;
      if (performance.now() >= until || found.length >= enough) break;
    }
    return this.done;
  }
}
