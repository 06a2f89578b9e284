// The page's offline copy. Every file the page needs is kept at the first visit; after that each file comes
// from the server while it answers (and the copy is brought up to date with it), and from the copy when it
// does not, so that the game loads and plays with no network or server at all.
"use strict";

const CACHE = "viivaruutu-2";

// The page, its script and style, the game's module, the computer opponent's worker and module, the icon.
// The replays' script and module are kept once a replay has fetched them.
const FILES = [
  "./",
  "page.css",
  "texts.js",
  "page.js",
  "online.js",
  "reader.js",
  "viivaruutu.js",
  "viivaruutu.wasm",
  "engine_worker.js",
  "viivaruutu-engine.js",
  "viivaruutu-engine.wasm",
  "favicon.svg",
  "manifest.webmanifest",
];

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      // The files the page has just loaded come from the browser's cache rather than from the server again,
      // and the page under its own name is the copy of the folder's.
      .then((cache) =>
        cache
          .addAll(FILES.map((file) => new Request(file, { cache: "force-cache" })))
          .then(() => cache.match("./"))
          .then((page) => cache.put("index.html", page)),
      )
      .then(() => self.skipWaiting()),
  );
});

// Copies of older versions of this worker go; the open pages come under this one at once.
self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
        }
        return response;
      })
      // The page's address may carry the opponent's choice (?computer=2): the copy of the page serves it.
      .catch(() => caches.match(request, { ignoreSearch: true }).then((copy) => copy || Response.error())),
  );
});
