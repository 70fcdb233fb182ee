// Where the page's time goes, when a benchmark asks for it by setting
// window.__profile to an object: each span's durations are added under its name.
// Without that object a span costs one clock read.
export const clock = () => performance.now();

export function span(name, since) {
  const profile = globalThis.__profile;
  if (profile) (profile[name] ??= []).push(performance.now() - since);
}
