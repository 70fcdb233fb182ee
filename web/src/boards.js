// Boards: named sets of clips that outlive the history and travel as files.
import { clipFrom, storedClip } from './history.js';

export class Boards {
  constructor() {
    this.list = [];
    this.nextId = 1;
  }

  get(id) {
    return this.list.find((b) => b.id === id);
  }

  create(name) {
    const board = { id: this.nextId++, name, clips: [], nextClip: 1 };
    this.list.push(board);
    return board;
  }

  // Removes a board; returns it with its place, for putting it back (undo).
  delete(id) {
    const board = this.get(id);
    if (!board) return null;
    const place = this.list.indexOf(board);
    this.list.splice(place, 1);
    return { board, place };
  }

  putBack({ board, place }) {
    this.list.splice(Math.min(place, this.list.length), 0, board);
  }

  // Copies a clip into a board; a text already there is not added twice.
  addClip(board, clip) {
    if (clip.t !== undefined && board.clips.some((c) => c.t === clip.t)) return false;
    const copy = clipFrom(storedClip(clip));
    copy.id = board.nextClip++;
    copy.pin = false;
    board.clips.push(copy);
    return true;
  }

  removeClip(board, id) {
    const at = board.clips.findIndex((c) => c.id === id);
    return at === -1 ? null : board.clips.splice(at, 1)[0];
  }

  imageFiles() {
    return this.list.flatMap((b) => b.clips.filter((c) => c.img).map((c) => c.img.f));
  }

  toStored() {
    return this.list.map((b) => ({ name: b.name, clips: b.clips.map(storedClip) }));
  }

  // Adds a board from stored or imported data; clips without usable content are skipped.
  // Returns the board, or null when nothing of it is usable.
  adopt(data, fallbackName) {
    if (!data || typeof data !== 'object') return null;
    const name = typeof data.name === 'string' && data.name.trim() ? data.name.trim() : fallbackName;
    const board = this.create(name);
    for (const raw of Array.isArray(data.clips) ? data.clips : []) {
      const clip = clipFrom(raw);
      if (!clip || clip.priv) continue;
      clip.id = board.nextClip++;
      clip.pin = false;
      board.clips.push(clip);
    }
    return board;
  }

  restore(stored) {
    for (const data of Array.isArray(stored) ? stored : []) this.adopt(data, 'Board');
  }
}

// The object sent with "exportBoard": the native side embeds the image bytes.
export function exportCommand(board) {
  const data = { name: board.name, clips: board.clips.map((c) => { const s = storedClip(c); delete s.id; delete s.pin; return s; }) };
  return { cmd: 'exportBoard', data, file: `${fileSafe(board.name)}.quillmar` };
}

function fileSafe(name) {
  return name.replace(/[\/\\:*?"<>|\u0000-\u001f]/g, '_').trim() || 'Board';
}
