// The one way out of the page: commands posted to the native "qm" handler.
export function post(command) {
  const handler = window.webkit?.messageHandlers?.qm;
  if (handler) handler.postMessage(command);
}
