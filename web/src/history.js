// The clip history: newest first, one card per distinct text, pinned clips
// kept beyond the size limit, private clips never written to the state document.
import { inChunks } from './chunks.js';
import { classify, containsCardNumber, isCardNumber } from './kinds.js';

export const DEFAULT_LIMIT = 10000;

// Milliseconds since 1970 that a Date can hold.
const isTime = (at) => Number.isFinite(at) && Math.abs(at) <= 8.64e15;
const isPlainFileName = (f) => typeof f === 'string' && f !== '' && f !== '.' && f !== '..' && !f.includes('/');

// A clip's kind is recognised when first asked for: opening a history of 50,000
// clips then only looks at the ones that are shown, searched or filtered.
class Clip {
  get kind() {
    if (this._kind === undefined) this._kind = classify(this);
    return this._kind;
  }
}

// A clip from a message or a stored document, or null when it holds nothing usable.
export function clipFrom(raw) {
  if (!raw || typeof raw !== 'object') return null;
  const clip = new Clip();
  clip.src = typeof raw.src === 'string' ? raw.src : '';
  clip.at = isTime(raw.at) ? raw.at : Date.now();
  if (typeof raw.t === 'string' && raw.t.trim() !== '') {
    clip.t = raw.t;
  } else if (raw.img && typeof raw.img === 'object' && isPlainFileName(raw.img.f)) {
    clip.img = { f: raw.img.f, w: Number(raw.img.w) || 0, h: Number(raw.img.h) || 0 };
    if (raw.shot === true) clip.shot = true;
  } else {
    return null;
  }
  clip.priv = raw.priv === true || (clip.t !== undefined && isCardNumber(clip.t.slice(0, 4000)));
  clip.pin = raw.pin === true;
  return clip;
}

// What a clip looks like on disk and in boards: no derived fields.
export function storedClip(clip) {
  const out = { id: clip.id, src: clip.src, at: clip.at };
  if (clip.t !== undefined) out.t = clip.t;
  if (clip.img) out.img = { ...clip.img };
  if (clip.shot) out.shot = true;
  if (clip.pin) out.pin = true;
  return out;
}

// Each clip's stored JSON, kept on it until it changes, for saves to join: the
// whole JSON, or, where JSON writes the text as it is, only what comes before the
// text (it ends in the text's opening quote), the clip's own string following it.
// A save of 50,000 clips then joins strings instead of serialising every clip
// again, without holding every text a second time.
const STORED = Symbol('stored');

// What JSON.stringify escapes: quotes, backslashes, control characters and lone
// halves of surrogate pairs (any half is sent the long way).
const NEEDS_ESCAPES = /["\\\u0000-\u001f\ud800-\udfff]/;

function storedJson(clip) {
  let json = clip[STORED];
  if (json === undefined) {
    const { t, ...rest } = storedClip(clip);
    const head = JSON.stringify(rest);
    if (t === undefined) json = head;
    else if (NEEDS_ESCAPES.test(t)) json = `${head.slice(0, -1)},"t":${JSON.stringify(t)}}`;
    else json = `${head.slice(0, -1)},"t":"`;
    clip[STORED] = json;
  }
  return json;
}

export class History {
  constructor(limit = DEFAULT_LIMIT) {
    this.limit = limit;
    this.clips = []; // newest first
    this.byId = new Map();
    this.byText = new Map();
    this.nextId = 1;
  }

  get size() {
    return this.clips.length;
  }

  get(id) {
    return this.byId.get(id);
  }

  // Adds a new copy. A text copied again moves its earlier clip to the top.
  // Returns { clip, moved, dropped } where dropped are clips pushed out by the limit.
  // A new text holding a card number anywhere is private too (stored histories
  // are taken as they were saved).
  add(raw) {
    const clip = clipFrom(raw);
    if (!clip) return null;
    if (!clip.priv && clip.t !== undefined && containsCardNumber(clip.t)) clip.priv = true;
    const earlier = clip.t !== undefined ? this.byText.get(clip.t) : undefined;
    if (earlier) {
      this.clips.splice(this.clips.indexOf(earlier), 1);
      this.update(earlier, { at: clip.at, src: clip.src || earlier.src, priv: earlier.priv || clip.priv });
      this.clips.unshift(earlier);
      return { clip: earlier, moved: true, dropped: [] };
    }
    this.insert(clip, 'front');
    return { clip, moved: false, dropped: this.trim() };
  }

  insert(clip, where) {
    if (!Number.isInteger(clip.id) || clip.id < 1 || this.byId.has(clip.id)) clip.id = this.nextId;
    this.nextId = Math.max(this.nextId, clip.id + 1);
    this.byId.set(clip.id, clip);
    if (clip.t !== undefined) this.byText.set(clip.t, clip);
    if (where === 'front') this.clips.unshift(clip);
    else this.clips.push(clip);
  }

  // Changes a clip's fields ("pin", "priv", ...); returns the clips the limit then drops.
  update(clip, changes) {
    Object.assign(clip, changes);
    clip[STORED] = undefined;
    return this.trim();
  }

  // Removes a clip; returns it with its place, for putting it back (undo).
  remove(id) {
    const clip = this.byId.get(id);
    if (!clip) return null;
    const place = this.clips.indexOf(clip);
    this.clips.splice(place, 1);
    this.forgetIndexes(clip);
    return { clip, place };
  }

  // Puts a removed clip back where it was, unless the same text came back meanwhile.
  putBack({ clip, place }) {
    if (this.byId.has(clip.id) || (clip.t !== undefined && this.byText.has(clip.t))) return false;
    this.byId.set(clip.id, clip);
    if (clip.t !== undefined) this.byText.set(clip.t, clip);
    this.clips.splice(Math.min(place, this.clips.length), 0, clip);
    return true;
  }

  forgetIndexes(clip) {
    this.byId.delete(clip.id);
    if (clip.t !== undefined && this.byText.get(clip.t) === clip) this.byText.delete(clip.t);
  }

  // Drops the oldest unpinned clips beyond the limit; returns them.
  trim() {
    let excess = this.beyond(this.limit);
    if (!excess) return [];
    const dropped = [];
    for (let i = this.clips.length - 1; i >= 0 && excess > 0; i--) {
      const clip = this.clips[i];
      if (clip.pin) continue;
      dropped.push(clip);
      excess--;
    }
    const gone = new Set(dropped);
    this.clips = this.clips.filter((c) => !gone.has(c));
    dropped.forEach((c) => this.forgetIndexes(c));
    return dropped;
  }

  setLimit(limit) {
    this.limit = limit;
    return this.trim();
  }

  unpinned() {
    return this.clips.reduce((n, c) => n + (c.pin ? 0 : 1), 0);
  }

  // How many clips a limit would drop.
  beyond(limit) {
    return limit > 0 ? Math.max(0, this.unpinned() - limit) : 0;
  }

  // Removes every unpinned clip; returns them.
  clearUnpinned() {
    const dropped = this.clips.filter((c) => !c.pin);
    this.clips = this.clips.filter((c) => c.pin);
    dropped.forEach((c) => this.forgetIndexes(c));
    return dropped;
  }

  // Pinned clips first, each group newest first.
  ordered() {
    const pinned = this.clips.filter((c) => c.pin);
    return pinned.length ? pinned.concat(this.clips.filter((c) => !c.pin)) : this.clips;
  }

  imageFiles() {
    return this.clips.filter((c) => c.img).map((c) => c.img.f);
  }

  // The clips as stored, as a JSON array text: private ones are left out on purpose.
  storedText() {
    const parts = [];
    for (const clip of this.clips) {
      if (clip.priv) continue;
      parts.push(parts.length ? ',' : '[');
      const json = storedJson(clip);
      if (json.endsWith('"')) parts.push(json, clip.t, '"}');
      else parts.push(json);
    }
    return parts.length ? `${parts.join('')}]` : '[]';
  }

  // Serialises the clips ahead of the first save, in the background.
  prepareSaves(later) {
    return inChunks(this.clips, 1000, storedJson, later);
  }

  // Restores from stored clips (newest first). Unusable entries are skipped.
  restore(stored, nextId) {
    this.restoreSome(Array.isArray(stored) ? stored : []);
    return this.restored(nextId);
  }

  // Adds the next stored clips of a history being restored a piece at a time.
  restoreSome(stored) {
    for (const raw of stored) {
      const clip = clipFrom(raw);
      if (!clip || clip.priv || (clip.t !== undefined && this.byText.has(clip.t))) continue;
      clip.id = raw.id;
      this.insert(clip, 'back');
    }
  }

  // Ends a restore; returns the clips the limit drops.
  restored(nextId) {
    if (Number.isInteger(nextId) && nextId > this.nextId) this.nextId = nextId;
    return this.trim();
  }
}
