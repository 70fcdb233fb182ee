// Where a long text is cut into the pieces the preview lays out one at a time.
// The engine lays a block of text out whole, at a cost that grows faster than its
// length for long lines in right-to-left and mixed scripts, so no block holds more
// than a piece.

export const PIECE_CHARS = 1500;

// How far back a cut may move to fall after a line's end or a space.
const SLACK = PIECE_CHARS / 2;
// Never cut before a combining mark or a joiner: it would start the next piece alone.
const JOINS_BACK = /[\p{M}\u200c\u200d\ufe00-\ufe0f]/u;

const isHighSurrogate = (code) => code >= 0xd800 && code <= 0xdbff;

// Where the piece of `text` that starts at `from` ends: after the last line end of
// the next PIECE_CHARS characters, else after their last space, else at their end,
// never between the halves of a surrogate pair or before a mark.
export function pieceEnd(text, from, size = PIECE_CHARS) {
  const limit = from + size;
  if (limit >= text.length) return text.length;
  const earliest = limit - Math.min(SLACK, size >> 1);
  const line = text.lastIndexOf('\n', limit - 1);
  if (line >= earliest) return line + 1;
  for (let at = limit - 1; at >= earliest; at--) if (text[at] === ' ' || text[at] === '\t') return at + 1;
  let cut = limit;
  while (cut > from + 1 && (isHighSurrogate(text.charCodeAt(cut - 1)) || JOINS_BACK.test(text[cut]))) cut--;
  return cut;
}

// The pieces of a text in order, each cut when it is asked for.
export function* pieces(text, size = PIECE_CHARS) {
  for (let at = 0; at < text.length; ) {
    const end = pieceEnd(text, at, size);
    yield text.slice(at, end);
    at = end;
  }
}
