// What the browser tests share: a static server for the built page, Debian's Chromium, the headless
// runner's reference pictures, and the page's canvas read back as RGB.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { after, before } from "node:test";

import { chromium } from "playwright-core";
import { PNG } from "pngjs";

const here = dirname(fileURLToPath(import.meta.url));
export const repo = resolve(here, "../..");

// The built page, the headless runner and the browser; each can be pointed elsewhere.
export const siteDir = process.env.VIIVARUUTU_WEB_SITE || join(repo, "build-web/site");
export const runnerPath = process.env.VIIVARUUTU_HEADLESS || join(repo, "build/viivaruutu-headless");
const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";

export const WIDTH = 320;
export const HEIGHT = 200;

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".webmanifest": "application/manifest+json",
  ".webp": "image/webp",
};

// Serves the page's folder on 127.0.0.1 at a free port.
export async function startServer(dir = siteDir) {
  const root = resolve(dir);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    if (!file.startsWith(root) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[extname(file)] || "application/octet-stream" });
    response.end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((ok) => server.close(ok)),
  };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath,
    args: [
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
}

// For a suite: the page's server and a browser, started before its tests and closed after them.
// The fields are filled in once the suite's tests run.
export function serverAndBrowser() {
  const site = { server: null, browser: null };
  before(async () => {
    site.server = await startServer();
    site.browser = await launchBrowser();
  });
  after(async () => {
    await site.browser?.close();
    await site.server?.close();
  });
  return site;
}

// A page on the game in a 960 x 720 picture (plus the caption), its clock of the day fixed at time
// ("HH:MM:SS.hh", as the headless runner's --time) so that the first mover is the same as there.
// With touch, the page is on a phone: touch events, no mouse, a mobile viewport. Every console message is
// kept in messages; with watchLoad, window.layoutShift sums the page's layout shifts from the start. With
// prepare, that is called with the context before the page loads (to route its requests).
export async function openGame(
  browser,
  server,
  { time = "12:00:00.00", width = 960, height = 760, touch = false, watchLoad = false, query = "", prepare = null } = {},
) {
  const context = await browser.newContext({
    viewport: { width, height },
    timezoneId: "UTC",
    deviceScaleFactor: 1,
    hasTouch: touch,
    isMobile: touch,
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  const messages = [];
  page.on("console", (message) => messages.push(`${message.type()}: ${message.text()}`));
  if (watchLoad) {
    await context.addInitScript(() => {
      window.layoutShift = 0;
      new PerformanceObserver((list) => {
        // Every shift counts: nothing is typed or tapped while the page loads, and Chromium's touch emulation
        // marks each shift on a phone as one after input.
        for (const entry of list.getEntries()) window.layoutShift += entry.value;
      }).observe({ type: "layout-shift", buffered: true });
    });
  }
  // Only the time of day is fixed: the page's timers and performance.now() stay real.
  const [h, m, s] = time.split(":");
  const fixed = Date.parse(`2024-05-03T${h}:${m}:${s}0Z`);
  await context.addInitScript((at) => {
    const RealDate = Date;
    window.Date = class extends RealDate {
      constructor(...args) {
        super(...(args.length ? args : [at]));
      }
      static now() {
        return at;
      }
    };
  }, fixed);
  if (prepare) await prepare(context);
  await page.goto(server.url + query);
  return { page, context, errors, messages };
}

// The 320 x 200 picture the page shows: RGB bytes, row by row.
export async function readCanvas(page) {
  const base64 = await page.evaluate(() => {
    const rgba = window.viivaruutu.shownPicture();
    let bytes = "";
    for (let i = 0; i < rgba.length; i += 4) bytes += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return btoa(bytes);
  });
  return new Uint8Array(Buffer.from(base64, "base64"));
}

export function pixel(rgb, x, y) {
  const i = (y * WIDTH + x) * 3;
  return [rgb[i], rgb[i + 1], rgb[i + 2]];
}

export function readPng(path) {
  const png = PNG.sync.read(readFileSync(path));
  const rgb = new Uint8Array(png.width * png.height * 3);
  for (let i = 0, j = 0; i < png.data.length; i += 4) {
    rgb[j++] = png.data[i];
    rgb[j++] = png.data[i + 1];
    rgb[j++] = png.data[i + 2];
  }
  return rgb;
}

// Runs the headless runner on a key script, with its further arguments if any; returns its shots (RGB
// pictures, shot n at index n - 1).
export function referenceShots(script, time = "12:00:00.00", args = []) {
  const dir = mkdtempSync(join(tmpdir(), "vv-web-ref-"));
  try {
    const run = spawnSync(runnerPath, [...args, "--keys", script, "--shots", dir, "--time", time], {
      encoding: "utf8",
    });
    if (run.error) throw run.error;
    const shots = readdirSync(dir).filter((f) => f.endsWith(".png")).sort();
    return { code: run.status, stdout: run.stdout, shots: shots.map((f) => readPng(join(dir, f))) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A 6-bit DAC colour as the 8-bit RGB that the page and the runner show, packed into one number.
const expand = (v) => (v << 2) | (v >> 4);
const packed = (r, g, b) => (expand(r) << 16) | (expand(g) << 8) | expand(b);

// The colours that a screen's animation passes through: those pixels may show any of them at any moment.
// The title and the results rotate the stripe ramp (entries 120 to 136); the win prompt pulses entry 200
// in grey from 63 down to 40 and back.
const RAMP = new Set([
  ...Array.from({ length: 9 }, (_, i) => packed(0, 20 + 5 * i, 60 - 5 * i)),
  ...Array.from({ length: 8 }, (_, i) => packed(0, 55 - 5 * i, 25 + 5 * i)),
]);
const PULSE = new Set(Array.from({ length: 24 }, (_, i) => packed(40 + i, 40 + i, 40 + i)));
export const ANIMATED = { title: RAMP, results: RAMP, win: PULSE, board: null };

// Pixels where actual differs from expected: exactly, or for an animated screen (animated, a set of colours)
// where not both show colours of its animation. Gives the count and the first few places.
export function differences(actual, expected, animated = null) {
  let count = 0;
  const first = [];
  for (let p = 0; p < WIDTH * HEIGHT; ++p) {
    const i = p * 3;
    const a = (actual[i] << 16) | (actual[i + 1] << 8) | actual[i + 2];
    const e = (expected[i] << 16) | (expected[i + 1] << 8) | expected[i + 2];
    if (a === e || (animated && animated.has(a) && animated.has(e))) continue;
    ++count;
    if (first.length < 5) first.push(`(${p % WIDTH}, ${Math.floor(p / WIDTH)})`);
  }
  return { count, first };
}

// Waits until the page's picture is expected (see differences); fails with where it differs.
export async function waitForPicture(page, expected, { animated = null, timeout = 5000, what = "picture" } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = differences(await readCanvas(page), expected, animated);
    if (last.count === 0) return;
    if (Date.now() > end) break;
    await page.waitForTimeout(20);
  }
  throw new Error(`${what}: ${last.count} pixels differ from the headless runner's, first at ${last.first.join(" ")}`);
}

// Waits until the program has waited n more retraces than it had when called.
export async function waitRetraces(page, n) {
  const start = await page.evaluate(() => window.viivaruutu.retraces);
  await page.waitForFunction((target) => window.viivaruutu.retraces >= target, start + n, { polling: 10 });
}

// The runner's token names as the page's keys.
const KEY_NAMES = { Up: "ArrowUp", Down: "ArrowDown", Left: "ArrowLeft", Right: "ArrowRight", Enter: "Enter", Esc: "Escape" };

// Key script steps: each token with the screen it is typed at (board, title, win or results).
export function steps(screen, tokens) {
  return tokens
    .split(/\s+/)
    .filter(Boolean)
    .map((token) => ({ token, screen }));
}

export const scriptOf = (list) => list.map((s) => s.token).join(" ");

// Types the steps on the page as the runner types them: each key once the page shows the runner's shot
// before it (shots[i] before steps[i]). A screen that polls for keys is given a few retraces more, so that
// the key comes after the flush that follows its fade-in, where the runner types it.
export async function typeSteps(page, list, shots) {
  for (let i = 0; i < list.length; ++i) {
    const { token, screen } = list[i];
    await waitForPicture(page, shots[i], { animated: ANIMATED[screen], what: `shot ${i + 1}, before ${token} (${screen})` });
    if (screen !== "board") await waitRetraces(page, 3);
    await page.keyboard.press(KEY_NAMES[token] || token);
  }
}

// Whole games from the start position (as in tests/support/scripts.h): the first mover takes row 9 from
// column 15 and the other row 10, or the first mover spreads over row 9 while the other fills row 10.
export function firstMoverWins() {
  return "Enter Down Enter Up Right Enter Down Enter Up Right Enter Down Enter Up Right Enter Down Enter Up Right Enter";
}

export function secondMoverWins() {
  let s = "Enter Down Enter";
  for (let k = 1; k <= 4; ++k) {
    s += " Up" + " Right".repeat(k + 1) + " Enter Down" + " Left".repeat(k) + " Enter";
  }
  return s;
}

// SGR foreground codes of the 16 text colours, as the terminal output writes them.
const SGR_COLOURS = [30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97];

// The runner's console output as text screen rows: each row's characters and their colours 0..15.
export function terminalRows(output) {
  let colour = 7;
  return output.split("\n").map((line) => {
    const row = { text: "", colours: [] };
    for (const part of line.split(/(\x1b\[\d+m)/)) {
      const sgr = part.match(/^\x1b\[(\d+)m$/);
      if (sgr) {
        colour = Number(sgr[1]) === 0 ? 7 : SGR_COLOURS.indexOf(Number(sgr[1]));
        continue;
      }
      for (const ch of part) {
        row.text += ch;
        row.colours.push(colour);
      }
    }
    return row;
  });
}

// The page's text screen as rows of characters, their colours 0..15, and the CSS colour of each colour used.
export async function pageTextRows(page) {
  return page.evaluate(() => {
    const rgb = {};
    const rows = [...document.querySelectorAll("#text > div")].map((div) => {
      const row = { text: "", colours: [] };
      for (const span of div.children) {
        const colour = Number(span.className.match(/\bc(\d+)\b/)[1]);
        const style = getComputedStyle(span);
        // A full block shows its colour as the cell's background.
        rgb[colour] = span.classList.contains("b") ? style.backgroundColor : style.color;
        for (const ch of span.textContent) {
          row.text += ch;
          row.colours.push(colour);
        }
      }
      return row;
    });
    return { rows, rgb, visible: !document.getElementById("text").hidden };
  });
}

// The text screen that the headless runner leaves, as RGBA: the picture the window shows.
export function referenceTextScreen(script) {
  const dir = mkdtempSync(join(tmpdir(), "vv-web-text-"));
  try {
    const shot = join(dir, "text.png");
    const run = spawnSync(runnerPath, ["--keys", script, "--text-shot", shot], { encoding: "utf8" });
    if (run.status !== 0) throw new Error(`the runner failed: ${run.stderr}`);
    return PNG.sync.read(readFileSync(shot));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The text screen's 720 x 400 picture that the page draws on its canvas, and whether the canvas shows it.
export async function readTextScreen(page) {
  return page.evaluate(() => {
    const c = document.getElementById("text-source");
    const rgba = c.getContext("2d").getImageData(0, 0, 720, 400).data;
    const pixels = [];
    for (let i = 0; i < rgba.length; i += 4) pixels.push((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]);
    // The canvas on the page shows it: the text mode, and lit pixels.
    const screen = document.getElementById("screen");
    const shown = screen.getContext("2d").getImageData(0, 0, screen.width, screen.height).data;
    const lit = shown.some((v, i) => i % 4 !== 3 && v !== 0);
    return { visible: window.viivaruutu.mode === 3 && lit, pixels };
  });
}

// Pixels of the page's text screen (readTextScreen) that differ from the runner's (an RGBA PNG), and the lit
// pixels of the runner's.
export function textScreenDifferences(shown, expected) {
  let differ = 0, lit = 0;
  for (let i = 0; i < 720 * 400; ++i) {
    const want = (expected.data[i * 4] << 16) | (expected.data[i * 4 + 1] << 8) | expected.data[i * 4 + 2];
    if (want !== 0) ++lit;
    if (shown.pixels[i] !== want) ++differ;
  }
  return { differ, lit };
}
