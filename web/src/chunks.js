// Works through a long list a slice at a time, yielding to the page between
// slices (through `later`) so that typing and scrolling stay smooth.
export function inChunks(items, size, work, later = (fn) => setTimeout(fn)) {
  const pending = items.slice();
  let at = 0;
  return new Promise((done) => {
    const step = () => {
      const end = Math.min(at + size, pending.length);
      for (; at < end; at++) work(pending[at]);
      if (at < pending.length) later(step);
      else done();
    };
    step();
  });
}
