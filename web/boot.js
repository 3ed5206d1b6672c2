// What the page hands the game before it loads: its canvas, where its log goes, and the service
// worker that keeps the build for offline starts.
"use strict";

var Module = {
  canvas: document.getElementById("canvas"),
  // The game's log lines go to the console as they are, so the page's log reads like the
  // desktop's.
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onRuntimeInitialized: () => {
    const status = document.getElementById("status");
    if (status) status.remove();
  },
};

// The context menu of a long press would cover the board.
Module.canvas.addEventListener("contextmenu", (e) => e.preventDefault());

if ("serviceWorker" in navigator) {
  window.addEventListener("load", () => {
    navigator.serviceWorker.register("sw.js").catch((e) => console.warn("service worker: " + e));
  });
}
