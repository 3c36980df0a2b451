// The web page's figures: the size of what a browser downloads (raw and
// gzipped), the time to the first picture, the pass rate over 10 s at the
// default speed and the CPU share of the browser's processes while the
// object turns and while paused, in Chromium and Firefox ESR.
//
// usage: node page_figures.mjs PAGE_FOLDER [SECONDS]    (tools/web-figures)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {
  close, cpuShare, launch, openPage, passRate, servePage, sleep,
} from './harness.mjs';

const folder = fs.realpathSync(process.argv[2] || 'build-web/page');
const seconds = Number(process.argv[3] || 10);
const loads = 5;

function kilobytes(bytes) {
  return `${(bytes / 1000).toFixed(1)} KB`;
}

for (const name of ['pointspin.wasm', 'pointspin.js', 'index.html', 'pointspin.html']) {
  const bytes = fs.readFileSync(path.join(folder, name));
  console.log(`${name}: ${kilobytes(bytes.length)}, ${kilobytes(zlib.gzipSync(bytes, { level: 9 }).length)} gzipped`);
}
console.log(`load average before: ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);

const server = await servePage(folder);
for (const browserName of ['chromium', 'firefox']) {
  const browser = await launch(browserName);
  const firstPictures = [];
  for (let i = 0; i < loads; i += 1) {
    const page = await openPage(browser, server.url);
    await page.waitForFunction(() => Module.pointspinPage.stats.firstPictureAt !== null, { polling: 20 });
    firstPictures.push(await page.evaluate(() => Module.pointspinPage.stats.firstPictureAt));
    await page.close();
  }
  firstPictures.sort((a, b) => a - b);
  const page = await openPage(browser, server.url);
  await page.waitForFunction(() => Module.pointspinPage.stats.firstPictureAt !== null, { polling: 50 });
  await page.keyboard.press('Enter');
  await sleep(1000);
  const rate = await passRate(page, seconds);
  const turning = await cpuShare(browser, seconds);
  await page.keyboard.press('p');
  await sleep(2000);  // what the browser does once after a change settles
  const paused = await cpuShare(browser, seconds);
  console.log(`${browserName}: first picture ${firstPictures.map((t) => t.toFixed(0)).join(' / ')} ms after ` +
    `navigation (median ${firstPictures[Math.floor(loads / 2)].toFixed(0)}); ${rate.toFixed(3)} passes/s over ` +
    `${seconds} s (nominal 39.999, ${((rate / 39.999 - 1) * 100).toFixed(2)} %); CPU of the browser's processes ` +
    `${(turning * 100).toFixed(1)} % of a core turning, ${(paused * 100).toFixed(2)} % paused`);
  await page.close();
  await close(browser);
}
server.close();
console.log(`load average after: ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
