// The state document kept by the native side: history, boards and settings in
// one JSON object, restored from "init" (the backup when the state is empty or unusable).

import { storedClip } from './history.js';

export const STATE_VERSION = 1;
const PIECE_CHARS = 256 * 1024;

function parseObject(text) {
  if (typeof text !== 'string' || text.trim() === '') return null;
  try {
    const doc = JSON.parse(text);
    return doc && typeof doc === 'object' && !Array.isArray(doc) ? doc : null;
  } catch {
    return null;
  }
}

// The document to restore from an "init" message, or an empty one.
export function documentFromInit(init) {
  return parseObject(init.state) || parseObject(init.backup) || {};
}

// The state document as it stands now, in pieces of about PIECE_CHARS: a large
// history is then written out a piece at a time, between the page's other work,
// and no serialised copy of the clips is kept between saves.
export function statePieces({ history, boards, settings }) {
  const head = JSON.stringify({ v: STATE_VERSION, nextId: history.nextId, boards: boards.toStored(), settings });
  const clips = history.storedClips();
  let next = 0;
  return (function* pieces() {
    yield `${head.slice(0, -1)},"clips":[`;
    while (next < clips.length) {
      let piece = '';
      for (; next < clips.length && piece.length < PIECE_CHARS; next++) piece += (next ? ',' : '') + JSON.stringify(storedClip(clips[next]));
      yield piece;
    }
    yield ']}';
  })();
}

export function stateText(app) {
  return [...statePieces(app)].join('');
}

// Debounced saving: many changes in a row become one save, put off while the
// user is busy (typing), then written a piece per task so that a large document
// never stalls a keystroke; flush() writes what is due at once, whole.
// pieces(): an iterator over the document's text as it stands; write(text) delivers it.
export class Saver {
  constructor(pieces, write, { delay = 800, busy = () => false, timers = globalThis } = {}) {
    this.pieces = pieces;
    this.write = write;
    this.delay = delay;
    this.busy = busy;
    this.timers = timers;
    this.timer = null;
    this.writing = null; // the save being written, piece by piece
  }

  get pending() {
    return this.timer !== null || this.writing !== null;
  }

  schedule() {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = this.timers.setTimeout(() => (this.busy() ? this.schedule() : this.start()), this.delay);
  }

  start() {
    this.timer = null;
    const save = { pieces: this.pieces(), parts: [] };
    this.writing = save;
    const step = () => {
      if (this.writing !== save) return; // flushed meanwhile
      const next = save.pieces.next();
      if (!next.done) {
        save.parts.push(next.value);
        this.timers.setTimeout(step, 0);
        return;
      }
      this.writing = null;
      this.write(save.parts.join(''));
    };
    step();
  }

  flush() {
    if (!this.pending) return;
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
    this.writing = null;
    this.write([...this.pieces()].join(''));
  }
}
