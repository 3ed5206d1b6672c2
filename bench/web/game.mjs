// The game's frames in the browser, unthrottled, as a narrow phone: a bot game's frames (the time
// the page's main thread spends in each, from the game's own frame statistics) and the frames an
// idle start screen draws in 10 s.
//   node bench/web/game.mjs --dir build/web/site [--seed 7]
// Run it from tests/web's installed packages (tests/web/run installs them).
import { parseArgs } from 'node:util';
import { launchBrowser, WebPage, phones } from '../../tests/web/lib/browser.mjs';
import { serveFolder } from '../../tests/web/lib/server.mjs';

const { values: o } = parseArgs({ options: { dir: { type: 'string' }, seed: { type: 'string', default: '7' } } });
if (!o.dir) {
  console.error('usage: game.mjs --dir SITE [--seed S]');
  process.exit(2);
}
const site = await serveFolder(o.dir);
const browser = await launchBrowser();
const stats = (page) =>
  page.page.evaluate(() => {
    const text = Module.ccall('vorna_stats', 'number', [], []);
    const line = UTF8ToString(text);
    Module._free(text);
    return line;
  });
const parse = (line) => {
  const m = line.match(/frames (\d+) drawn (\d+) mean ([\d.]+) ms p99 ([\d.]+) ms longest ([\d.]+) ms/);
  return { frames: +m[1], drawn: +m[2], mean: +m[3], p99: +m[4], longest: +m[5] };
};

let page = await WebPage.open(browser, { phone: phones.narrow });
await page.goto(site.url, /first frame drawn/);
await page.page.waitForTimeout(3000);
const before = parse(await stats(page));
await page.page.waitForTimeout(10000);
const after = parse(await stats(page));
console.log(`idle start screen: ${after.drawn - before.drawn} frames drawn in 10 s (${after.frames - before.frames} frames stepped)`);
await page.close();

page = await WebPage.open(browser, { phone: phones.narrow });
await page.goto(`${site.url}?autoplay=1&seed=${o.seed}`, /the run ended/, { timeout: 300000 });
const bot = parse(await stats(page));
console.log(`bot game: ${bot.frames} frames, ${bot.drawn} drawn, mean ${bot.mean} ms, p99 ${bot.p99} ms, longest ${bot.longest} ms of main thread`);
await page.close();
await browser.close();
await site.close();
