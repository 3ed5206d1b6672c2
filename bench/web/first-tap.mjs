// What a player's first tap costs the page: the page's audio starts and the music is made on the
// main thread (a page has no other). Records the gaps between animation frames and the long tasks
// (50 ms or more) from the tap until the music is heard and 3 s beyond, as a narrow phone,
// unthrottled, the audio context held until the tap as on a phone.
//   node bench/web/first-tap.mjs --dir build/web/site [--runs 3]
// Run it from tests/web's installed packages (tests/web/run installs them).
import { parseArgs } from 'node:util';
import { launchBrowser, WebPage, phones } from '../../tests/web/lib/browser.mjs';
import { serveFolder } from '../../tests/web/lib/server.mjs';
import { firstFrame, holdAudioUntilTap, listenToSpeaker } from '../../tests/web/lib/game.mjs';

const { values: o } = parseArgs({ options: { dir: { type: 'string' }, runs: { type: 'string', default: '3' } } });
if (!o.dir) {
  console.error('usage: first-tap.mjs --dir SITE [--runs N]');
  process.exit(2);
}
const site = await serveFolder(o.dir);
const browser = await launchBrowser();

for (let run = 1; run <= Number(o.runs); ++run) {
  const page = await WebPage.open(browser, { phone: phones.narrow });
  await holdAudioUntilTap(page);
  await page.goto(site.url, firstFrame);
  await page.page.waitForTimeout(2000);
  await listenToSpeaker(page);
  await page.page.evaluate(() => {
    window.__gaps = [];
    window.__long = [];
    let last = performance.now();
    const frame = (now) => {
      window.__gaps.push(now - last);
      last = now;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__long.push(e.duration);
    }).observe({ type: 'longtask' });
  });
  // A tap on the start screen's empty top, so that nothing but the audio answers it.
  const tappedAt = Date.now();
  const view = page.page.viewportSize();
  await page.page.touchscreen.tap(Math.round(view.width / 2), Math.round(view.height * 0.07));
  let heardAfter = null;
  while (Date.now() - tappedAt < 20000) {
    await page.page.waitForTimeout(100);
    if ((await page.page.evaluate(() => window.__loudest)) > 0.01) {
      heardAfter = Date.now() - tappedAt;
      break;
    }
  }
  await page.page.waitForTimeout(3000);
  const { gaps, long } = await page.page.evaluate(() => ({ gaps: window.__gaps, long: window.__long }));
  const sorted = [...gaps].sort((a, b) => a - b);
  const p99 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.99))];
  console.log(
    `run ${run}: music heard ${heardAfter === null ? 'never' : `${heardAfter} ms after the tap`}; ` +
      `${gaps.length} animation frames, longest gap ${sorted.at(-1).toFixed(1)} ms, p99 ${p99.toFixed(1)} ms, ` +
      `gaps over 50 ms: ${gaps.filter((g) => g > 50).length}; long tasks: ${long.length ? long.map((d) => d.toFixed(0)).join(', ') + ' ms' : 'none'}`,
  );
  await page.close();
}
await browser.close();
await site.close();
