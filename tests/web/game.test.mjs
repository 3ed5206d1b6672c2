// The game's browser build in headless Chromium under phone emulation, served by the real
// leaderboard server with --web-root (one origin for the page and the leaderboard). Started by
// tests/web/run-game, which passes the server's address in VORNA_WEB_URL and the desktop program
// in VORNA_DESKTOP.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, WebPage, phones } from './lib/browser.mjs';
import { currentScore, firstFrame, locate, shoot, startGame, tapObject, touchDrag, waitForGone, waitForObject } from './lib/game.mjs';

const url = process.env.VORNA_WEB_URL;
const desktop = process.env.VORNA_DESKTOP;
const logcheck = process.env.VORNA_LOGCHECK;
assert.ok(url, 'VORNA_WEB_URL names the server that hosts the build');

let browser;

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('the page loads from the server, draws, and a tap and a touch drag place a shape', async () => {
  const page = await WebPage.open(browser, { phone: phones.narrow });
  // The drop's line is in the full trace, which ?log=debug asks for.
  const seen = await page.goto(new URL('?log=debug', url).href, firstFrame);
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
  const placed = await page.waitForLine(/^\[debug\] SGameManager -> OnSetShape LogPos\(\d+, \d+\) - ShapType:/);
  assert.ok(placed.includes(shapes[0].name.replace('Shape_', '')), `${placed} places ${shapes[0].name}`);
  assert.ok(Number(await currentScore(page)) > 0, 'the placed blocks scored');
  await shoot(page, 'placed-390x844x3');
  assert.deepEqual(page.lines.filter((l) => l.type === 'pageerror' || l.type === 'error'), []);
  await page.close();
});

async function commit(deviceID, playerName, playerScore) {
  const body = new URLSearchParams({ gameType: 'Vornaline', deviceID, playerName, playerScore: String(playerScore) });
  const reply = await fetch(new URL('CommitRecord', url), { method: 'POST', body });
  assert.equal(reply.status, 200, await reply.text());
}

test('the rank panel shows the server rows, and a CJK nickname is committed', async () => {
  await commit('web-test-a', 'Ann', 90000);
  await commit('web-test-b', 'Bo7', 80000);
  const page = await WebPage.open(browser, { phone: phones.wide });
  await page.goto(new URL('?script=rank-nickname.txt&seed=7', url).href, /Text_Object_0\/Text_Score = /, { timeout: 240000 });
  await page.page.waitForTimeout(500);
  await shoot(page, 'rank-412x915x2.6');
  await page.waitForLine(/the run ended \(0\)/, 30000);
  const texts = page.lines.map((l) => l.text);
  const score = texts.map((t) => t.match(/^autoplay: game 1 ended with score (\d+)$/)).find(Boolean)?.[1];
  assert.ok(score, 'a game was played');
  const row = (i, part) => texts.find((t) => t.includes(`Text_Object_${i}/${part} = `));
  assert.match(row(0, 'Text_Nickname'), /"Ann"/);
  assert.match(row(1, 'Text_Nickname'), /"Bo7"/);
  // The game's own entry comes back from the server under the nickname typed into it.
  const mine = texts.find((t) => /Text_Object_\d+\/Text_Nickname = "玩家一号"/.test(t));
  assert.ok(mine, 'the committed CJK nickname is a row of the panel');
  const index = mine.match(/Text_Object_(\d+)/)[1];
  assert.match(row(index, 'Text_Score'), new RegExp(`"${score}"`));
  await page.close();
});

test('the best score survives a reload, and offline the game still starts', async () => {
  const page = await WebPage.open(browser, { phone: phones.narrow, cold: false });
  await page.goto(new URL('?autoplay=1&seed=11', url).href, /the run ended \(0\)/, { timeout: 240000 });
  const score = Number(page.lines.map((l) => l.text.match(/^autoplay: game 1 ended with score (\d+)$/)).find(Boolean)[1]);
  const stored = await page.page.evaluate(() => JSON.parse(localStorage.getItem('vornaline/prefs.json')));
  assert.equal(stored.MAX_SCORE, score, 'the best score is in the page storage as the desktop keeps it');
  await page.page.evaluate(() => navigator.serviceWorker.ready);

  await page.goto(url, firstFrame);
  const best = await waitForObject(page, 'Canvas/Panel_Start/Image_Best_Score_BG/Text_Best_Score');
  assert.equal(best.text, String(score));

  await page.setOffline(true);
  await page.goto(url, firstFrame);
  await shoot(page, 'offline-start-390x844x3');
  await tapObject(page, 'Canvas/Panel_Start/Button_Rank');
  const status = 'Canvas/Panel_Rank/Scroll View/Viewport/Text_Empty';
  const end = Date.now() + 40000;
  let shown = '';
  while (Date.now() < end && shown !== "Couldn't reach the leaderboard") {
    await page.page.waitForTimeout(200);
    shown = (await locate(page, status))?.text ?? '';
  }
  assert.equal(shown, "Couldn't reach the leaderboard");
  await shoot(page, 'offline-rank-390x844x3');
  // The browser's Back is the game's back key, and Esc closes the top panel too; neither leaves
  // the page.
  // (The panel's root has no box of its own: its status line stands for it.)
  await page.page.goBack();
  await waitForGone(page, status);
  assert.ok(await locate(page, 'Canvas/Panel_Start/Button_Start'), 'still on the page, on the start screen');
  await page.page.waitForTimeout(500);
  await tapObject(page, 'Canvas/Panel_Start/Button_Rank');
  await waitForObject(page, status);
  await page.page.keyboard.press('Escape');
  await waitForGone(page, status);
  await page.close();
});

test('a hidden tab pauses a running game and draws nothing', async () => {
  const page = await WebPage.open(browser, { phone: phones.narrow });
  await page.goto(url, firstFrame);
  await startGame(page);
  await page.page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForLine(/window -> tab hidden: the game pauses/, 5000);
  await page.page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const pause = await waitForObject(page, 'Canvas/Panel_Pause');
  assert.ok(pause.w > 0, 'the pause panel shows when the tab comes back');
  await shoot(page, 'pause-390x844x3');
  await page.close();
});

test('same game, same log: the browser bot plays the desktop headless games line for line', async (t) => {
  if (!desktop) return t.skip('VORNA_DESKTOP names no desktop program');
  const page = await WebPage.open(browser, { phone: phones.narrow });
  // The full trace on both sides: every move, board and verdict, which the log check replays.
  await page.goto(new URL('?autoplay=3&seed=7&log=debug', url).href, /the run ended \(0\)/, { timeout: 400000 });
  const [, w, h] = page.lines.map((l) => l.text.match(firstFrame)).find(Boolean);
  await page.close();
  const data = mkdtempSync(path.join(tmpdir(), 'vorna-desktop-'));
  const run = spawnSync(desktop, ['--headless', '--autoplay', '3', '--seed', '7', '--size', `${w}x${h}`, '--log-level', 'debug',
    '--data-dir', data, '--leaderboard-url', url.replace(/\/$/, '')], { encoding: 'utf8', env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' } });
  rmSync(data, { recursive: true, force: true });
  assert.equal(run.status, 0, run.stderr);
  // What only one platform does: the browser's sound device, its first-frame and end lines, the
  // fonts it fetches, the desktop's font cache; the rest is the game's.
  const platformOnly =
    /^\[info\] (SdlMixerAudioDevice -> |vornaline -> |UIFonts -> fetching )|^\[debug\] UIFonts -> (fonts as the last run found them|font cache |cannot write the font cache)/;
  const browserLog = page.lines.filter((l) => l.type === 'log').map((l) => l.text).filter((l) => !platformOnly.test(l));
  const desktopLog = run.stdout.split('\n').filter((l) => l !== '').filter((l) => !platformOnly.test(l));
  assert.ok(desktopLog.length > 1000, `a real log (${desktopLog.length} lines)`);
  assert.deepEqual(browserLog, desktopLog);
  assert.equal(browserLog.filter((l) => /^autoplay: game \d+ ended/.test(l)).length, 3);
  // The rules, replayed on a board of our own, agree with every drop and score of the browser's games.
  if (logcheck) {
    const file = path.join(tmpdir(), `vorna-browser-${process.pid}.log`);
    writeFileSync(file, browserLog.join('\n') + '\n');
    const checked = spawnSync(logcheck, [file], { encoding: 'utf8' });
    rmSync(file, { force: true });
    assert.equal(checked.status, 0, checked.stdout + checked.stderr);
    assert.match(checked.stdout, /3 games, \d+ drops, 0 disagreements/);
  }
});
