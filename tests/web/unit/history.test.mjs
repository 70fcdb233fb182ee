import { test } from 'node:test';
import assert from 'node:assert/strict';
import { History, clipFrom } from '../../../web/src/history.js';
import { Boards, exportCommand } from '../../../web/src/boards.js';
import { DocumentReader, Saver, documentFromInit, stateText } from '../../../web/src/state.js';

const text = (t, at = 1) => ({ type: 'clip', t, src: 'App', at });
const image = (f, at = 1) => ({ type: 'clip', img: { f, w: 10, h: 20 }, src: '', at });

test('new clips go on top; a repeated copy moves its card instead of adding a twin', () => {
  const h = new History();
  h.add(text('a', 1));
  h.add(text('b', 2));
  const again = h.add({ ...text('a', 3), src: 'Other' });
  assert.equal(again.moved, true);
  assert.deepEqual(h.clips.map((c) => c.t), ['a', 'b']);
  assert.equal(h.clips[0].at, 3);
  assert.equal(h.clips[0].src, 'Other');
  assert.equal(h.size, 2);
});

test('unusable clip messages are ignored', () => {
  const h = new History();
  for (const bad of [null, {}, { t: '' }, { t: '   ' }, { img: { f: '../x.png' } }, { img: { f: '' } }, { img: 'x.png' }, { t: 5 }]) {
    assert.equal(h.add(bad), null, JSON.stringify(bad));
  }
  assert.equal(h.size, 0);
});

test('the limit drops the oldest unpinned clips and keeps pinned ones', () => {
  const h = new History(2);
  h.update(h.add(text('old', 1)).clip, { pin: true });
  h.add(text('b', 2));
  h.add(text('c', 3));
  const { dropped } = h.add(text('d', 4));
  assert.deepEqual(dropped.map((c) => c.t), ['b']);
  assert.deepEqual(h.clips.map((c) => c.t), ['d', 'c', 'old']);
  assert.deepEqual(h.ordered().map((c) => c.t), ['old', 'd', 'c']);
  assert.deepEqual(h.setLimit(1).map((c) => c.t), ['c']);
});

test('card numbers and clips marked private never reach the state document', () => {
  const h = new History();
  h.add(text('https://example.com/a'));
  h.add(text('4111 1111 1111 1111'));
  h.add({ ...text('hunter2'), priv: true });
  h.update(h.add(text('note')).clip, { priv: true });
  h.add(text('my card is 5555-5555-5555-4444, thanks'));
  assert.deepEqual(h.clips.map((c) => c.priv), [true, true, true, true, false]);
  const doc = stateText({ history: h, boards: new Boards(), settings: { lang: 'en' } });
  assert.ok(doc.includes('example.com/a'));
  assert.ok(!doc.includes('4111'));
  assert.ok(!doc.includes('hunter2'));
  assert.ok(!doc.includes('note'));
  assert.ok(!doc.includes('5555'));
});

test('a stored history opens as it was saved, and an undone delete puts the clip back in place', () => {
  const stored = [{ id: 3, t: 'order ref 4111 1111 1111 1111 kept', src: 'Mail', at: 3 }, { id: 2, t: 'b', src: '', at: 2 }, { id: 1, t: 'a', src: '', at: 1 }];
  const h = new History();
  h.restore(stored, 4);
  assert.deepEqual(h.clips.map((c) => [c.id, c.priv]), [[3, false], [2, false], [1, false]]);
  const removed = h.remove(2);
  assert.equal(removed.place, 1);
  assert.equal(h.putBack(removed), true);
  assert.deepEqual(h.clips.map((c) => c.id), [3, 2, 1]);
  h.remove(1);
  const again = h.remove(3);
  h.add(text('order ref 4111 1111 1111 1111 kept'));
  assert.equal(h.putBack(again), false, 'not twice when the same text came back');
});

test('state round trip keeps order, ids, pins, images and boards', () => {
  const h = new History();
  h.add(text('first', 1));
  h.add(image('a.png', 2));
  h.update(h.add({ ...image('s.png', 3), shot: true }).clip, { pin: true });
  const boards = new Boards();
  boards.addClip(boards.create('Work'), h.clips[2]);
  const doc = JSON.parse(stateText({ history: h, boards, settings: { theme: 'dark' } }));

  const back = new History();
  back.restore(doc.clips, doc.nextId);
  assert.deepEqual(back.clips.map((c) => c.id), h.clips.map((c) => c.id));
  assert.deepEqual(back.clips.map((c) => c.kind), ['shot', 'image', 'text']);
  assert.equal(back.clips[0].pin, true);
  assert.equal(back.add(text('next')).clip.id, doc.nextId);
  const restoredBoards = new Boards();
  restoredBoards.restore(doc.boards);
  assert.equal(restoredBoards.list[0].name, 'Work');
  assert.equal(restoredBoards.list[0].clips[0].t, 'first');
  assert.deepEqual(doc.settings, { theme: 'dark' });
});

test('a saved document follows later changes of the same clips', () => {
  const h = new History();
  const { clip } = h.add(text('a', 1));
  const save = () => JSON.parse(stateText({ history: h, boards: new Boards(), settings: {} })).clips;
  assert.equal(save()[0].pin, undefined);
  h.update(clip, { pin: true });
  assert.equal(save()[0].pin, true);
  h.add(text('a', 9));
  assert.equal(save()[0].at, 9);
  h.update(clip, { priv: true });
  assert.deepEqual(save(), []);
});

test('restore skips broken entries, duplicate texts and duplicate ids', () => {
  const h = new History();
  h.restore([{ id: 1, t: 'a' }, { id: 1, t: 'b' }, { id: 2, t: 'a' }, 'junk', { id: 3 }, { id: 4, t: '4111 1111 1111 1111' }], 1);
  assert.deepEqual(h.clips.map((c) => c.t), ['a', 'b']);
  assert.equal(new Set(h.clips.map((c) => c.id)).size, 2);
});

test('the document comes from state, else from the backup, else empty', () => {
  assert.deepEqual(documentFromInit({ state: '{"clips":[1]}', backup: '{"clips":[2]}' }), { clips: [1] });
  assert.deepEqual(documentFromInit({ state: '', backup: '{"clips":[2]}' }), { clips: [2] });
  assert.deepEqual(documentFromInit({ state: '{"clips":[{"t":"half', backup: '{"clips":[{"id":1,"t":"kept"}]}' }), { clips: [{ id: 1, t: 'kept' }] });
  assert.deepEqual(documentFromInit({ state: '[1]', backup: 'nope' }), {});
  assert.deepEqual(documentFromInit({}), {});
});

test('a saved document read a piece at a time gives what reading it whole gives', () => {
  const h = new History();
  const tricky = ['a,{"id":9} inside', 'quote " and \\', '{"id":1}', ',"clips":[', 'x'.repeat(5000), 'مرحبا', 'tab\tand\nline', 'emoji 😀', 'lone \ud800 half', 'nul \u0000 \u001f', 'end\\'];
  tricky.forEach((t, i) => h.add({ t, src: 'S', at: i + 1 }));
  h.add({ img: { f: 'p.png', w: 2, h: 1 }, src: 'S', at: 9 });
  const boards = new Boards();
  boards.addClip(boards.create('with "clips":[ in its name'), h.clips[2]);
  const text = stateText({ history: h, boards, settings: { lang: 'ar' } });
  const whole = JSON.parse(text);
  assert.deepEqual(whole.clips.filter((c) => c.t !== undefined).map((c) => c.t).reverse(), tricky);
  for (const size of [1, 40, 100000]) {
    const reader = DocumentReader.open(text);
    const clips = [];
    while (!reader.done) clips.push(...reader.next(size));
    assert.deepEqual({ ...reader.head, clips }, whole, `pieces of ${size}`);
  }
  const empty = stateText({ history: new History(), boards: new Boards(), settings: {} });
  assert.ok(DocumentReader.open(empty).done);
});

test('documents in another layout are left to be read whole; a damaged piece throws', () => {
  for (const text of ['{"clips":[{"id":1,"t":"a"}],"v":1}', '{"clips":[{"id":1,"t":"a"}]} x', '', '[1]', '{"clips":[{"id":1,"t":"half']) {
    assert.equal(DocumentReader.open(text), null, text);
  }
  const damaged = DocumentReader.open('{"v":1,"clips":[{"id":1,"t":"a"},{"id":2,"t":"b\\u00"},{"id":3,"t":"c"}]}');
  assert.deepEqual(damaged.next(1), [{ id: 1, t: 'a' }]);
  assert.throws(() => damaged.next(1));
});

test('saving is debounced, and flush saves pending changes at once', () => {
  const timers = { queue: [], setTimeout(fn) { this.queue.push(fn); return this.queue.length; }, clearTimeout(id) { this.queue[id - 1] = null; } };
  let saves = 0;
  const saver = new Saver(() => saves++, { timers });
  saver.schedule();
  saver.schedule();
  assert.equal(saves, 0);
  saver.flush();
  assert.equal(saves, 1);
  saver.flush(); // nothing pending
  assert.equal(saves, 1);
  saver.schedule();
  timers.queue.filter(Boolean).at(-1)();
  assert.equal(saves, 2);
});

test('a due save waits while the user is busy, then happens', () => {
  const timers = { queue: [], setTimeout(fn) { this.queue.push(fn); return this.queue.length; }, clearTimeout(id) { this.queue[id - 1] = null; } };
  let saves = 0;
  let busy = true;
  const saver = new Saver(() => saves++, { timers, busy: () => busy });
  saver.schedule();
  timers.queue.filter(Boolean).at(-1)();
  assert.equal(saves, 0);
  assert.equal(saver.pending, true);
  busy = false;
  timers.queue.filter(Boolean).at(-1)();
  assert.equal(saves, 1);
  assert.equal(saver.pending, false);
});

test('boards copy clips, refuse twins and export without ids or private clips', () => {
  const boards = new Boards();
  const board = boards.create('Trip / 2026');
  const clip = clipFrom({ t: 'hotel', src: 'Mail', at: 5 });
  assert.equal(boards.addClip(board, clip), true);
  assert.equal(boards.addClip(board, clip), false);
  boards.addClip(board, clipFrom({ img: { f: 'x.png', w: 1, h: 2 }, src: '', at: 6 }));
  const cmd = exportCommand(board);
  assert.equal(cmd.file, 'Trip _ 2026.quillmar');
  assert.deepEqual(cmd.data.clips, [{ t: 'hotel', src: 'Mail', at: 5 }, { img: { f: 'x.png', w: 1, h: 2 }, src: '', at: 6 }]);
  const imported = boards.adopt({ name: 'In', clips: [{ t: 'a' }, { img: null }, { t: '4111 1111 1111 1111' }, 7] }, 'Board');
  assert.deepEqual(imported.clips.map((c) => c.t), ['a']);
  assert.equal(boards.adopt(null, 'Board'), null);
});
