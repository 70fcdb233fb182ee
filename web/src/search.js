// Search over the history: a clip matches when every word of the query occurs
// (ignoring case, accents and Arabic marks) in its text, its source or its kind's
// name. The folded text of each clip is kept beside it (the text itself when
// folding changes nothing, so most clips are not held twice) and is made on
// first use or ahead in slices; a query runs as a scan that stops at a time
// budget and goes on in the next frame, so typing never waits for it.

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

const folded = new WeakMap();

function foldedText(clip) {
  let text = folded.get(clip);
  if (text === undefined) {
    text = clip.t === undefined ? '' : normalize(clip.t.length > INDEXED_CHARS ? clip.t.slice(0, INDEXED_CHARS) : clip.t);
    folded.set(clip, text);
  }
  return text;
}

// Forgets a clip's folded text (after its text changed).
export function forgetFolded(clip) {
  folded.delete(clip);
}

export class Matcher {
  // kindWords(kind) gives the words under which a kind is found ("link رابط").
  constructor(kindWords) {
    this.kindWords = new Map();
    this.wordsOfKind = (kind) => {
      if (!this.kindWords.has(kind)) this.kindWords.set(kind, normalize(kindWords(kind)));
      return this.kindWords.get(kind);
    };
    this.sources = new Map();
  }

  source(src) {
    let s = this.sources.get(src);
    if (s === undefined) this.sources.set(src, (s = normalize(src)));
    return s;
  }

  // Whether the clip holds every word (and passes the filter).
  test(clip, words) {
    if (!words.length) return true;
    const text = foldedText(clip);
    for (const word of words) {
      if (!text.includes(word) && !this.source(clip.src).includes(word) && !this.wordsOfKind(clip.kind).includes(word)) return false;
    }
    return true;
  }

  // Folds the texts of many clips ahead of the first search, a slice at a time.
  warm(clips, { budgetMs = 6, later = (fn) => setTimeout(fn) } = {}) {
    let i = 0;
    return new Promise((done) => {
      const step = () => {
        const until = performance.now() + budgetMs;
        while (i < clips.length && performance.now() < until) {
          for (const end = Math.min(i + 200, clips.length); i < end; i++) foldedText(clips[i]);
        }
        if (i < clips.length) later(step);
        else done();
      };
      step();
    });
  }
}

// One query over a list of clips, run a slice at a time: step() scans until the
// time budget is spent and returns whether the whole list has been seen.
export class Scan {
  constructor(matcher, clips, { words, filter = () => true }) {
    this.matcher = matcher;
    this.clips = clips;
    this.words = words;
    this.filter = filter;
    this.found = [];
    this.at = 0;
  }

  get done() {
    return this.at >= this.clips.length;
  }

  step(budgetMs) {
    const until = performance.now() + budgetMs;
    const { clips, words, filter, matcher, found } = this;
    while (this.at < clips.length) {
      const end = Math.min(this.at + 250, clips.length);
      for (let i = this.at; i < end; i++) {
        const clip = clips[i];
        if (filter(clip) && matcher.test(clip, words)) found.push(clip);
      }
      this.at = end;
      if (performance.now() >= until) break;
    }
    return this.done;
  }
}
