import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

// The page <-> program protocol as written down in web/README.md, against the names the program
// dispatches and emits and those the page posts and handles.
const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
const read = (path) => readFileSync(join(root, path), 'utf8');
const sourcesUnder = (folder, suffix) =>
  readdirSync(join(root, folder), { recursive: true })
    .filter((name) => name.endsWith(suffix))
    .map((name) => read(join(folder, name)));
const namesIn = (texts, pattern) => new Set(texts.flatMap((text) => [...text.matchAll(pattern)].map((m) => m[1])));
const sorted = (names) => [...names].sort();

// The first column of the README table whose header starts with `heading`.
function documented(heading) {
  const lines = read('web/README.md').split('\n');
  const start = lines.findIndex((line) => line.startsWith(`| ${heading} |`));
  assert.ok(start >= 0, `web/README.md has a table "${heading}"`);
  const rows = [];
  for (const line of lines.slice(start + 2)) {
    if (!line.startsWith('|')) break;
    rows.push(line.match(/^\| `([A-Za-z]+)` \|/)?.[1]);
  }
  return new Set(rows);
}

const coreSources = sourcesUnder('src/core', '.cpp');
const pageSources = sourcesUnder('web/src', '.js');

test('the README names every command the program dispatches, and no other', () => {
  const dispatch = read('src/core/bridge/commands.cpp').match(/commands\(\) \{([\s\S]*?)\n\}/)[1];
  assert.deepEqual(sorted(documented('Command | Sent by')), sorted(namesIn([dispatch], /^\s*\{"([A-Za-z]+)",/gm)));
});

test('the README names every message the program emits, and no other', () => {
  assert.deepEqual(sorted(documented('Message | Sent when')), sorted(namesIn(coreSources, /\{"type", "([A-Za-z]+)"\}/g)));
});

test('every command the page posts is one the program dispatches', () => {
  // The page's own modules, and the scripts the program puts into the page.
  const posted = namesIn([...pageSources, ...coreSources], /cmd:\s*'([A-Za-z]+)'/g);
  const unknown = sorted(posted).filter((name) => !documented('Command | Sent by').has(name));
  assert.deepEqual(unknown, []);
  assert.ok(posted.has('ready') && posted.has('dragWindow'), 'both kinds of sender are read');
});

test('every message the program emits has a handler in the page', () => {
  const page = pageSources.join('\n');
  const unhandled = sorted(documented('Message | Sent when')).filter(
    (type) => !new RegExp(`(^|[\\s{,])${type}:|type === '${type}'`, 'm').test(page),
  );
  assert.deepEqual(unhandled, []);
});
