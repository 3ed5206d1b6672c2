// Headless Chromium for the browser checks and the first-frame bench, driven by playwright-core
// (which brings no browser of its own here): the Chromium on PATH, or $CHROMIUM.
//
//   const browser = await launchBrowser();
//   const page = await WebPage.open(browser, { phone: phones.narrow });
//   const seen = await page.goto(url, /smoke: first frame/);  // { text, at, bytes, requests }
//   const png = await page.screenshot();
//   await page.close(); await browser.close();
//
// WebGL: without a GPU, Chromium 156 (Debian's) draws WebGL through SwiftShader, headless too,
// and needs no flag for it: checked with and without --enable-unsafe-swiftshader (which
// playwright-core adds anyway) and even with --disable-gpu. --disable-software-rasterizer is the
// flag that turns it off. tests/web/smoke.test.mjs fails if SDL does not get a WebGL renderer.
import { chromium } from 'playwright-core';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

// The two phones the game is laid out for: a 6.1" one at 3x and a 6.7" one at 2.6x.
export const phones = {
  narrow: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  wide: { viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.6, isMobile: true, hasTouch: true },
};

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
      const file = path.join(dir || '.', name);
      try {
        accessSync(file, constants.X_OK);
        return file;
      } catch {}
    }
  }
  throw new Error('no Chromium found: install it (Debian: apt-get install chromium) or set CHROMIUM');
}

// This machine reaches no network but loopback: Chromium's own background connections (updates,
// sync, field trials) would only fail and add noise to the byte counts.
function launchArgs() {
  const args = [
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-quic',
    '--no-first-run',
  ];
  // Chromium will not start as root with its sandbox on; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return args;
}

export async function launchBrowser() {
  return chromium.launch({ executablePath: findChromium(), headless: true, args: launchArgs() });
}

// Console lines are stamped in the page, with performance.now(): milliseconds since navigation
// start, on the page's own clock, whatever the delay to this process.
function stampConsole() {
  const seen = (window.__vornaConsole = []);
  for (const kind of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[kind];
    console[kind] = function (...args) {
      seen.push({ at: performance.now(), text: args.map(String).join(' ') });
      return original.apply(this, args);
    };
  }
}

export class WebPage {
  // options: phone (one of `phones`), cold (default true: the HTTP cache is disabled, as on a
  // first visit), cpuThrottle (e.g. 4: CPU 4x slower, a mid-range phone), offline.
  static async open(browser, options = {}) {
    const context = await browser.newContext({ ...(options.phone ?? {}) });
    const page = new WebPage(context, await context.newPage(), null);
    await page.#setUp(options);
    return page;
  }

  // The coldest start: a new Chromium with an empty profile, so nothing (HTTP cache, compiled
  // wasm, shaders) is left from an earlier load. Closing the page ends that Chromium.
  static async openFreshProfile(options = {}) {
    const dir = mkdtempSync(path.join(tmpdir(), 'vorna-chromium-'));
    const context = await chromium.launchPersistentContext(dir, {
      executablePath: findChromium(),
      headless: true,
      args: launchArgs(),
      ...(options.phone ?? {}),
    });
    const page = new WebPage(context, context.pages()[0] ?? (await context.newPage()), dir);
    await page.#setUp(options);
    return page;
  }

  // Another tab of the same browser profile: the same origin's storage, its own page and log.
  async newTab(options = {}) {
    const tab = new WebPage(this.context, await this.context.newPage(), null);
    tab.sharedContext = true;
    await tab.#setUp({ cold: false, ...options });
    return tab;
  }

  constructor(context, page, profileDir) {
    this.context = context;
    this.page = page;
    this.profileDir = profileDir;
    this.lines = []; // { type, text } in arrival order
    this.requests = new Map(); // CDP requestId -> { url, wallStart, monotonicStart, finished, bytes }
    this.clockOffset = null; // epoch seconds minus CDP monotonic seconds
    this.waiters = [];
  }

  async #setUp({ cold = true, cpuThrottle = 1, offline = false }) {
    await this.page.addInitScript(stampConsole);
    this.page.on('console', (msg) => this.#line(msg.type(), msg.text()));
    this.page.on('pageerror', (err) => this.#line('pageerror', String(err)));
    this.cdp = await this.context.newCDPSession(this.page);
    this.cdp.on('Network.requestWillBeSent', (e) => {
      this.clockOffset ??= e.wallTime - e.timestamp;
      if (!this.requests.has(e.requestId)) {
        this.requests.set(e.requestId, { url: e.request.url, start: e.timestamp, finished: null, bytes: 0 });
      }
    });
    this.cdp.on('Network.loadingFinished', (e) => {
      const r = this.requests.get(e.requestId);
      if (r) Object.assign(r, { finished: e.timestamp, bytes: e.encodedDataLength });
    });
    await this.cdp.send('Network.enable');
    if (cold) await this.setCacheDisabled(true);
    if (cpuThrottle !== 1) await this.throttleCpu(cpuThrottle);
    if (offline) await this.setOffline(true);
  }

  #line(type, text) {
    this.lines.push({ type, text });
    // An uncaught exception stops the program: no later line is coming.
    if (type === 'pageerror') {
      for (const w of this.waiters.splice(0)) w.reject(new Error(`the page threw while waiting for ${w.pattern}: ${text}`));
      return;
    }
    for (const w of [...this.waiters]) {
      if (w.pattern.test(text)) {
        this.waiters.splice(this.waiters.indexOf(w), 1);
        w.resolve(text);
      }
    }
  }

  async throttleCpu(rate = 4) {
    await this.cdp.send('Emulation.setCPUThrottlingRate', { rate });
  }

  async setCacheDisabled(disabled = true) {
    await this.cdp.send('Network.setCacheDisabled', { cacheDisabled: disabled });
  }

  async setOffline(offline = true) {
    await this.context.setOffline(offline);
  }

  // Resolves with the first console line (seen so far or later) matching `pattern`.
  waitForLine(pattern, timeout = 30000) {
    const already = this.lines.find((l) => pattern.test(l.text));
    if (already) return Promise.resolve(already.text);
    return new Promise((resolve, reject) => {
      const waiter = {
        pattern,
        resolve: (text) => { clearTimeout(timer); resolve(text); },
        reject: (err) => { clearTimeout(timer); reject(err); },
      };
      const timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        const last = this.lines.slice(-10).map((l) => `  ${l.type}: ${l.text}`).join('\n');
        reject(new Error(`no console line matching ${pattern} within ${timeout} ms; last lines:\n${last}`));
      }, timeout);
      this.waiters.push(waiter);
    });
  }

  // Opens `url` and waits for a console line matching `pattern`. Gives the line, when it came
  // (ms since navigation start, page clock) and the bytes transferred (CDP encodedDataLength,
  // headers included) by the requests that had finished by then.
  async goto(url, pattern, { timeout = 60000 } = {}) {
    this.lines = [];
    this.requests.clear();
    const line = this.waitForLine(pattern, timeout);
    line.catch(() => {}); // awaited below; an early rejection must not count as unhandled
    await this.page.goto(url, { waitUntil: 'commit', timeout });
    const text = await line;
    const { at, origin } = await this.page.evaluate((source) => {
      const re = new RegExp(source);
      const hit = window.__vornaConsole.find((l) => re.test(l.text));
      return { at: hit ? hit.at : NaN, origin: performance.timeOrigin };
    }, pattern.source);
    // Console time on the epoch clock, to compare with the network events' finish times.
    const lineEpoch = (origin + at) / 1000;
    let bytes = 0;
    const requests = [];
    for (const r of this.requests.values()) {
      if (r.finished === null || this.clockOffset === null) continue;
      if (r.finished + this.clockOffset <= lineEpoch) {
        bytes += r.bytes;
        requests.push({ url: r.url, bytes: r.bytes });
      }
    }
    return { text, at, bytes, requests };
  }

  async screenshot(file) {
    return this.page.screenshot(file ? { path: file } : {});
  }

  async close() {
    if (this.sharedContext) return this.page.close();
    await this.context.close();
    if (this.profileDir) rmSync(this.profileDir, { recursive: true, force: true });
  }
}
