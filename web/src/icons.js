// The page's icons: small stroked drawings on a 24-unit grid, drawn in the text
// colour, so they follow the theme and never depend on a font having a glyph.
const SVG = 'http://www.w3.org/2000/svg';

const SHAPES = {
  paste: 'M9 4h6v3H9zM7 5H5v16h14V5h-2M9 13h6M9 17h4',
  copy: 'M8 8h12v12H8zM4 16V4h12',
  pin: 'M9 3h6l-1 6 4 4H6l4-4zM12 13v8',
  unpin: 'M9 3h6l-1 6 4 4H6l4-4zM12 13v8M3 3l18 18',
  delete: 'M4 7h16M9 7V4h6v3M6 7l1 14h10l1-14M10 11v6M14 11v6',
  queue: 'M4 6h11M4 12h11M4 18h7M18 14v8M14 18h8',
  unqueue: 'M4 6h11M4 12h11M4 18h7M14 18h8',
  board: 'M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM16.5 13v7M13 16.5h7',
  private: 'M6 11h12v10H6zM8 11V8a4 4 0 0 1 8 0v3',
  reveal: 'M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12zM12 9a3 3 0 1 0 0 6 3 3 0 1 0 0-6',
  open: 'M14 4h6v6M20 4l-9 9M18 14v6H4V6h6',
  ocr: 'M4 8V4h4M16 4h4v4M20 16v4h-4M8 20H4v-4M8 9h8M12 9v7',
  preview: 'M4 5h16v14H4zM4 15l5-5 4 4 3-3 4 4',
  remove: 'M5 12h14',
  more: 'M5 12h.01M12 12h.01M19 12h.01',
  search: 'M10 4a6 6 0 1 0 0 12 6 6 0 1 0 0-12M15 15l5 5',
  // A gear of eight teeth round a hole: the settings, not a sun (a theme switch).
  settings: 'M19.7 9.8L22.4 10.4L22.4 13.6L19.7 14.2L19.0 15.9L20.5 18.2L18.2 20.5L15.9 19.0L14.2 19.7L13.6 22.4L10.4 22.4L9.8 19.7L8.1 19.0L5.8 20.5L3.5 18.2L5.0 15.9L4.3 14.2L1.6 13.6L1.6 10.4L4.3 9.8L5.0 8.1L3.5 5.8L5.8 3.5L8.1 5.0L9.8 4.3L10.4 1.6L13.6 1.6L14.2 4.3L15.9 5.0L18.2 3.5L20.5 5.8L19.0 8.1zM12 8.5a3.5 3.5 0 1 0 0 7 3.5 3.5 0 1 0 0-7',
  close: 'M6 6l12 12M18 6 6 18',
  up: 'M12 19V5M6 11l6-6 6 6',
  down: 'M12 5v14M6 13l6 6 6-6',
  'kind-text': 'M5 6h14M5 11h14M5 16h9',
  'kind-link': 'M10 14a4 4 0 0 0 6 0l3-3a4 4 0 0 0-6-6l-1 1M14 10a4 4 0 0 0-6 0l-3 3a4 4 0 0 0 6 6l1-1',
  'kind-email': 'M3 6h18v12H3zM3 6l9 7 9-7',
  'kind-color': 'M12 3a9 9 0 1 0 0 18c1.5 0 2-1 2-2s-1-2 0-3 2-1 3-1a4 4 0 0 0 4-4c0-4-4-8-9-8M7.5 11h.01M10 7h.01M15 7h.01',
  'kind-phone': 'M5 4h4l2 5-2.5 1.5a11 11 0 0 0 5 5L15 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 6a2 2 0 0 1 2-2',
  'kind-code': 'M8 7l-5 5 5 5M16 7l5 5-5 5M14 4l-4 16',
  'kind-card': 'M3 6h18v12H3zM3 10h18M7 15h4',
  'kind-image': 'M4 5h16v14H4zM4 15l5-5 4 4 3-3 4 4M15 8.5h.01',
  'kind-shot': 'M4 8V5h3M17 5h3v3M20 16v3h-3M7 19H4v-3M9 12a3 3 0 1 0 6 0 3 3 0 1 0-6 0',
};

// A name without a drawing of its own (a right-to-left text) is drawn as text.
export function icon(name, extraClass = '') {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('class', `icon ${extraClass}`.trim());
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS(SVG, 'path');
  path.setAttribute('d', SHAPES[name] || SHAPES['kind-text']);
  svg.append(path);
  return svg;
}
