// The one way out of the page: commands posted to the native "qm" handler. Gives what the
// handler gives: a promise that resolves once the native side has taken the command.
export function post(command) {
  const handler = window.webkit?.messageHandlers?.qm;
  return handler?.postMessage(command);
}

// A state document longer than this crosses in parts of this many characters: the native side
// unpacks each message on its main loop, at a cost that grows with its size.
export const PART_CHARS = 1 << 20;

const isHighSurrogate = (code) => code >= 0xd800 && code <= 0xdbff;

// `text` cut into parts of at most `size` characters (one more where a pair cannot be split
// otherwise). A cut never falls between the two halves of a surrogate pair: apart, each half
// would arrive as U+FFFD.
export function partsOf(text, size = PART_CHARS) {
  const parts = [];
  for (let at = 0; at < text.length; ) {
    let end = Math.min(at + size, text.length);
    if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1))) end += end - 1 > at ? -1 : 1;
    parts.push(text.slice(at, end));
    at = end;
  }
  return parts;
}

// Hands the native side each state document: in one "save" when it is small, else as "savePart"
// commands numbered from 0, each posted once the native side has taken the one before (so that it
// unpacks each on a turn of its main loop of its own), then the "save" with the last part and how
// many came before it. A newer document replaces one still under way (its part 0 tells the native
// side to drop the parts it holds); finish() posts what is left at once, for a page about to go.
export class DocumentSender {
  constructor({ send = post, size = PART_CHARS } = {}) {
    this.send = send;
    this.size = size;
    this.underWay = null;
  }

  // `seen`: how many messages since "init" the document holds.
  post(text, seen) {
    this.underWay = null;
    if (text.length <= this.size) return void this.send({ cmd: 'save', data: text, seen });
    const doc = { parts: partsOf(text, this.size), next: 0, seen };
    this.underWay = doc;
    this.postPart(doc);
  }

  finish() {
    while (this.underWay) this.postPart(this.underWay, { now: true });
  }

  postPart(doc, { now = false } = {}) {
    if (this.underWay !== doc) return; // replaced by a newer document, or finished
    const n = doc.next++;
    const data = doc.parts[n];
    doc.parts[n] = null;
    if (doc.next === doc.parts.length) {
      this.underWay = null;
      return void this.send({ cmd: 'save', data, parts: n, seen: doc.seen });
    }
    const taken = this.send({ cmd: 'savePart', n, data });
    const next = () => this.postPart(doc);
    if (!now) Promise.resolve(taken).then(next, next);
  }
}

// The texts an "init" may leave under `documents` (name → address) when they are too large to
// travel inside it.
const DOCUMENT_NAMES = ['state', 'backup'];

async function fetchText(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.text();
}

// The "init" with each text it left behind fetched and put in its place.
async function withDocuments(init, load) {
  const names = DOCUMENT_NAMES.filter((name) => typeof init.documents[name] === 'string');
  const texts = await Promise.all(names.map((name) => load(init.documents[name])));
  const whole = { ...init };
  delete whole.documents;
  names.forEach((name, i) => (whole[name] = texts[i]));
  return whole;
}

// The native side's messages, handed to `deliver` in their order. An "init" that left texts
// behind is handed on once they are fetched, and what arrives meanwhile waits behind it. When a
// fetch fails the page announces itself again (the native side answers with a new "init", and
// sends again what no save holds) rather than open without its history, which its next save
// would overwrite; it gives up after `retries` failures in a row.
export class Inbox {
  constructor(deliver, {
    load = fetchText,
    announce = () => post({ cmd: 'ready' }),
    report = (text) => post({ cmd: 'log', text }),
    retries = 3,
  } = {}) {
    this.deliver = deliver;
    this.report = report;
    this.load = load;
    this.announce = announce;
    this.retries = retries;
    this.failures = 0;
    this.waiting = null; // what arrived behind an "init" being completed
  }

  receive(msg) {
    if (this.waiting) return void this.waiting.push(msg);
    if (msg?.type !== 'init' || !msg.documents || typeof msg.documents !== 'object') return void this.deliver(msg);
    this.waiting = [];
    withDocuments(msg, this.load).then(
      (init) => this.fetched(init),
      (error) => this.fetched(null, error),
    );
  }

  fetched(init, error) {
    const waiting = this.waiting;
    this.waiting = null;
    if (!init) {
      const retry = ++this.failures <= this.retries;
      this.report(`stored history not opened: ${error?.message || error}${retry ? '; asking again' : ''}`);
      if (retry) this.announce();
      return;
    }
    this.failures = 0;
    this.deliver(init);
    for (const msg of waiting) this.receive(msg);
  }
}
