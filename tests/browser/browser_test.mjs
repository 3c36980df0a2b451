// The page in Debian's Chromium and Firefox ESR, headless, driven as a
// person would drive it: the canvas compared pixel for pixel with the
// native program's headless picture of the same keys and seed; keys that
// the browser would otherwise take; pause, Shift, the end; the pass rate
// and the CPU share while paused; a hidden tab; full screen; the on-screen
// keys of a touch screen; the single-file page opened from disk.
//
// usage: node browser_test.mjs    (POINTSPIN_PAGE: the page's folder;
// POINTSPIN: the native program). Exits 77 (skipped) when the page, the
// program, a browser or the npm packages are missing, except under CI.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

const pageFolder = process.env.POINTSPIN_PAGE;
const program = process.env.POINTSPIN;
const seed = 12345;

const missing = [];
if (!pageFolder || !fs.existsSync(path.join(pageFolder || '', 'index.html'))) missing.push('the page (POINTSPIN_PAGE)');
if (!program || !fs.existsSync(program)) missing.push('the native program (POINTSPIN)');
if (!fs.existsSync(new URL('node_modules/puppeteer-core', import.meta.url))) missing.push('the npm packages');
const harness = missing.length ? null : await import('./harness.mjs');
if (harness) {
  for (const [name, where] of Object.entries(harness.browserPaths)) if (!where) missing.push(name);
}
if (missing.length) {
  console.log(`browser tests: missing ${missing.join(', ')} (bash tools/setup installs them)`);
  process.exit(process.env.CI ? 1 : 77);
}
const {
  canvasPixels, close, comparePixels, cpuShare, frameCount, launch, openPage, passRate, referencePixels,
  servePage, sleep, stepsOf, waitForState, waitForStepsDone, writePng,
} = harness;

// Key scripts in the headless syntax, each run in the page through the
// test hook and natively with --headless, with the same seed.
const scripts = [
  ['the intro screen, prompt shown', 'Idle'],
  ['the first frames, default toggles', 'Enter Idle*10'],
  ['every show/hide toggle on, then off again', 'Enter F1 F2 F3 F4 F5 o Idle*3 F1 F2 F3 F4 F5 o Idle'],
  ['rotation step up and down, reversed', 'Enter Right*5 Idle*4 Left*2 . Idle*4'],
  ['points shown: more, then fewer than the least', 'Enter Up*4 Idle*2 Down*12 Idle*2'],
  ['speed: faster to the limit, then slower', 'Enter l*12 Idle*30 m*3 Idle*3'],
  ['vision angle and picture size', 'Enter +*4 -*10 Idle*2 * * * / Idle*2'],
  ['moves along x and y', 'Enter x*5 y*3 w*2 t*7 Idle*3'],
  ['the four presets', 'Enter 1 Idle*3 2 Idle*3 3 Idle*3 4 Idle*3'],
  ['new random objects (F9)', 'Enter F9 Idle*3 F9 Idle*3'],
  ['automatic generation every three turns (F10)', 'Enter F10 Right*14 l*10 Idle*80'],
  ['a pause: empty steps wait, a key ends it and is dropped', 'Enter Idle*3 p Idle*3 x Idle*3'],
  ['Shift alone ends a pause', 'Enter Idle*2 p Shift Idle*3'],
  ['the help screen and back', 'Enter Idle*3 Esc Idle*2 Enter Idle*3'],
  ['the help screen at the end', 'Enter F2 Idle*3 Esc Idle'],
  ['keys of no command, chords', 'Enter Tab Home Del PgUp Ins Backspace F6&F7&F8&F11&F12 Idle*5'],
];

const failures = fs.mkdtempSync(path.join(os.tmpdir(), 'pointspin-browser-failures-'));
let server;
before(async () => {
  server = await servePage(fs.realpathSync(pageFolder));
});
after(() => {
  server.close();
  if (fs.readdirSync(failures).length === 0) fs.rmSync(failures, { recursive: true });
});

// The canvas against the native picture; on a difference both pictures are
// kept for a look.
async function expectNativePicture(page, script, label) {
  const actual = await canvasPixels(page);
  const expected = referencePixels(program, script, seed);
  const { differing, first } = comparePixels(actual, expected);
  if (differing !== 0) {
    const stem = path.join(failures, label.replace(/[^a-z0-9]+/gi, '-'));
    writePng(`${stem}-browser.png`, actual);
    writePng(`${stem}-native.png`, expected);
  }
  assert.equal(differing, 0, `${differing} pixels differ from the native picture, the first at ` +
    `${JSON.stringify(first)}; both pictures are in ${failures}`);
}

async function runScript(browser, script) {
  const page = await openPage(browser, server.url, { hook: { seed, steps: stepsOf(script) } });
  await waitForStepsDone(page);
  return page;
}

async function pressAll(page, keys) {
  for (const key of keys) await page.keyboard.press(key);
}

for (const browserName of ['chromium', 'firefox']) {
  describe(browserName, () => {
    let browser;
    before(async () => {
      browser = await launch(browserName);
    });
    after(async () => {
      await close(browser);
    });

    for (const [description, script] of scripts) {
      test(`${description}: the native picture`, async () => {
        const page = await runScript(browser, script);
        assert.deepEqual(await page.evaluate(() => Module.pointspinPage.test.status.ignoredKeys), 0);
        await expectNativePicture(page, script, `${browserName}-${description}`);
        assert.deepEqual(page.errors, []);
        await page.close();
      });
    }

    test('real keys the browser would take are kept from it and reach the program', async () => {
      const pressed = ['F1', 'F5', 'F10', 'ArrowDown', 'ArrowUp', 'ArrowLeft', 'ArrowRight', 'x'];
      const page = await openPage(browser, server.url, { hook: { seed, steps: stepsOf('Enter Idle*3 hold Idle*10') } });
      await waitForState(page, 'holding');
      await page.evaluate(() => { window.stillThisLoad = true; });
      const pagesBefore = (await browser.pages()).length;
      await pressAll(page, pressed);
      await page.evaluate(() => Module.pointspinPage.test.release());
      await waitForStepsDone(page);
      const log = await page.evaluate(() => globalThis.keyLog);
      assert.deepEqual(log.map((entry) => entry.key), pressed);
      for (const entry of log) assert.ok(entry.kept, `${entry.key} reached the browser`);
      assert.equal(await page.evaluate(() => window.stillThisLoad), true, 'the page was reloaded');
      assert.equal(await page.evaluate(() => window.scrollY), 0);
      assert.equal((await browser.pages()).length, pagesBefore, 'a page was opened');
      await expectNativePicture(page, 'Enter Idle*3 F1&F5&F10&Down&Up&Left&Right&x Idle*10', `${browserName}-real-keys`);
      await page.close();
    });

    test('a real Shift press ends a pause', async () => {
      const page = await openPage(browser, server.url, { hook: { seed, steps: stepsOf('Enter Idle*3 p hold Idle*3') } });
      await waitForState(page, 'holding');
      await page.evaluate(() => Module.pointspinPage.test.release());
      await waitForState(page, 'running');
      await page.keyboard.press('Shift');
      await waitForStepsDone(page);
      await expectNativePicture(page, 'Enter Idle*3 p Shift Idle*3', `${browserName}-shift`);
      await page.close();
    });

    test('the default speed: 40 passes a second; paused, next to no CPU; SPACE ends', async () => {
      const page = await openPage(browser, server.url);
      await page.waitForFunction(() => Module.pointspinPage.stats.firstPictureAt !== null, { polling: 50 });
      const firstPicture = await page.evaluate(() => Module.pointspinPage.stats.firstPictureAt);
      await page.keyboard.press('Enter');
      await sleep(1000);
      const rate = await passRate(page, 10);
      const running = await cpuShare(browser, 5);
      await page.keyboard.press('p');
      await sleep(2000);  // what the browser does once after a change settles
      const paused = await cpuShare(browser, 10);
      console.log(`${browserName}: first picture ${firstPicture.toFixed(0)} ms after navigation; ` +
        `${rate.toFixed(3)} passes/s; CPU ${(running * 100).toFixed(1)} % of a core turning, ` +
        `${(paused * 100).toFixed(2)} % paused`);
      assert.ok(Math.abs(rate / 39.999 - 1) < 0.02, `${rate} passes/s`);
      assert.ok(paused < 0.02, `${(paused * 100).toFixed(2)} % of a core while paused`);
      await page.keyboard.press('x');  // ends the pause, and is dropped
      await page.keyboard.press(' ');
      await page.waitForFunction(() => document.getElementById('notice').textContent !== '', { polling: 50 });
      assert.equal(await page.evaluate(() => document.getElementById('notice').textContent),
        'ended \u2014 reload to start again');
      assert.equal(await page.evaluate(() => document.getElementById('screen').hidden), true);
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('a hidden page makes no passes, and catches up none when shown', async () => {
      const page = await openPage(browser, server.url);
      await page.waitForFunction(() => Module.pointspinPage.stats.firstPictureAt !== null, { polling: 50 });
      await page.keyboard.press('Enter');
      await sleep(500);
      const other = await browser.newPage();
      await other.bringToFront();
      await sleep(300);  // the pass under way when the page was hidden
      const hiddenFrom = await frameCount(page);
      await sleep(3000);
      const hiddenTo = await frameCount(page);
      assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
      assert.ok(hiddenTo.frames - hiddenFrom.frames <= 1, `${hiddenTo.frames - hiddenFrom.frames} passes while hidden`);
      assert.equal(await page.evaluate(() => document.getElementById('notice').textContent), 'click to start');
      await page.bringToFront();
      await other.close();
      const shownAt = await frameCount(page);
      await sleep(1000);
      const second = (await frameCount(page)).frames - shownAt.frames;
      assert.ok(second >= 36 && second <= 42, `${second} passes in the first second back`);
      assert.equal(await page.evaluate(() => document.getElementById('notice').textContent), '');
      await page.close();
    });

    test('the single-file page runs from disk', async () => {
      const page = await openPage(browser, pathToFileURL(path.join(pageFolder, 'pointspin.html')).href,
        { hook: { seed, steps: stepsOf('Enter F1 Idle*5') } });
      await waitForStepsDone(page);
      await expectNativePicture(page, 'Enter F1 Idle*5', `${browserName}-single-file`);
      await page.close();
    });

    test('the canvas takes the largest whole scale that fits, letterboxed', async () => {
      const page = await openPage(browser, server.url, { viewport: { width: 1400, height: 1000 } });
      const box = await page.evaluate(() => {
        const rect = document.getElementById('screen').getBoundingClientRect();
        return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
      });
      assert.deepEqual(box, { x: 60, y: 20, width: 1280, height: 960 });
      await page.close();
    });

    test('full screen: the button, a double-click, Alt+Enter (which the program does not get)', async () => {
      const page = await openPage(browser, server.url);
      await page.waitForFunction(() => Module.pointspinPage.stats.firstPictureAt !== null, { polling: 50 });
      const fullScreen = () => page.evaluate(() => document.fullscreenElement !== null);
      await page.click('#full-screen');
      await page.waitForFunction(() => document.fullscreenElement !== null, { polling: 50 });
      await page.click('#screen', { count: 2 });
      await page.waitForFunction(() => document.fullscreenElement === null, { polling: 50 });
      await page.keyboard.down('Alt');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Alt');
      await page.waitForFunction(() => document.fullscreenElement !== null, { polling: 50 });
      assert.equal(await fullScreen(), true);
      await sleep(300);
      assert.equal(await page.evaluate(() => Module.pointspinPage.stats.objectFrames), 0, 'Enter left the intro');
      await page.close();
    });

    if (browserName === 'chromium') {
      test('on a touch screen the on-screen keys drive the program until a real key is pressed', async () => {
        const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
        const page = await openPage(browser, server.url,
          { hook: { seed, steps: stepsOf('hold hold Idle*3') }, viewport: phone });
        assert.equal(await page.evaluate(() => document.getElementById('keys').hidden), false);
        const width = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().width);
        assert.ok(width <= 390, `the canvas is ${width} px wide on a 390 px screen`);
        const tap = (key) => page.tap(`#keys button[data-key="${key}"]`);
        await waitForState(page, 'holding');
        await tap('o');
        await page.evaluate(() => Module.pointspinPage.test.release());
        await page.waitForFunction(() => Module.pointspinPage.test.status.stepsTaken === 2 &&
          Module.pointspinPage.test.status.state === 'holding', { polling: 20 });
        for (const key of ['F1', 'F2', 'ArrowRight']) await tap(key);
        await page.evaluate(() => Module.pointspinPage.test.release());
        await waitForStepsDone(page);
        await expectNativePicture(page, 'o F1&F2&Right Idle*3', 'chromium-touch');
        await page.keyboard.press('Shift');
        assert.equal(await page.evaluate(() => document.getElementById('keys').hidden), true);
        await page.close();
      });
    }
  });
}
