// The web font bundles (scripts/web-fonts OUTDIR): fonts.json must name every code point each face
// draws (bridging only short gaps, to keep the list short), in an order that sends each script to
// its own face, and the precompressed copies must be the fonts themselves. Make the bundles first (tests/web/run does).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { codePoints } from './lib/cmap.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const dir = process.env.VORNA_WEB_FONTS_DIR ?? path.join(repo, 'build/web/site/fonts');

function load() {
  assert.ok(existsSync(path.join(dir, 'fonts.json')), `no fonts.json in ${dir}: run scripts/web-fonts ${dir}`);
  const { faces } = JSON.parse(readFileSync(path.join(dir, 'fonts.json'), 'utf8'));
  return faces.map((face) => ({
    ...face,
    points: codePoints(readFileSync(path.join(dir, face.regular))),
    boldPoints: face.bold ? codePoints(readFileSync(path.join(dir, face.bold))) : null,
  }));
}

// The widest gap of code points a face lacks that its ranges may bridge (scripts/web-fonts).
const BRIDGE = 32;

test('each face draws every code point its ranges list, bar short bridged gaps, and no other', () => {
  for (const face of load()) {
    const listed = new Set();
    let last = -1;
    for (const [lo, hi] of face.ranges) {
      assert.ok(lo <= hi && lo > last + 1, `${face.name}: ranges must be sorted, merged and disjoint`);
      for (let c = lo; c <= hi; ++c) listed.add(c);
      last = hi;
    }
    // Every range starts and ends on a code point the face has, and no run of missing ones inside
    // is longer than the bridge.
    for (const [lo, hi] of face.ranges) {
      assert.ok(face.points.has(lo) && face.points.has(hi), `${face.name}: range ${lo}-${hi} ends off the face`);
      let gap = 0;
      for (let c = lo; c <= hi; ++c) {
        gap = face.points.has(c) ? 0 : gap + 1;
        assert.ok(gap <= BRIDGE, `${face.name}: range ${lo}-${hi} bridges more than ${BRIDGE} missing code points`);
      }
    }
    const unlisted = [...face.points].filter((c) => !listed.has(c) && c >= 32);
    assert.deepEqual(unlisted.slice(0, 5), [], `${face.name}: in ${face.regular} but not listed`);
    if (face.boldPoints) {
      const notBold = [...face.points].filter((c) => listed.has(c) && !face.boldPoints.has(c));
      assert.deepEqual(notBold.slice(0, 5), [], `${face.name}: listed but not in ${face.bold}`);
    }
  }
});

test('text in each script falls back to the face meant for it', () => {
  const faces = load();
  assert.equal(faces[0].name, 'latin');
  assert.equal(faces[0].always, true);
  assert.deepEqual(faces.filter((f) => f.always).map((f) => f.name), ['latin']);
  const faceFor = (ch) => faces.find((f) => f.points.has(ch.codePointAt(0)))?.name ?? 'none';
  const expected = {
    'A': 'latin', 'é': 'latin', 'ő': 'latin', 'Ж': 'latin', 'λ': 'latin', '€': 'latin', '…': 'latin', '→': 'latin',
    '中': 'cjk', '骥': 'cjk', 'あ': 'cjk', 'カ': 'cjk', '。': 'cjk',
    '한': 'hangul', '글': 'hangul',
    '★': 'symbols', '♥': 'symbols', '✔': 'symbols',
    '😀': 'emoji', '🔥': 'emoji', '🚀': 'emoji',
    'ش': 'arabic', 'ﻻ': 'arabic', 'ש': 'hebrew', 'क': 'devanagari', 'ก': 'thai',
  };
  for (const [ch, face] of Object.entries(expected)) {
    assert.equal(faceFor(ch), face, `U+${ch.codePointAt(0).toString(16).toUpperCase()} ${ch}`);
  }
});

test('the .gz and .br beside each font and fonts.json are the same bytes', () => {
  const names = ['fonts.json', ...load().flatMap((f) => [f.regular, f.bold].filter(Boolean))];
  for (const name of names) {
    const raw = readFileSync(path.join(dir, name));
    assert.ok(gunzipSync(readFileSync(path.join(dir, `${name}.gz`))).equals(raw), `${name}.gz`);
    assert.ok(brotliDecompressSync(readFileSync(path.join(dir, `${name}.br`))).equals(raw), `${name}.br`);
  }
});
