// A static file server for one build folder, on loopback, for the browser checks. The MIME types
// matter: Chromium compiles .wasm while it downloads only when it is served as application/wasm.
// A FILE.br or FILE.gz beside FILE is sent instead, with Content-Encoding, when the browser
// accepts it, as the game's real host does (Chromium accepts br on plain http to loopback).
import { createServer } from 'node:http';
import { createReadStream, promises as fs } from 'node:fs';
import path from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.ttf': 'font/ttf',
  '.png': 'image/png',
  '.wav': 'audio/wav',
  '.ogg': 'audio/ogg',
};

// Serves `root` on 127.0.0.1 at a free port; resolves to { url, close() }. With
// { precompressed: false } the .br/.gz copies are ignored and every file goes out as it is.
// `handle(req, res)`, when given, sees each request first and returns true for one it answers
// (a leaderboard that misbehaves on the page's own origin).
export async function serveFolder(root, { precompressed = true, handle } = {}) {
  const base = path.resolve(root);
  const server = createServer(async (req, res) => {
    if (handle && handle(req, res)) return;
    try {
      const { pathname } = new URL(req.url, 'http://localhost');
      let file = path.join(base, decodeURIComponent(pathname));
      if (file !== base && !file.startsWith(base + path.sep)) throw new Error('outside');
      let stat = await fs.stat(file);
      if (stat.isDirectory()) {
        file = path.join(file, 'index.html');
        stat = await fs.stat(file);
      }
      const headers = {
        'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-cache',
        Vary: 'Accept-Encoding',
      };
      const accepted = String(req.headers['accept-encoding'] ?? '').split(',').map((e) => e.trim().split(';')[0]);
      let body = file;
      for (const [encoding, ext] of precompressed ? [['br', '.br'], ['gzip', '.gz']] : []) {
        if (!accepted.includes(encoding)) continue;
        const packed = await fs.stat(file + ext).catch(() => null);
        if (packed?.isFile()) {
          body = file + ext;
          stat = packed;
          headers['Content-Encoding'] = encoding;
          break;
        }
      }
      headers['Content-Length'] = stat.size;
      res.writeHead(200, headers);
      if (req.method === 'HEAD') return res.end();
      createReadStream(body).pipe(res);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found\n');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(() => resolve());
    }),
  };
}
