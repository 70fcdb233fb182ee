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
