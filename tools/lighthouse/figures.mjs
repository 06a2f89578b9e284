// The page's figures as viivaruutu-server serves it: Lighthouse's scores on its desktop and mobile presets,
// the bytes a first visit receives (then those of the computer's module, which loads only when the computer
// plays, and of the replays', which load only for a replay; and the first two again with the offline copy),
// and the time from navigation to the first picture drawn on the canvas, all in Debian's Chromium.
//
//   node figures.mjs [--server build/viivaruutu-server] [--site build-web/site] [--loads 5]
import { spawn } from "node:child_process";
import { connect, createServer } from "node:net";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import * as chromeLauncher from "chrome-launcher";
import lighthouse from "lighthouse";
import desktopConfig from "lighthouse/core/config/desktop-config.js";
import { chromium } from "playwright-core";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const { values: options } = parseArgs({
  options: {
    server: { type: "string", default: join(repo, "build/viivaruutu-server") },
    site: { type: "string", default: join(repo, "build-web/site") },
    loads: { type: "string", default: "5" },
  },
});
const chromePath = process.env.CHROME_PATH || "/usr/bin/chromium";

// The server on a free loopback port, serving the page; its URL once it listens.
function startServer() {
  const child = spawn(options.server, ["--listen", "127.0.0.1:0", "--web", options.site], { stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  const url = new Promise((ok, fail) => {
    child.stderr.on("data", (chunk) => {
      log += chunk;
      const found = log.match(/event=listening address=(\S+)/);
      if (found) ok(`http://${found[1]}/`);
    });
    child.on("exit", (code) => fail(new Error(`viivaruutu-server ended (${code}): ${log}`)));
  });
  return { child, url };
}

const AUDITS = ["cumulative-layout-shift", "first-contentful-paint", "largest-contentful-paint", "total-blocking-time", "total-byte-weight"];

async function runLighthouse(url, preset) {
  // Chromium refuses its sandbox to root (as Playwright's launch knows).
  const flags = ["--headless=new", "--no-first-run", ...(process.getuid?.() === 0 ? ["--no-sandbox"] : [])];
  const chrome = await chromeLauncher.launch({ chromePath, chromeFlags: flags });
  try {
    const config = preset === "desktop" ? desktopConfig : undefined;
    const result = await lighthouse(url, { port: chrome.port, output: "json", logLevel: "error" }, config);
    const { categories, audits } = result.lhr;
    const scores = Object.fromEntries(Object.values(categories).map((c) => [c.id, Math.round(c.score * 100)]));
    const failed = [];
    for (const category of Object.values(categories)) {
      for (const ref of category.auditRefs) {
        const audit = audits[ref.id];
        if (ref.weight > 0 && audit.score !== null && audit.score < 1) failed.push(`${ref.id} (${audit.displayValue || audit.score})`);
      }
    }
    return { scores, figures: Object.fromEntries(AUDITS.map((id) => [id, audits[id].displayValue])), failed };
  } finally {
    await chrome.kill();
  }
}

// A loopback proxy in front of the server that counts the bytes the server sends through it: what a browser
// behind it receives on the wire, headers and (gzipped) bodies, its offline copy's and its workers' too.
async function countingProxy(target) {
  const { hostname, port } = new URL(target);
  const counter = { bytes: 0 };
  const proxy = createServer((socket) => {
    const upstream = connect(Number(port), hostname);
    socket.pipe(upstream);
    upstream.on("data", (chunk) => (counter.bytes += chunk.length));
    upstream.pipe(socket);
    const close = () => {
      socket.destroy();
      upstream.destroy();
    };
    socket.on("error", close);
    upstream.on("error", close);
  });
  await new Promise((ok) => proxy.listen(0, "127.0.0.1", ok));
  counter.url = `http://127.0.0.1:${proxy.address().port}/`;
  counter.close = () => proxy.close();
  return counter;
}

// The bytes received while fn runs, and the files asked for (the page's, or its offline copy's).
async function transferred(context, counter, fn) {
  const files = [];
  const listener = (request) => {
    const path = new URL(request.url()).pathname;
    files.push(request.serviceWorker() ? `${path} (offline copy)` : path);
  };
  context.on("request", listener);
  const before = counter.bytes;
  await fn();
  context.off("request", listener);
  return { total: counter.bytes - before, files };
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// A first visit (nothing cached) to the title's first picture, and with offline the offline copy made; then
// the computer playing both sides; then a recording opened, which brings the replays' script and module.
async function visit(browser, counter, offline) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, serviceWorkers: offline ? "allow" : "block" });
  const page = await context.newPage();
  const first = await transferred(context, counter, async () => {
    await page.goto(counter.url + "?computer=both", { waitUntil: "networkidle" });
    await page.waitForFunction(() => window.viivaruutu.module?._vv_title_waits() === 1, null, { timeout: 15000 });
    if (offline) await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForTimeout(500);
  });
  const computer = await transferred(context, counter, async () => {
    await page.keyboard.press("Space");
    await page.waitForResponse((r) => r.url().endsWith("viivaruutu-engine.wasm"), { timeout: 15000 });
    await page.waitForTimeout(500);
  });
  const replay = await transferred(context, counter, async () => {
    await page.setInputFiles("#recording-file", { name: "match.keys", mimeType: "text/plain", buffer: Buffer.from(". Enter") });
    await page.waitForFunction(() => window.viivaruutuReplay?.playing, null, { timeout: 15000 });
    await page.waitForTimeout(500);
  });
  await context.close();
  return { first, computer, replay };
}

async function pageFigures(url) {
  const browser = await chromium.launch({ executablePath: chromePath, args: ["--no-first-run"] });
  const counter = await countingProxy(url);
  try {
    const { first, computer, replay } = await visit(browser, counter, false);
    const engineBefore = first.files.some((f) => f.includes("engine"));
    const withCopy = await visit(browser, counter, true);

    // The first picture drawn on the canvas after navigation, from a cold start, loads times over.
    const times = [];
    for (let i = 0; i < Number(options.loads); ++i) {
      const fresh = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      await fresh.addInitScript(() => {
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function (...args) {
          if (window.firstDrawAt === undefined && this.canvas.id === "screen" && window.viivaruutu?.firstPictureAt != null) {
            window.firstDrawAt = performance.now();
          }
          return put.apply(this, args);
        };
      });
      const p = await fresh.newPage();
      await p.goto(url);
      await p.waitForFunction(() => window.firstDrawAt !== undefined, null, { timeout: 15000 });
      times.push(await p.evaluate(() => window.firstDrawAt));
      await fresh.close();
    }
    const replayBefore = [...first.files, ...computer.files].some((f) => f.includes("replay"));
    return { first, computer, engineBefore, replay, replayBefore, withCopy, times };
  } finally {
    await browser.close();
    counter.close();
  }
}

const server = startServer();
try {
  const url = await server.url;
  for (const preset of ["desktop", "mobile"]) {
    const { scores, figures, failed } = await runLighthouse(url, preset);
    console.log(`Lighthouse ${preset}: performance ${scores.performance}, accessibility ${scores.accessibility}, ` +
      `best practices ${scores["best-practices"]}, SEO ${scores.seo}`);
    console.log(`  CLS ${figures["cumulative-layout-shift"]}, FCP ${figures["first-contentful-paint"]}, ` +
      `LCP ${figures["largest-contentful-paint"]}, TBT ${figures["total-blocking-time"]}, weight ${figures["total-byte-weight"]}`);
    if (failed.length) console.log(`  below full marks: ${failed.join(", ")}`);
  }
  const { first, computer, engineBefore, replay, replayBefore, withCopy, times } = await pageFigures(url);
  const kb = (n) => (n / 1024).toFixed(1) + " KB";
  console.log(`Transfer: the page ${kb(first.total)}, then the computer's module ${kb(computer.total)} ` +
    `(asked for ${engineBefore ? "BEFORE" : "only when"} the computer plays), together ${kb(first.total + computer.total)}`);
  console.log(`  a recording opened: the replays' script and module ${kb(replay.total)} more ` +
    `(asked for ${replayBefore ? "BEFORE" : "only when"} a replay plays)`);
  console.log(`  with the offline copy made after the load: ${kb(withCopy.first.total)}, then the computer ` +
    `${kb(withCopy.computer.total)}, together ${kb(withCopy.first.total + withCopy.computer.total)}`);
  console.log(`  ${[...withCopy.first.files, ...withCopy.computer.files].join(", ")}`);
  console.log(`First picture drawn: median ${median(times).toFixed(0)} ms, slowest ${Math.max(...times).toFixed(0)} ms ` +
    `of ${times.length} cold loads (${times.map((t) => t.toFixed(0)).join(", ")})`);
} finally {
  server.child.kill("SIGTERM");
}
