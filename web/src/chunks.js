// Works through a long list a slice at a time, yielding to the page between
// slices so that typing and scrolling stay smooth.
export function inChunks(items, size, work) {
  const pending = items.slice();
  return new Promise((done) => {
    const step = () => {
      pending.splice(0, size).forEach(work);
      if (pending.length) setTimeout(step);
      else done();
    };
    step();
  });
}
