// Where a long text is cut into the pieces the preview lays out one at a time.
// The engine lays a block of text out whole, at a cost that grows faster than its
// length for long lines in right-to-left and mixed scripts, so no block holds more
// than a piece.

export const PIECE_CHARS = 1500;

// How far back a cut may move to fall after a line's end or a space.
const SLACK = PIECE_CHARS / 2;

const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
// How far around a cut characters are looked at to find where one begins.
const REACH = 64;

// The start of the character (a letter with its marks, an emoji with its modifiers) that
// `at` falls in, when it lies after `from`.
function characterStart(text, at, from) {
  const start = Math.max(from + 1, at - REACH);
  let cut = start;
  for (const { index } of graphemes.segment(text.slice(start, at + REACH))) {
    if (start + index > at) break;
    cut = start + index;
  }
  return cut;
}

// Where the piece of `text` that starts at `from` ends: after the last line end of
// the next PIECE_CHARS characters, else after their last space, else at their end,
// never inside a character.
export function pieceEnd(text, from) {
  const limit = from + PIECE_CHARS;
  if (limit >= text.length) return text.length;
  const earliest = limit - SLACK;
  const line = text.lastIndexOf('\n', limit - 1);
  if (line >= earliest) return line + 1;
  for (let at = limit - 1; at >= earliest; at--) if (text[at] === ' ' || text[at] === '\t') return at + 1;
  return characterStart(text, limit, from);
}

// The pieces of a text in order, each cut when it is asked for.
export function* pieces(text) {
  for (let at = 0; at < text.length; ) {
    const end = pieceEnd(text, at);
    yield text.slice(at, end);
    at = end;
  }
}
