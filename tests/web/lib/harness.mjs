// Runs the built page in WebKitGTK (MiniBrowser driven by WebKitWebDriver) with a
// stand-in for the native "qm" handler that records every command the page posts.
// Needs an X display (run under xvfb-run).
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, mkdtempSync, readFileSync, existsSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder } from '../../../web/node_modules/selenium-webdriver/index.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
// The program's version as the build has it: the project's version in CMakeLists.txt.
export const VERSION = readFileSync(join(root, 'CMakeLists.txt'), 'utf8')
  .match(/^project\(quillmar VERSION ([0-9.]+)/m)[1];
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const WAIT_MS = 10000;
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.png': 'image/png', '.txt': 'text/plain' };

// Installed before the page's modules run: the page sees the same handler object as in the product.
const STAND_IN = `<script>
window.__sent = [];
window.__errors = [];
window.addEventListener('error', (e) => window.__errors.push(String(e.message)));
window.addEventListener('unhandledrejection', (e) => window.__errors.push(String(e.reason)));
window.webkit = { messageHandlers: { qm: { postMessage(c) { window.__sent.push(JSON.parse(JSON.stringify(c))); } } } };
</script>`;

// The page folder: an existing build when QUILLMAR_WEB_BUILD names one, else a fresh build.
export function buildPage() {
  if (process.env.QUILLMAR_WEB_BUILD) return resolve(process.env.QUILLMAR_WEB_BUILD);
  const out = mkdtempSync(join(tmpdir(), 'quillmar-web-'));
  execFileSync(process.execPath, [join(root, 'web/build.mjs'), out], { stdio: 'inherit' });
  return out;
}

// Serves the page folder at / and the image fixtures at /img/, on 127.0.0.1 only; the
// program's small copies ("row/", "preview/" before a name) are served from those folders
// when the fixtures have them, else stood in for by the picture.
export function serve(pageDir, imageDir) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const picture = (rel) => (existsSync(join(imageDir, rel)) ? rel : rel.replace(/^(?:row|preview)\//, ''));
    const [base, rel] = path.startsWith('/img/') ? [imageDir, picture(path.slice(5))] : [pageDir, path.slice(1) || 'index.html'];
    const file = normalize(join(base, rel));
    if (!file.startsWith(base) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    let body = readFileSync(file);
    if (rel === 'index.html') body = body.toString().replace('<head>', `<head>${STAND_IN}`);
    res.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream', 'cache-control': 'no-store' }).end(body);
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

async function waitForDriver(port) {
  const until = Date.now() + WAIT_MS;
  while (Date.now() < until) {
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {}
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

function freePort() {
  return new Promise((ok) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
}

export class PageSession {
  static async start({ images = join(root, 'tests/web/fixtures') } = {}) {
    const session = new PageSession();
    session.pageDir = buildPage();
    session.server = await serve(session.pageDir, images);
    const port = await freePort();
    session.driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
    await waitForDriver(port);
    const caps = { browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } };
    session.driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build();
    await session.driver.manage().setTimeouts({ script: WAIT_MS, pageLoad: WAIT_MS });
    await session.driver.manage().window().setRect({ width: 900, height: 700 });
    return session;
  }

  get base() {
    return `http://127.0.0.1:${this.server.address().port}/`;
  }

  // Loads the page, waits for "ready" and answers with "init" (defaults overridable);
  // `early` messages reach the page before "init".
  async open(init = {}, { early = [] } = {}) {
    await this.driver.get(`${this.base}index.html`);
    await this.waitFor(() => this.sent('ready').then((r) => r.length === 1), 'the page to post "ready"');
    await this.receive(...early, { ...defaultInit(this.base), ...init });
  }

  receive(...messages) {
    return this.driver.executeScript('for (const m of arguments[0]) window.QM.receive(m);', messages);
  }

  run(script, ...args) {
    return this.driver.executeScript(script, ...args);
  }

  // Commands posted so far, optionally only those named cmd.
  async sent(cmd) {
    const all = await this.driver.executeScript('return window.__sent;');
    return cmd ? all.filter((c) => c.cmd === cmd) : all;
  }

  clearSent() {
    return this.driver.executeScript('window.__sent.length = 0;');
  }

  async waitFor(condition, what, timeout = WAIT_MS) {
    await this.driver.wait(async () => {
      try {
        return await condition();
      } catch {
        return false;
      }
    }, timeout, `timed out waiting for ${what}`);
  }

  // Saves a screenshot of the window as <artefacts>/<name>.png and returns its path. The folder
  // is QUILLMAR_ARTIFACTS, or web-artifacts beside the built page.
  async screenshot(name) {
    const dir = process.env.QUILLMAR_ARTIFACTS || join(this.pageDir, '..', 'web-artifacts');
    mkdirSync(dir, { recursive: true });
    const file = join(dir, `${name}.png`);
    // Two frames first, so that the picture shows what the page has just been given.
    await this.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done)); setTimeout(done, 1000);');
    writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
    return file;
  }

  // Errors the page has thrown since it was loaded.
  errors() {
    return this.driver.executeScript('return window.__errors;');
  }

  async stop() {
    await this.driver?.quit().catch(() => {});
    this.driverProcess?.kill();
    await new Promise((ok) => (this.server ? this.server.close(ok) : ok()));
  }
}

export const SHORTCUTS = [
  { id: 'shift-cmd-v', label: 'Shift+Super+V', next: false },
  { id: 'opt-cmd-v', label: 'Alt+Super+V', next: true },
  { id: 'ctrl-cmd-v', label: 'Ctrl+Super+V', next: false },
  { id: 'ctrl-opt-v', label: 'Ctrl+Alt+V', next: false },
  { id: 'shift-opt-v', label: 'Shift+Alt+V', next: false },
  { id: 'shift-cmd-c', label: 'Shift+Super+C', next: false },
];

export function defaultInit(base) {
  const caps = Object.fromEntries(['paste', 'hotkey', 'menu', 'login', 'ignore', 'ocr', 'drag', 'files', 'concealed', 'position', 'images', 'quit', 'shots', 'ocrAr'].map((k) => [k, true]));
  return {
    type: 'init', platform: 'linux', version: VERSION, mod: 'Ctrl', imgBase: `${base}img/`, ax: true, locale: 'en-US',
    caps, shortcuts: SHORTCUTS, apps: ['Firefox', 'KeePassXC', 'Terminal'], state: '', backup: '',
  };
}

// The five clips the program's self-check sends.
export const SAMPLES = [
  { type: 'clip', t: 'https://example.com/quillmar/selftest', src: 'Safari', at: 1 },
  { type: 'clip', t: '#1565C0', src: 'Figma', at: 2 },
  { type: 'clip', t: '+971 2 444 0000', src: 'Contacts', at: 3 },
  { type: 'clip', t: 'مرحبا بكم في Quillmar', src: 'Notes', at: 4 },
  { type: 'clip', t: '4111 1111 1111 1111', src: 'Safari', at: 5 },
];
