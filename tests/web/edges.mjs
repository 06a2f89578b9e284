// The page's edges: the farewell's text screen in the VGA's font, the offline copy after one visit, the icon
// and the manifest, the key help on a narrow page, and Esc in fullscreen.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  openGame,
  readTextScreen,
  referenceTextScreen,
  referenceShots,
  scriptOf,
  serverAndBrowser,
  startServer,
  steps,
  textScreenDifferences,
  typeSteps,
} from "./harness.mjs";

describe("the page's edges", () => {
  const site = serverAndBrowser();

  test("the farewell's text screen is drawn in the VGA's font, pixel for pixel as in the window", async () => {
    const list = [...steps("title", "."), ...steps("board", "Esc"), ...steps("results", "Esc")];
    const script = scriptOf(list);
    const reference = referenceShots(script);
    const expected = referenceTextScreen(script);
    assert.deepEqual([expected.width, expected.height], [720, 400]);
    const { page, context, errors } = await openGame(site.browser, site.server);
    try {
      await typeSteps(page, list, reference.shots);
      await page.waitForFunction(() => window.viivaruutu.exitCode !== null, null, { timeout: 10000 });
      const shown = await readTextScreen(page);
      assert.ok(shown.visible, "the canvas shows the text screen");
      const { differ, lit } = textScreenDifferences(shown, expected);
      assert.ok(lit > 5000, `${lit} lit pixels in the reference`);
      assert.equal(differ, 0, "pixels that differ from the window's text screen");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test("after one visit the page loads and plays with the server stopped", async () => {
    const server = await startServer();
    const context = await site.browser.newContext({ viewport: { width: 960, height: 760 } });
    try {
      const page = await context.newPage();
      await page.goto(server.url);
      // The offline copy is complete once the worker is active.
      const kept = await page.evaluate(async () => {
        await navigator.serviceWorker.ready;
        const cache = await caches.open("viivaruutu-2");
        return (await cache.keys()).map((r) => new URL(r.url).pathname);
      });
      for (const file of ["/", "/index.html", "/page.js", "/viivaruutu.js", "/viivaruutu.wasm", "/favicon.svg"]) {
        assert.ok(kept.includes(file), `${file} is kept (${kept.join(" ")})`);
      }
      await server.close();
      const gone = await fetch(server.url).then(() => false, () => true);
      assert.ok(gone, "the server is stopped");
      await page.reload();
      await page.waitForFunction(() => window.viivaruutu.firstPictureAt !== null, null, { timeout: 10000 });
      await page.keyboard.press("Period");
      await page.waitForFunction(() => window.viivaruutu.typed.length > 0);
      assert.equal(await page.evaluate(() => window.viivaruutu.running), true);
    } finally {
      await context.close();
      await server.close().catch(() => {});
    }
  });

  test("the page has an icon and a manifest to install it by", async () => {
    const { page, context } = await openGame(site.browser, site.server);
    try {
      const found = await page.evaluate(async () => {
        const icon = document.querySelector('link[rel="icon"]').href;
        const manifest = await (await fetch(document.querySelector('link[rel="manifest"]').href)).json();
        const image = new Image();
        image.src = icon;
        await image.decode();
        return {
          width: image.naturalWidth,
          name: manifest.name,
          start: manifest.start_url,
          icons: manifest.icons,
          orientation: manifest.orientation,
        };
      });
      assert.ok(found.width > 0, "the icon draws");
      assert.equal(found.name, "Viivaruutu 2");
      assert.equal(found.start, "./");
      assert.ok(found.icons.length > 0);
      assert.equal(found.orientation, "any", "the installed page turns with the phone");
    } finally {
      await context.close();
    }
  });

  test("on a narrow page the key help wraps, all of it shown", async () => {
    const { page, context } = await openGame(site.browser, site.server, { width: 360, height: 640 });
    try {
      const keys = await page.evaluate(() => {
        const k = document.getElementById("keys");
        const r = k.getBoundingClientRect();
        const caption = document.getElementById("caption").getBoundingClientRect();
        return { left: r.left, right: r.right, lines: r.height / parseFloat(getComputedStyle(k).lineHeight),
                 cut: k.scrollWidth > k.clientWidth + 1, bottom: caption.bottom };
      });
      assert.ok(keys.lines > 1.5, `${keys.lines} lines`);
      assert.ok(!keys.cut && keys.left >= 0 && keys.right <= 360, JSON.stringify(keys));
      assert.ok(keys.bottom <= 640, "the caption fits the page");
    } finally {
      await context.close();
    }
  });

  test("in fullscreen Esc reaches the game through the Keyboard Lock API", async () => {
    const { page, context } = await openGame(site.browser, site.server);
    try {
      // What the page asks of the API, watched (Chromium has it; the lock itself is the browser's business).
      await page.evaluate(() => {
        window.lockCalls = [];
        navigator.keyboard.lock = (keys) => (window.lockCalls.push(["lock", keys]), Promise.resolve());
        navigator.keyboard.unlock = () => window.lockCalls.push(["unlock"]);
      });
      await page.waitForFunction(() => window.viivaruutu.firstPictureAt !== null);
      await page.getByRole("button", { name: "Koko näyttö" }).click();
      await page.waitForFunction(() => document.fullscreenElement !== null);
      await page.waitForFunction(() => window.lockCalls.length > 0);
      assert.deepEqual(await page.evaluate(() => window.lockCalls), [["lock", ["Escape"]]]);
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => window.viivaruutu.typed.some((k) => k[0] === 27));
      await page.evaluate(() => document.exitFullscreen());
      await page.waitForFunction(() => window.lockCalls.length > 1);
      assert.deepEqual(await page.evaluate(() => window.lockCalls[1]), ["unlock"]);
    } finally {
      await context.close();
    }
  });
});
