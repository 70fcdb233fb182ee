// Instant search over the history: an inverted index (MiniSearch) built in the
// background, queried per keystroke, folded for case and diacritics.
import MiniSearch from 'minisearch';

// The part of a text that is indexed; words deeper inside very long clips are
// not found, which keeps indexing 50,000 clips within a few seconds.
export const INDEXED_CHARS = 10000;

const ARABIC_FOLDS = [
  [/\u0640/g, ''], // tatweel
  [/\u0649/g, '\u064A'], // alef maqsura -> yeh
  [/\u0629/g, '\u0647'], // teh marbuta -> heh
];

// Lower case without accents: "Élan" and "elan", "أهلاً" and "اهلا" meet.
export function normalize(text) {
  let s = text.normalize('NFKD').replace(/\p{M}/gu, '').toLowerCase();
  for (const [from, to] of ARABIC_FOLDS) s = s.replace(from, to);
  return s;
}

function searchableDoc(clip, kindWords) {
  return { id: clip.id, t: (clip.t || '').slice(0, INDEXED_CHARS), src: clip.src || '', kind: kindWords(clip.kind) };
}

export class SearchIndex {
  // kindWords(kind) gives the words under which a kind is found ("link رابط").
  constructor(kindWords) {
    this.kindWords = kindWords;
    this.index = new MiniSearch({
      fields: ['t', 'src', 'kind'],
      idField: 'id',
      processTerm: (term) => normalize(term) || null,
      searchOptions: { prefix: true, fuzzy: (term) => (term.length > 4 ? 0.2 : false), combineWith: 'AND' },
    });
    this.building = Promise.resolve();
  }

  // Indexes many clips without blocking the page for long.
  addAllInBackground(clips) {
    const docs = clips.map((c) => searchableDoc(c, this.kindWords));
    this.building = this.building.then(() => this.index.addAllAsync(docs, { chunkSize: 1000 }));
    return this.building;
  }

  add(clip) {
    if (!this.index.has(clip.id)) this.index.add(searchableDoc(clip, this.kindWords));
  }

  remove(id) {
    if (this.index.has(id)) this.index.discard(id);
  }

  clear() {
    this.index.removeAll();
  }

  // The ids of the clips that match every word of the query, or null for a
  // query without words (everything matches).
  matches(query) {
    if (!normalize(query).trim()) return null;
    return new Set(this.index.search(query).map((r) => r.id));
  }
}
