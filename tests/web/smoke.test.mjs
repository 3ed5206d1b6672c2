// The web cache's smoke page in headless Chromium, as the two phones the game targets: SDL2 must
// get a WebGL renderer, SDL_ttf must draw text from the preloaded font, and the screenshot must
// show what the program says it drew. Build the page first (tests/web/run does both).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, WebPage, phones } from './lib/browser.mjs';
import { serveFolder } from './lib/server.mjs';
import { decodePng } from './lib/png.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = process.env.VORNA_WEB_SMOKE_DIR ?? path.join(repo, 'build/web/smoke');

let server;
let browser;
before(async () => {
  assert.ok(existsSync(path.join(buildDir, 'index.html')),
    `no smoke page in ${buildDir}: run tests/web/run (or build tests/web/smoke with emcmake)`);
  server = await serveFolder(buildDir);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const numbers = (s) => s.split(',').map(Number);

// "smoke: first frame renderer=opengles2 size=320x200 clear=r,g,b rect=x,y,w,h:r,g,b text=x,y,w,h
//  png=ok audio=ok"
function parseFirstFrame(line) {
  const m = line.match(/renderer=(\S+) size=(\d+)x(\d+) clear=([\d,]+) rect=([\d,]+):([\d,]+) text=([\d,]+) png=(\S+) audio=(.+)$/);
  assert.ok(m, `unexpected first-frame line: ${line}`);
  return {
    renderer: m[1],
    size: [Number(m[2]), Number(m[3])],
    clear: numbers(m[4]),
    rect: numbers(m[5]),
    rectColour: numbers(m[6]),
    text: numbers(m[7]),
    png: m[8],
    audio: m[9],
  };
}

// Colours may come back off by a little after WebGL and the compositor.
function assertColour(actual, expected, where) {
  const off = Math.max(...expected.map((c, i) => Math.abs(c - actual[i])));
  assert.ok(off <= 3, `${where}: expected rgb(${expected}), got rgb(${actual.slice(0, 3)})`);
}

for (const [name, phone] of Object.entries(phones)) {
  test(`smoke page draws its first frame on the ${name} phone`, async () => {
    const page = await WebPage.open(browser, { phone });
    try {
      const seen = await page.goto(server.url, /smoke: first frame/, { timeout: 30000 });
      const frame = parseFirstFrame(seen.text);
      assert.equal(frame.renderer, 'opengles2', 'SDL fell back from WebGL');
      assert.equal(frame.png, 'ok', 'SDL_image PNG save and load');
      assert.equal(frame.audio, 'ok', 'SDL_mixer audio device and WAV');
      const errors = page.lines.filter((l) => l.type === 'error' || l.type === 'pageerror');
      assert.deepEqual(errors, [], 'the page logged errors');

      const box = await page.page.evaluate(() => {
        const c = document.getElementById('canvas');
        const r = c.getBoundingClientRect();
        return { x: r.x, y: r.y, w: r.width, h: r.height, dpr: window.devicePixelRatio };
      });
      assert.ok(Math.abs(box.dpr - phone.deviceScaleFactor) < 1e-3, `devicePixelRatio ${box.dpr}`);
      const shot = decodePng(await page.screenshot());
      // Canvas pixel (x, y) to screenshot pixel.
      const sx = (box.w / frame.size[0]) * box.dpr;
      const sy = (box.h / frame.size[1]) * box.dpr;
      const at = (x, y) => shot.pixel((box.x * box.dpr) + x * sx, (box.y * box.dpr) + y * sy);

      const [rx, ry, rw, rh] = frame.rect;
      assertColour(at(rx + rw / 2, ry + rh / 2), frame.rectColour, 'middle of the rectangle');
      const [tx, ty, tw, th] = frame.text;
      // Beside the rectangle and below the text: only the clear colour.
      assertColour(at(rx + rw + 20, ry + rh / 2), frame.clear, 'right of the rectangle');
      assertColour(at(frame.size[0] - 5, frame.size[1] - 5), frame.clear, 'bottom-right corner');
      assertColour(at(tx + tw / 2, ty + th + 10), frame.clear, 'below the text');

      // The text is white on the clear colour: some of its box must be near white, most not.
      let light = 0, total = 0;
      for (let y = ty; y < ty + th; y += 1) {
        for (let x = tx; x < tx + tw; x += 1) {
          const [r, g, b] = at(x + 0.5, y + 0.5);
          if (r > 200 && g > 200 && b > 200) ++light;
          ++total;
        }
      }
      assert.ok(light > total * 0.05 && light < total * 0.6,
        `text box ${tw}x${th}: ${light} of ${total} pixels are near white`);
    } finally {
      await page.close();
    }
  });
}
