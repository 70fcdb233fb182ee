// The state document kept by the native side: history, boards and settings in
// one JSON object, restored from "init" (the backup when the state is empty or unusable).

export const STATE_VERSION = 1;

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

// A state document as this page writes it ends with its clips, each starting
// `{"id":`, a sequence that only a clip's start can hold (inside texts every quote
// is escaped). Such a document is read a few clips at a time: its head first, then
// pieces of the clip list, so the first screen shows before the whole history has
// been parsed. open() gives null for any other layout (the document is then read
// whole); next() throws where a piece does not parse (a damaged document).
const CLIPS_KEY = ',"clips":[';
const CLIP_START = ',{"id":';

export class DocumentReader {
  static open(text) {
    if (typeof text !== 'string') return null;
    const end = text.lastIndexOf(']');
    if (end === -1 || text.slice(end + 1).trim() !== '}') return null;
    // Boards hold clips too; the head ends at the first "clips" key after which it parses whole.
    for (let key = text.indexOf(CLIPS_KEY); key !== -1 && key < end; key = text.indexOf(CLIPS_KEY, key + 1)) {
      const head = parseObject(`${text.slice(0, key)}}`);
      if (head) return new DocumentReader(text, head, key + CLIPS_KEY.length, end);
    }
    return null;
  }

  constructor(text, head, from, end) {
    this.text = text;
    this.head = head;
    this.at = from;
    this.end = end;
  }

  get done() {
    return this.at >= this.end;
  }

  // The clips of the next piece of about `chars` characters (at least one clip).
  next(chars) {
    let cut = this.at + chars >= this.end ? -1 : this.text.indexOf(CLIP_START, this.at + chars);
    if (cut === -1 || cut > this.end) cut = this.end;
    const piece = this.text.slice(this.at, cut);
    this.at = cut + 1;
    if (this.done) this.text = '';
    return JSON.parse(`[${piece}]`);
  }
}

export function stateText({ history, boards, settings }) {
  const head = JSON.stringify({ v: STATE_VERSION, nextId: history.nextId, boards: boards.toStored(), settings });
  return `${head.slice(0, -1)},"clips":${history.storedText()}}`;
}

// Debounced saving: many changes in a row become one "save", put off while the
// user is busy (typing) so that a large document never stalls a keystroke;
// flush() saves now.
export class Saver {
  constructor(save, { delay = 800, busy = () => false, timers = globalThis } = {}) {
    this.save = save;
    this.delay = delay;
    this.busy = busy;
    this.timers = timers;
    this.timer = null;
  }

  get pending() {
    return this.timer !== null;
  }

  schedule() {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = this.timers.setTimeout(() => (this.busy() ? this.schedule() : this.flush()), this.delay);
  }

  flush() {
    if (this.timer === null) return;
    this.timers.clearTimeout(this.timer);
    this.timer = null;
    this.save();
  }
}
