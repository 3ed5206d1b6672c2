// Keeps the game's build so it starts with the network off. The build's files are cached when the
// worker installs and answered from the cache first; the leaderboard's requests (POST) always go
// to the network, so offline the rank panel says it could not reach the leaderboard. A new build
// has a new cache name (scripts/web writes it below), and the old cache goes when it activates.
"use strict";

const CACHE = "vornaline-@BUILD_ID@";
const BUILD = [
  "./", "index.html", "boot.js", "vornaline.js", "vornaline.wasm", "vornaline.data",
  "manifest.webmanifest", "icons/icon-192.png", "icons/icon-512.png", "icons/icon-maskable-512.png",
];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(BUILD)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith("vornaline-") && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  // Faces fetched later (CJK and the other scripts) join the cache the first time they arrive.
  event.respondWith(
    caches.open(CACHE).then((cache) =>
      cache.match(request, {ignoreSearch: true}).then((hit) => hit || fetch(request).then((reply) => {
        if (reply.ok && new URL(request.url).pathname.includes("/fonts/")) cache.put(request, reply.clone());
        return reply;
      }))));
});
