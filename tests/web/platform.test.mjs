// What the browser does differently from the desktop, tried as a phone's player meets it: sound
// that waits for a tap, the share sheet or a download, two tabs on one storage, a damaged stored
// value, a rotated phone, a double tap, and a leaderboard that answers too much, never or slowly.
// Started by tests/web/run-game (VORNA_WEB_URL: the real server with the site; VORNA_WEB_SITE: the
// site's folder, served here too by a server whose leaderboard misbehaves on purpose).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launchBrowser, WebPage, phones } from './lib/browser.mjs';
import { serveFolder } from './lib/server.mjs';
import { firstFrame, holdAudioUntilTap, listenToSpeaker, locate, tapObject, waitForObject } from './lib/game.mjs';

const url = process.env.VORNA_WEB_URL;
const siteDir = process.env.VORNA_WEB_SITE;
assert.ok(url && siteDir, 'VORNA_WEB_URL and VORNA_WEB_SITE name the server and the site');

const pngSignature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const prefsKey = 'vornaline/prefs.json';
let browser;

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const texts = (page) => page.lines.map((l) => l.text);
const endScore = (page) => Number(texts(page).map((t) => t.match(/^autoplay: game 1 ended with score (\d+)$/)).find(Boolean)?.[1]);

test('sound waits for the first tap, then plays', async () => {
  const page = await WebPage.open(browser, { phone: phones.narrow });
  await holdAudioUntilTap(page);
  await page.goto(url, firstFrame);
  await page.page.waitForTimeout(1000);
  assert.equal(await page.page.evaluate(() => Module.SDL2?.audioContext?.state), 'suspended');
  await listenToSpeaker(page);
  await tapObject(page, 'Canvas/Panel_Start/Button_Settings');
  const end = Date.now() + 15000;
  let state, loudest = 0;
  while (Date.now() < end && !(state === 'running' && loudest > 0.01)) {
    await page.page.waitForTimeout(200);
    [state, loudest] = await page.page.evaluate(() => [Module.SDL2.audioContext.state, window.__loudest]);
  }
  assert.equal(state, 'running', 'the tap starts the audio');
  assert.ok(loudest > 0.01, `the tap's click or the music reaches the speaker (loudest sample ${loudest})`);
  // The click is over within a tenth of a second; what sounds after that is the music, made on
  // the page's one thread a few milliseconds a frame.
  await page.page.waitForTimeout(500);
  await page.page.evaluate(() => (window.__loudest = 0));
  const musicBy = Date.now() + 15000;
  loudest = 0;
  while (Date.now() < musicBy && !(loudest > 0.01)) {
    await page.page.waitForTimeout(200);
    loudest = await page.page.evaluate(() => window.__loudest);
  }
  assert.ok(loudest > 0.01, `the music reaches the speaker (loudest sample ${loudest})`);
  await page.close();
});

test('share: the Web Share API gets the PNG where the browser has it, a download where it has not', async () => {
  // Headless Chromium on Linux has no share sheet: this one takes the file as a phone's would.
  const page = await WebPage.open(browser, { phone: phones.narrow });
  await page.page.addInitScript(() => {
    window.__shared = [];
    navigator.canShare = (data) => Array.isArray(data?.files) && data.files.every((f) => f.type === 'image/png');
    navigator.share = async (data) => {
      const f = data.files[0];
      window.__shared.push({ name: f.name, type: f.type, text: data.text, head: [...new Uint8Array(await f.slice(0, 8).arrayBuffer())], size: f.size });
    };
  });
  await page.goto(new URL('?script=share.txt&seed=5', url).href, /the run ended \(0\)/, { timeout: 240000 });
  await page.waitForLine(/WebShareSheet -> shared through the browser/, 1);
  const shared = await page.page.evaluate(() => window.__shared);
  assert.equal(shared.length, 1, 'one press, one share');
  assert.equal(shared[0].name, 'vornaline-score.png');
  assert.deepEqual(shared[0].head, pngSignature);
  assert.ok(shared[0].size > 10000, `a whole screen (${shared[0].size} bytes)`);
  assert.ok(shared[0].text.length > 0, 'with the game\'s message');
  await page.close();

  const plain = await WebPage.open(browser, { phone: phones.narrow });
  const download = plain.page.waitForEvent('download', { timeout: 240000 });
  await plain.goto(new URL('?script=share.txt&seed=5', url).href, /the run ended \(0\)/, { timeout: 240000 });
  const file = await download;
  assert.equal(file.suggestedFilename(), 'vornaline-score.png');
  const bytes = readFileSync(await file.path());
  assert.deepEqual([...bytes.subarray(0, 8)], pngSignature);
  await plain.waitForLine(/WebShareSheet -> the picture is downloaded/, 1);
  await plain.close();
});

test('two tabs never lower each other\'s best', async () => {
  const first = await WebPage.open(browser, { phone: phones.narrow, cold: false });
  await first.goto(url, firstFrame);
  await first.page.evaluate((key) => localStorage.setItem(key, JSON.stringify({ MAX_SCORE: 0 })), prefsKey);
  const second = await first.newTab({ phone: phones.narrow });
  // The second tab starts a bot game knowing a best of 0; meanwhile the first writes a higher best,
  // as a game it finished would.
  const ended = second.goto(new URL('?autoplay=1&seed=11', url).href, /the run ended \(0\)/, { timeout: 240000 });
  await second.waitForLine(firstFrame);
  await first.page.evaluate((key) => {
    const prefs = JSON.parse(localStorage.getItem(key));
    localStorage.setItem(key, JSON.stringify({ ...prefs, MAX_SCORE: 999999 }));
  }, prefsKey);
  await ended;
  const score = endScore(second);
  assert.ok(score > 0 && score < 999999, `the second tab's game scored ${score}`);
  const stored = await first.page.evaluate((key) => JSON.parse(localStorage.getItem(key)), prefsKey);
  assert.equal(stored.MAX_SCORE, 999999, 'the other tab\'s higher best stays');
  await second.close();
  await first.close();
});

test('a damaged stored value is kept aside, and the game\'s best is stored anew', async () => {
  const page = await WebPage.open(browser, { phone: phones.narrow, cold: false });
  await page.goto(url, firstFrame);
  const damaged = '{"MAX_SCORE": 4200, "SOUND_ON": 1, "DEVI';
  await page.page.evaluate(([key, text]) => localStorage.setItem(key, text), [prefsKey, damaged]);
  await page.goto(new URL('?autoplay=1&seed=11', url).href, /the run ended \(0\)/, { timeout: 240000 });
  assert.ok(texts(page).some((t) => t.includes(`${prefsKey} is unreadable`)), 'the damage is reported');
  const storage = await page.page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
  const asides = Object.keys(storage).filter((k) => k.startsWith(`${prefsKey}.damaged-`));
  assert.equal(asides.length, 1, `one copy kept aside (${Object.keys(storage)})`);
  assert.equal(storage[asides[0]], damaged, 'byte for byte');
  assert.equal(JSON.parse(storage[prefsKey]).MAX_SCORE, endScore(page));
  await page.close();
});

test('a rotated phone: the canvas follows the viewport, sharp', async () => {
  const page = await WebPage.open(browser, { phone: phones.narrow });
  await page.goto(url, firstFrame);
  const size = () =>
    page.page.evaluate(() => {
      const c = document.getElementById('canvas');
      return { w: c.width, h: c.height, dpr: devicePixelRatio, vw: innerWidth, vh: innerHeight };
    });
  for (const viewport of [{ width: 844, height: 390 }, { width: 390, height: 844 }]) {
    await page.page.setViewportSize(viewport);
    const end = Date.now() + 5000;
    let s = await size();
    while (Date.now() < end && (s.w !== Math.round(viewport.width * s.dpr) || s.h !== Math.round(viewport.height * s.dpr))) {
      await page.page.waitForTimeout(100);
      s = await size();
    }
    assert.deepEqual([s.w, s.h], [viewport.width * 3, viewport.height * 3], `back buffer at ${viewport.width}x${viewport.height}`);
    // The start button is still on screen after the refit.
    const play = await waitForObject(page, 'Canvas/Panel_Start/Button_Start');
    assert.ok(play.x >= 0 && play.y >= 0 && play.x + play.w <= viewport.width && play.y + play.h <= viewport.height,
      `PLAY on screen at ${viewport.width}x${viewport.height}: ${JSON.stringify(play)}`);
  }
  await page.close();
});

test('a fast double tap on PLAY starts one game', async () => {
  const page = await WebPage.open(browser, { phone: phones.narrow });
  await page.goto(url, firstFrame);
  const r = await waitForObject(page, 'Canvas/Panel_Start/Button_Start');
  const at = { x: r.x + r.w / 2, y: r.y + r.h / 2 };
  await page.page.touchscreen.tap(at.x, at.y);
  await page.page.waitForTimeout(40);
  await page.page.touchscreen.tap(at.x, at.y);
  await page.waitForLine(/SGameManager -> OnRestartGame/);
  await page.page.waitForTimeout(1500);
  assert.equal(texts(page).filter((t) => /SGameManager -> OnRestartGame/.test(t)).length, 1);
  assert.ok(await locate(page, 'Canvas/Panel_Game/Button_Pause'), 'playing');
  await page.close();
});

test('the leaderboard\'s limits: a reply over 1 MiB, a server that never answers, one that trickles, one too busy', async () => {
  let mode = 'big';
  const held = [];
  const site = await serveFolder(siteDir, {
    handle(req, res) {
      if (!req.url.startsWith('/QueryRecord') && !req.url.startsWith('/CommitRecord')) return false;
      held.push(res);
      res.on('close', () => (res.closedAt = Date.now()));
      if (mode === 'big') {
        // 2 MiB, in pieces: the game stops reading past 1 MiB, before the end.
        res.writeHead(200, { 'Content-Type': 'application/json' });
        const piece = ' '.repeat(64 << 10);
        let sent = 0;
        const timer = setInterval(() => {
          if (res.destroyed) return clearInterval(timer);
          res.write(piece);
          if (++sent === 32) {
            clearInterval(timer);
            res.end();
          }
        }, 50);
        res.on('close', () => clearInterval(timer));
      } else if (mode === 'trickle') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        const timer = setInterval(() => res.write(' '), 1000);
        res.on('close', () => clearInterval(timer));
      } else if (mode === 'busy') {
        res.writeHead(503, { 'Content-Type': 'text/plain', 'Retry-After': '5' });
        res.end('busy');
      } // 'silent': no answer at all
      return true;
    },
  });
  try {
    // The line in the log, and what the player reads, as on the desktop.
    const cases = [
      ['big', /the reply is larger than 1048576 bytes/, 15000, 'The leaderboard sent a bad reply'],
      ['silent', /no answer from .* after 10000 ms/, 20000, "The leaderboard isn't answering"],
      ['trickle', /took longer than 30000 ms/, 45000, "The leaderboard isn't answering"],
      ['busy', /HTTP 503/, 15000, "The leaderboard isn't answering"],
    ];
    for (const [name, line, within, shown] of cases) {
      const givesUp = name !== 'busy';
      mode = name;
      const page = await WebPage.open(browser, { phone: phones.narrow });
      const from = held.length;
      await page.goto(site.url, firstFrame);
      await tapObject(page, 'Canvas/Panel_Start/Button_Rank');
      await page.waitForLine(line, within);
      if (givesUp) {
        const gaveUp = Date.now();
        // A request given up is stopped: the browser drops its connection instead of reading on.
        const query = held.slice(from).findLast((r) => r.req.url.startsWith('/QueryRecord'));
        assert.ok(query, `${name}: the panel asked the server`);
        while (!query.closedAt && Date.now() < gaveUp + 3000) await page.page.waitForTimeout(100);
        assert.ok(query.closedAt && !query.writableFinished, `${name}: the request's connection is closed once the game gives up on it`);
      }
      const status = await waitForObject(page, 'Canvas/Panel_Rank/Scroll View/Viewport/Text_Empty');
      assert.equal(status.text, shown, name);
      assert.equal(await locate(page, 'Canvas/Panel_Rank/Scroll View/Viewport/Content/Text_Object_0'), null, `${name}: no rows`);
      await page.close();
    }
  } finally {
    for (const res of held) res.destroy();
    await site.close();
  }
});
