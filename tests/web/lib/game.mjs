// What the browser checks do to the game: find an object of its scene (the page's exported
// locator), tap it, drag a finger, wait for the shapes, keep a picture of the screen.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const shots = process.env.VORNA_WEB_SHOTS; // a folder for the screens' pictures, if set

export const firstFrame = /^\[info\] vornaline -> first frame drawn, (\d+)x(\d+) pixels$/;

export async function locate(page, objectPath) {
  return page.page.evaluate((p) => {
    const text = Module.ccall('vorna_locate', 'number', ['string'], [p]);
    const json = UTF8ToString(text);
    Module._free(text);
    return JSON.parse(json);
  }, objectPath);
}

export async function waitForObject(page, objectPath, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const found = await locate(page, objectPath);
    if (found) return found;
    if (Date.now() > end) throw new Error(`no active object at ${objectPath}`);
    await page.page.waitForTimeout(100);
  }
}

export async function waitForGone(page, objectPath, timeout = 10000) {
  const end = Date.now() + timeout;
  while (await locate(page, objectPath)) {
    if (Date.now() > end) throw new Error(`${objectPath} is still there`);
    await page.page.waitForTimeout(100);
  }
}

export async function tapObject(page, objectPath) {
  const r = await waitForObject(page, objectPath);
  await page.page.touchscreen.tap(r.x + r.w / 2, r.y + r.h / 2);
}

// A finger pressed at one point, dragged in small steps to another, and lifted.
export async function touchDrag(page, from, to) {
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

export async function shoot(page, name) {
  const png = await page.screenshot();
  if (shots) {
    mkdirSync(shots, { recursive: true });
    writeFileSync(path.join(shots, name + '.png'), png);
  }
  return png;
}

export const scorePath = 'Canvas/Panel_Game/Panel_Score/Text_Current_Score';
export async function currentScore(page, timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    const text = (await locate(page, scorePath))?.text ?? '';
    if ((text && text !== '0') || Date.now() > end) return text;
    await page.page.waitForTimeout(100);
  }
}

export async function startGame(page) {
  await tapObject(page, 'Canvas/Panel_Start/Button_Start');
  await page.waitForLine(/SGameManager -> OnRestartGame/);
  // The three shapes are dealt and slide in.
  return waitForShapes(page);
}

export async function waitForShapes(page) {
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

// Headless Chromium lets any page play at once; a phone's browser holds an audio context until the
// player touches the page. Every context the page makes from now on starts held, as there.
export async function holdAudioUntilTap(page) {
  await page.page.addInitScript(() => {
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
      constructor(...args) {
        super(...args);
        this.suspend();
      }
    };
  });
}

// Listens to what the mixer hands the browser: window.__loudest is the loudest sample of any buffer
// since the last reset (set it to 0 to start again). The page's audio must exist (after the first frame).
export async function listenToSpeaker(page) {
  await page.page.evaluate(() => {
    const node = Module.SDL2.audio.scriptProcessorNode;
    const original = node.onaudioprocess;
    window.__loudest = 0;
    node.onaudioprocess = (e) => {
      original(e);
      for (let c = 0; c < e.outputBuffer.numberOfChannels; ++c)
        for (const v of e.outputBuffer.getChannelData(c)) window.__loudest = Math.max(window.__loudest, Math.abs(v));
    };
  });
}
