// The panel's keys: which command a key press asks for, given where the focus is.
// where: { inSearch, inList, inField (another text field or control), searchEmpty,
//          caretAtEnd, searchSelection, onButton }
const MOD_COMMANDS = { c: 'copy', p: 'pin', q: 'queue', b: 'board', k: 'menu', z: 'undo' };
const MOVES = { ArrowDown: 1, ArrowUp: -1 };
const PAGES = { PageDown: 1, PageUp: -1 };

export function commandFor(e, where, modPressed) {
  const onClips = where.inSearch || where.inList;
  if (e.key === 'Escape') return { name: 'escape' };
  if (modPressed && !e.altKey) {
    if (/^[1-9]$/.test(e.key)) return { name: 'pasteNumber', n: Number(e.key), stay: e.shiftKey };
    const name = MOD_COMMANDS[e.key.toLowerCase()];
    if (name === 'copy' && (where.inField || where.searchSelection)) return null;
    if (name === 'undo' && (where.inField || !where.searchEmpty)) return null;
    return name && !where.inField ? { name } : null;
  }
  if (where.inField) return null;
  if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) return { name: 'menu' };
  if (e.key in MOVES) return { name: 'move', delta: MOVES[e.key] };
  if (e.key in PAGES) return { name: 'page', delta: PAGES[e.key] };
  if ((e.key === 'Home' || e.key === 'End') && (where.inList || where.searchEmpty)) return { name: 'edge', last: e.key === 'End' };
  if (e.key === 'Enter' && onClips) return { name: 'paste', stay: e.shiftKey };
  if (e.key === 'Delete' && (where.inList || (where.inSearch && where.caretAtEnd))) return { name: 'delete' };
  if (e.key === ' ' && (where.inList || (where.inSearch && where.searchEmpty))) return { name: 'reveal', repeat: e.repeat };
  const typing = (e.key.length === 1 || e.key === 'Backspace') && !e.ctrlKey && !e.metaKey && !e.altKey;
  if (typing && !where.inSearch && !(e.key === ' ' && where.onButton)) return { name: 'type' };
  return null;
}
