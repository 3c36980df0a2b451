// What the browser tests and the page's figures share: the page served on
// the loopback, Debian's Chromium and Firefox ESR launched headless with a
// fresh profile, the native program's reference pictures, the canvas's
// pixels, the CPU time of a browser's processes.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { PNG } from 'pngjs';
import puppeteer from 'puppeteer-core';

export const pictureWidth = 640;
export const pictureHeight = 480;

// The machine has no network: nothing of the browsers' own may try it.
const chromiumFlags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

function which(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  return null;
}

export const browserPaths = {
  chromium: process.env.CHROMIUM || which('chromium'),
  firefox: process.env.FIREFOX || which('firefox-esr'),
};

export function freshProfile() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'pointspin-profile-'));
}

export async function launch(name) {
  const profile = freshProfile();
  const browser = name === 'chromium'
    ? await puppeteer.launch({
      executablePath: browserPaths.chromium, headless: true, args: [...chromiumFlags, `--user-data-dir=${profile}`],
    })
    : await puppeteer.launch({
      browser: 'firefox', executablePath: browserPaths.firefox, headless: true, userDataDir: profile,
    });
  browser.profile = profile;
  return browser;
}

export async function close(browser) {
  await browser.close();
  fs.rmSync(browser.profile, { recursive: true, force: true });
}

const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// The page's folder over http on 127.0.0.1 (Chromium fetches no wasm from a
// file:// page); only the folder's own files.
export async function servePage(folder) {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.replace(/^\/$/, '/index.html');
    const file = path.join(folder, path.normalize(name));
    if (!file.startsWith(folder + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'content-type': contentTypes[path.extname(file)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.url = `http://127.0.0.1:${server.address().port}/`;
  return server;
}

// A tab on the page. `hook`, when given, is the test hook's settings (see
// page.js), set by a script run before the page's own. Every keydown is
// logged with whether the page kept it from the browser: the log's listener
// runs after the page's.
export async function openPage(browser, url, { hook = null, viewport = { width: 1280, height: 1000 } } = {}) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument((hookText) => {
    if (hookText) globalThis.pointspinTest = JSON.parse(hookText);
    globalThis.keyLog = [];
    window.addEventListener('keydown', (event) => {
      globalThis.keyLog.push({ key: event.key, kept: event.defaultPrevented, trusted: event.isTrusted });
    });
  }, hook ? JSON.stringify(hook) : '');
  await page.goto(url);
  return page;
}

export function sleep(milliseconds) {
  return new Promise((resolve) => setTimeout(resolve, milliseconds));
}

// The canvas as RGBA bytes.
export async function canvasPixels(page) {
  const text = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let bytes = '';
    for (let at = 0; at < data.length; at += 0x8000) bytes += String.fromCharCode.apply(null, data.subarray(at, at + 0x8000));
    return btoa(bytes);
  });
  return Buffer.from(text, 'base64');
}

// The native program's picture at the end of a headless run, as RGBA bytes.
export function referencePixels(program, script, seed) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'pointspin-reference-')), 'reference.png');
  execFileSync(program, ['--headless', '--keys', script, '--seed', String(seed), '--png', file]);
  const png = PNG.sync.read(fs.readFileSync(file));
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  return png.data;
}

// How many pixels differ, and where the first one is.
export function comparePixels(actual, expected) {
  let differing = 0;
  let first = null;
  for (let i = 0; i < pictureWidth * pictureHeight; i += 1) {
    const at = i * 4;
    if (actual[at] !== expected[at] || actual[at + 1] !== expected[at + 1] || actual[at + 2] !== expected[at + 2]) {
      differing += 1;
      if (first === null) first = { x: i % pictureWidth, y: Math.floor(i / pictureWidth) };
    }
  }
  return { differing, first };
}

export function writePng(file, rgba) {
  const png = new PNG({ width: pictureWidth, height: pictureHeight });
  rgba.copy(png.data);
  fs.writeFileSync(file, PNG.sync.write(png));
}

// A headless key script ("Enter x*5 F1&F2 Idle*3") as the hook's steps: key
// names as KeyboardEvent.key gives them. "hold" is the hook's own step.
const browserNames = {
  esc: 'Escape', space: ' ', enter: 'Enter', tab: 'Tab', backspace: 'Backspace', up: 'ArrowUp', down: 'ArrowDown',
  left: 'ArrowLeft', right: 'ArrowRight', home: 'Home', end: 'End', pgup: 'PageUp', pgdn: 'PageDown',
  ins: 'Insert', del: 'Delete', shift: 'Shift',
};
for (let n = 1; n <= 12; n += 1) browserNames[`f${n}`] = `F${n}`;

export function stepsOf(script) {
  const steps = [];
  for (let token of script.split(/\s+/).filter(Boolean)) {
    let repeat = 1;
    const star = token.lastIndexOf('*');
    if (star > 0 && /^\d+$/.test(token.slice(star + 1))) {
      repeat = Number(token.slice(star + 1));
      token = token.slice(0, star);
    }
    let step;
    if (token === 'hold') {
      step = 'hold';
    } else if (token.toLowerCase() === 'idle') {
      step = [];
    } else {
      const atoms = token.length === 1 ? [token] : token.split('&');
      step = atoms.map((atom) => {
        if (atom.length === 1) return atom;
        const name = browserNames[atom.toLowerCase()];
        if (!name) throw new Error(`no browser key for '${atom}'`);
        return name;
      });
    }
    for (let i = 0; i < repeat; i += 1) steps.push(step);
  }
  return steps;
}

// Until the hook's steps are used up and the last frame is on the canvas.
export async function waitForStepsDone(page, timeout = 60000) {
  await page.waitForFunction(() => {
    const test = Module.pointspinPage && Module.pointspinPage.test;
    return test && test.status.state === 'done' && !Module.pointspinPage.framePending();
  }, { timeout, polling: 50 });
}

export async function waitForState(page, state, timeout = 30000) {
  await page.waitForFunction((wanted) => Module.pointspinPage.test.status.state === wanted,
    { timeout, polling: 20 }, state);
}

// CPU seconds used so far by a process and its descendants.
export function treeCpuSeconds(rootPid) {
  const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
  const parents = new Map();
  const ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;  // gone meanwhile
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parents.set(Number(entry), Number(fields[1]));
    ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));  // utime + stime
  }
  let total = 0;
  for (const [pid, own] of ticks) {
    for (let at = pid; at > 1; at = parents.get(at) || 0) {
      if (at === rootPid) {
        total += own;
        break;
      }
    }
  }
  return total / ticksPerSecond;
}

// The share of one core a browser's processes take over `seconds`.
export async function cpuShare(browser, seconds) {
  const pid = browser.process().pid;
  const before = treeCpuSeconds(pid);
  const start = performance.now();
  await sleep(seconds * 1000);
  const elapsed = (performance.now() - start) / 1000;
  return (treeCpuSeconds(pid) - before) / elapsed;
}

// Frames of the object the page has shown, and when the last was shown.
export async function frameCount(page) {
  return page.evaluate(() => ({
    frames: Module.pointspinPage.stats.objectFrames,
    at: Module.pointspinPage.stats.lastObjectFrameAt,
  }));
}

// Passes a second over `seconds` at whatever speed runs (every pass shows
// one frame of the object).
export async function passRate(page, seconds) {
  const start = await frameCount(page);
  await sleep(seconds * 1000);
  const end = await frameCount(page);
  return ((end.frames - start.frames) * 1000) / (end.at - start.at);
}
