// The game's browser build in headless Chromium under phone emulation, served by the real
// leaderboard server with --web-root (one origin for the page and the leaderboard). Started by
// tests/web/run-game, which passes the server's address in VORNA_WEB_URL and the desktop program
// in VORNA_DESKTOP.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, WebPage, phones } from './lib/browser.mjs';
import { decodePng } from './lib/png.mjs';

const url = process.env.VORNA_WEB_URL;
const desktop = process.env.VORNA_DESKTOP;
const shots = process.env.VORNA_WEB_SHOTS; // a folder for the screens' pictures, if set
assert.ok(url, 'VORNA_WEB_URL names the server that hosts the build');

const firstFrame = /^\[info\] vornaline -> first frame drawn, (\d+)x(\d+) pixels$/;
let browser;

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function locate(page, objectPath) {
  return page.page.evaluate((p) => {
    const text = Module.ccall('vorna_locate', 'number', ['string'], [p]);
    const json = UTF8ToString(text);
    Module._free(text);
    return JSON.parse(json);
  }, objectPath);
}

async function waitForObject(page, objectPath, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const found = await locate(page, objectPath);
    if (found) return found;
    if (Date.now() > end) throw new Error(`no active object at ${objectPath}`);
    await page.page.waitForTimeout(100);
  }
}

async function tapObject(page, objectPath) {
  const r = await waitForObject(page, objectPath);
  await page.page.touchscreen.tap(r.x + r.w / 2, r.y + r.h / 2);
}

// A finger pressed at one point, dragged in small steps to another, and lifted.
async function touchDrag(page, from, to) {
  const cdp = page.cdp;
  const point = (p) => [{ x: p.x, y: p.y, id: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from) });
  for (let i = 1; i <= 12; ++i) {
    const p = { x: from.x + ((to.x - from.x) * i) / 12, y: from.y + ((to.y - from.y) * i) / 12 };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(p) });
    await page.page.waitForTimeout(16);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

async function shoot(page, name) {
  const png = await page.screenshot();
  if (shots) {
    mkdirSync(shots, { recursive: true });
    writeFileSync(path.join(shots, name + '.png'), png);
  }
  return png;
}

const scorePath = 'Canvas/Panel_Game/Panel_Score/Text_Current_Score';
async function currentScore(page, timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    const text = (await locate(page, scorePath))?.text ?? '';
    if ((text && text !== '0') || Date.now() > end) return text;
    await page.page.waitForTimeout(100);
  }
}

async function startGame(page) {
  await tapObject(page, 'Canvas/Panel_Start/Button_Start');
  await page.waitForLine(/SGameManager -> OnRestartGame/);
  // The three shapes are dealt and slide in.
  return waitForShapes(page);
}

async function waitForShapes(page) {
  const end = Date.now() + 20000;
  for (;;) {
    const holders = await locate(page, 'Holders/ShapeHolders');
    const shapes = holders?.children ?? [];
    if (shapes.length === 3) {
      await page.page.waitForTimeout(600);
      return (await locate(page, 'Holders/ShapeHolders')).children;
    }
    if (Date.now() > end) throw new Error('the shapes were not dealt');
    await page.page.waitForTimeout(100);
  }
}

test('the page loads from the server, draws, and a tap and a touch drag place a shape', async () => {
  const page = await WebPage.open(browser, { phone: phones.narrow });
  const seen = await page.goto(url, firstFrame);
  const [, w, h] = seen.text.match(firstFrame);
  // The back buffer is the viewport in device pixels: sharp at 3x.
  assert.equal(Number(w), 390 * 3);
  assert.equal(Number(h), 844 * 3);
  const canvas = await page.page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { w: c.width, h: c.height, cssW: r.width, cssH: r.height };
  });
  assert.deepEqual(canvas, { w: 1170, h: 2532, cssW: 390, cssH: 844 });
  await shoot(page, 'start-390x844x3');

  const shapes = await startGame(page);
  await shoot(page, 'game-390x844x3');
  const centre = await locate(page, 'Holders/BlockHolders/Block_3_3');
  await touchDrag(page, shapes[0], { x: centre.x, y: centre.y });
  const placed = await page.waitForLine(/^\[info\] SGameManager -> OnSetShape LogPos\(\d+, \d+\) - ShapType:/);
  assert.ok(placed.includes(shapes[0].name.replace('Shape_', '')), `${placed} places ${shapes[0].name}`);
  assert.ok(Number(await currentScore(page)) > 0, 'the placed blocks scored');
  await shoot(page, 'placed-390x844x3');
  assert.deepEqual(page.lines.filter((l) => l.type === 'pageerror' || l.type === 'error'), []);
  await page.close();
});
