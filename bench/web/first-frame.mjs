// Cold first-frame bench: loads a page N times, each in a new Chromium with an empty profile
// and the HTTP cache off, as a phone (390x844 at 3x) with the CPU throttled 4x, and reports the
// median time from navigation start to a console line, and the bytes transferred before it.
//
//   node bench/web/first-frame.mjs --dir build/web/floor \
//     --page 'index.html?mode=start&size=390x844' --line 'floor: first frame' [--runs 7]
//     [--throttle 4] [--phone narrow|wide] [--identity] [--json]
//
// The page's .br/.gz copies are served when they exist (as the game's host does); --identity
// sends every file uncompressed.
//
// Run it from tests/web's installed packages (tests/web/run installs them): it imports
// playwright-core through tests/web/lib/browser.mjs.
import { parseArgs } from 'node:util';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebPage, phones } from '../../tests/web/lib/browser.mjs';
import { serveFolder } from '../../tests/web/lib/server.mjs';

const { values: o } = parseArgs({
  options: {
    dir: { type: 'string' },
    page: { type: 'string', default: '' },
    line: { type: 'string' },
    runs: { type: 'string', default: '7' },
    throttle: { type: 'string', default: '4' },
    phone: { type: 'string', default: 'narrow' },
    identity: { type: 'boolean', default: false },
    json: { type: 'boolean', default: false },
  },
});
if (!o.dir || !o.line || !phones[o.phone]) {
  console.error(`usage: first-frame.mjs --dir FOLDER --line REGEX [--page PATH] [--runs N] [--throttle RATE] [--phone ${Object.keys(phones).join('|')}] [--json]`);
  process.exit(2);
}
const runs = Number(o.runs);
const throttle = Number(o.throttle);
const pattern = new RegExp(o.line);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const server = await serveFolder(path.resolve(o.dir), { precompressed: !o.identity });
const samples = [];
try {
  for (let i = 0; i < runs; ++i) {
    const page = await WebPage.openFreshProfile({ phone: phones[o.phone], cold: true, cpuThrottle: throttle });
    try {
      const seen = await page.goto(server.url + o.page, pattern, { timeout: 120000 });
      samples.push({ ms: seen.at, bytes: seen.bytes, requests: seen.requests.length });
    } finally {
      await page.close();
    }
  }
} finally {
  await server.close();
}

const ms = samples.map((s) => s.ms);
const bytes = samples.map((s) => s.bytes);
const result = {
  page: o.page || '/',
  line: o.line,
  runs,
  throttle,
  phone: o.phone,
  encoding: o.identity ? 'identity' : 'precompressed when present',
  medianMs: Number(median(ms).toFixed(1)),
  minMs: Number(Math.min(...ms).toFixed(1)),
  maxMs: Number(Math.max(...ms).toFixed(1)),
  medianBytes: median(bytes),
  samples,
};
if (o.json) {
  console.log(JSON.stringify(result));
} else {
  console.log(`first-frame: ${result.page} until /${o.line}/, ${runs} cold loads, CPU ${throttle}x, ${o.phone} phone, ${result.encoding}`);
  console.log(`first-frame: median ${result.medianMs} ms (min ${result.minMs}, max ${result.maxMs}), ` +
    `${result.medianBytes} bytes transferred before it (median; ${samples[0].requests} requests)`);
}
