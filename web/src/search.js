// Instant search over the history: an inverted index from folded words to clip
// ids, built in the background. A query matches the clips that hold, for every
// word typed, a word beginning with it (in the text, the source or the kind's name).
//
// Written for this page rather than taken from a search library: the libraries
// tried score every match, which cost 100-600 ms per keystroke at 50,000 clips,
// while the page only needs the set of matching ids.
import { inChunks } from './chunks.js';

// The part of a text that is indexed; words deeper inside very long clips are
// not found, which keeps indexing 50,000 clips within a few seconds.
export const INDEXED_CHARS = 10000;
const CHUNK = 500;

const ARABIC_FOLDS = [
  [/\u0640/g, ''], // tatweel
  [/\u0649/g, '\u064A'], // alef maqsura -> yeh
  [/\u0629/g, '\u0647'], // teh marbuta -> heh
];
const WORD = /[\p{L}\p{N}]+/gu;

// Lower case without accents: "Élan" and "elan", "أهلاً" and "اهلا" meet.
export function normalize(text) {
  let s = text.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase();
  for (const [from, to] of ARABIC_FOLDS) s = s.replace(from, to);
  return s;
}

export function wordsOf(text) {
  return normalize(text).match(WORD) || [];
}

// First index in the sorted array at which a word >= key would stand.
function lowerBound(sorted, key) {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sorted[mid] < key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export class SearchIndex {
  // kindWords(kind) gives the words under which a kind is found ("link رابط").
  constructor(kindWords) {
    this.kindWords = kindWords;
    this.postings = new Map(); // word -> ids of the clips that hold it
    this.sorted = []; // every word, for prefix look-ups
    this.unsorted = false;
    this.live = new Set(); // removed clips leave their postings behind and drop out here
    this.building = Promise.resolve();
  }

  add(clip) {
    if (this.live.has(clip.id)) return;
    this.live.add(clip.id);
    const text = `${(clip.t || '').slice(0, INDEXED_CHARS)} ${clip.src || ''} ${this.kindWords(clip.kind)}`;
    for (const word of new Set(wordsOf(text))) {
      const ids = this.postings.get(word);
      if (ids) ids.push(clip.id);
      else {
        this.postings.set(word, [clip.id]);
        this.sorted.push(word);
        this.unsorted = true;
      }
    }
  }

  // Indexes many clips in chunks, yielding to the page between them.
  addAllInBackground(clips) {
    this.building = this.building.then(() => inChunks(clips, CHUNK, (clip) => this.add(clip)));
    return this.building;
  }

  remove(id) {
    this.live.delete(id);
  }

  // Ids of the live clips holding a word that begins with prefix.
  withPrefix(prefix) {
    if (this.unsorted) {
      this.sorted.sort();
      this.unsorted = false;
    }
    const found = new Set();
    for (let i = lowerBound(this.sorted, prefix); i < this.sorted.length && this.sorted[i].startsWith(prefix); i++) {
      for (const id of this.postings.get(this.sorted[i])) found.add(id);
    }
    return found;
  }

  // The ids of the clips that match every word of the query, or null for a
  // query without words (everything matches).
  matches(query) {
    const words = [...new Set(wordsOf(query))];
    if (!words.length) return null;
    const sets = words.map((w) => this.withPrefix(w)).sort((a, b) => a.size - b.size);
    const result = new Set();
    for (const id of sets[0]) {
      if (this.live.has(id) && sets.every((s) => s.has(id))) result.add(id);
    }
    return result;
  }
}
