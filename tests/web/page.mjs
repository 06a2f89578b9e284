// The page as a whole: its size, how soon the title shows, the retrace clock, a held-up page, the layout.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { gzipSync } from "node:zlib";

import { PNG } from "pngjs";

import {
    openGame,
  referenceShots,
  scriptOf,
  siteDir,
  serverAndBrowser,
  steps,
  typeSteps,
  waitForPicture,
  waitRetraces,
} from "./harness.mjs";
import { startMatchServer } from "./match_server.mjs";

describe("the page as a whole", () => {
  const site = serverAndBrowser();

  const retraces = (page) => page.evaluate(() => window.viivaruutu.retraces);

  test("the page's files come to under 150 KB gzipped", (t) => {
    const files = readdirSync(siteDir);
    for (const name of ["index.html", "page.js", "page.css", "viivaruutu.js", "viivaruutu.wasm"]) {
      assert.ok(files.includes(name), `${name} is in the folder`);
    }
    const bytes = files.reduce((sum, name) => sum + gzipSync(readFileSync(join(siteDir, name)), { level: 9 }).length, 0);
    t.diagnostic(`page size: ${bytes} bytes gzipped (${files.length} files)`);
    assert.ok(bytes < 150 * 1024, `${bytes} bytes`);
  });

  test("the title shows within 1 s of the page loading, and its animation runs at 70.086 Hz", async (t) => {
    const { page, context, errors } = await openGame(site.browser, site.server);
    await page.waitForFunction(() => window.viivaruutu.firstPictureAt !== null);
    const first = await page.evaluate(() => window.viivaruutu.firstPictureAt);
    t.diagnostic(`first title frame: ${first.toFixed(0)} ms after navigation started`);
    assert.ok(first < 1000, `${first} ms`);

    // The title's colour cycling waits one retrace a frame: when each wait ends, over ten seconds.
    await page.waitForTimeout(1500);
    await page.evaluate(() => {
      const host = window.viivaruutu;
      const count = host.retrace;
      window.retraceTimes = [];
      host.retrace = (frames) => {
        count(frames);
        window.retraceTimes.push(performance.now());
      };
    });
    await page.waitForTimeout(10000);
    const times = await page.evaluate(() => window.retraceTimes);
    const seconds = (times[times.length - 1] - times[0]) / 1000;
    const rate = (times.length - 1) / seconds;
    t.diagnostic(`retrace rate: ${rate.toFixed(3)} Hz over ${seconds.toFixed(2)} s`);
    assert.ok(Math.abs(rate - 70.086) / 70.086 < 0.01, `${rate} Hz`);
    // The caption says that the title waits for a key, in the key help's place, until the key comes.
    const shown = () => page.evaluate(() => ["prompt", "keys"].map((id) => getComputedStyle(document.getElementById(id)).visibility).join());
    assert.equal(await shown(), "visible,hidden");
    assert.equal(await page.textContent("#prompt"), "Paina mitä tahansa näppäintä");
    await page.keyboard.press("Period");
    await page.waitForFunction(() => getComputedStyle(document.getElementById("keys")).visibility === "visible");
    assert.equal(await shown(), "hidden,visible");
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a page held up (a hidden tab's timers, a busy machine) goes on without racing through the frames it missed", async () => {
    const { page, context } = await openGame(site.browser, site.server);
    await page.waitForFunction(() => window.viivaruutu.firstPictureAt !== null);
    await page.waitForTimeout(1500);
    // The page's thread is kept busy for two seconds: no timer of the game's can run meanwhile.
    const r0 = await retraces(page);
    await page.evaluate(() => {
      const end = performance.now() + 2000;
      while (performance.now() < end);
    });
    await page.waitForTimeout(1000);
    const r1 = await retraces(page);
    // The two seconds missed would be 140 frames more; the second after them has its own 70 and no more.
    assert.ok(r1 - r0 > 55 && r1 - r0 < 90, `${r1 - r0} retraces from before the hold-up to a second after it`);
    await context.close();
  });

  test("the picture fills the page's width up to the window's height in 4:3, crisp, with the caption below", async () => {
    const list = [...steps("title", "."), ...steps("board", "Esc")];
    const reference = referenceShots(scriptOf(list));
    const { page, context } = await openGame(site.browser, site.server);
    await typeSteps(page, list.slice(0, 1), reference.shots);
    await waitForPicture(page, reference.shots[1], { what: "the board" });

    const layout = () =>
      page.evaluate(() => {
        const box = (id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          return { left: r.left, top: r.top, width: r.width, height: r.height, bottom: r.bottom };
        };
        const screen = document.getElementById("screen");
        return {
          screen: box("screen"),
          caption: box("caption"),
          backing: [screen.width, screen.height],
          background: getComputedStyle(document.body).backgroundColor,
        };
      });
    // Viewport, and the picture's width there: the page's width, or as wide as the height less the caption allows
    // (one line of 35 pixels on a wide page; below about 1150 pixels the key help wraps onto a second line,
    // and on a small page onto more).
    const cases = [
      [1200, 755, 960],
      [1280, 800, 1020],
      [700, 1000, 700],
      [500, 300, 304],
    ];
    for (const [width, height, pictureWidth] of cases) {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(100);
      const l = await layout();
      const what = `${width} x ${height}`;
      assert.equal(l.screen.width, pictureWidth, what);
      assert.equal(l.screen.height, Math.round((pictureWidth * 3) / 4), what);
      assert.equal(l.screen.left, Math.floor((width - pictureWidth) / 2), `${what}: centred`);
      assert.ok(l.caption.top >= l.screen.top + l.screen.height && l.caption.bottom <= height, `${what}: caption below`);
      // Drawn at the device's own pixels (one to a CSS pixel here): the browser scales nothing.
      assert.deepEqual(l.backing, [l.screen.width, l.screen.height], what);
      assert.equal(l.background, "rgb(0, 0, 0)");
    }

    // At 960 pixels wide each column of the picture is exactly three of the page's: a vertical grid line
    // (x = 10) is three grey columns between background ones, with no blur at its sides.
    await page.setViewportSize({ width: 1200, height: 755 });
    await page.waitForTimeout(100);
    const { top, left } = (await layout()).screen;
    const shot = await page.screenshot({ clip: { x: left + 27, y: top + 300, width: 9, height: 1 } });
    const row = PNG.sync.read(shot).data;
    const columns = Array.from({ length: 9 }, (_, i) => [row[i * 4], row[i * 4 + 1], row[i * 4 + 2]].join());
    assert.deepEqual(columns, [
      "40,0,81", "40,0,81", "40,0,81",
      "130,130,130", "130,130,130", "130,130,130",
      "40,0,81", "40,0,81", "40,0,81",
    ]);

    // At 1024 x 768 a picture pixel is 2.95 device pixels across and 3.6 down: whole pixels, and a blend only
    // in the one pixel that straddles two, on each side of a grid line (x = 10 across at row 83, y = 20 down at column 83).
    await page.setViewportSize({ width: 1024, height: 768 });
    await page.waitForTimeout(100);
    const box = (await layout()).screen;
    const line = async (clip) => {
      const data = PNG.sync.read(await page.screenshot({ clip })).data;
      return Array.from({ length: data.length / 4 }, (_, i) => [data[i * 4], data[i * 4 + 1], data[i * 4 + 2]].join());
    };
    const across = box.width / 320;
    const down = box.height / 200;
    const lines = [
      ["across x = 10", { x: box.left + Math.floor(8 * across), y: box.top + 300, width: Math.ceil(5 * across), height: 1 }, across],
      ["down y = 20", { x: box.left + Math.floor(83.5 * across), y: box.top + Math.floor(18 * down), width: 1, height: Math.ceil(5 * down) }, down],
    ];
    for (const [what, clip, size] of lines) {
      const pixels = await line(clip);
      const grey = pixels.filter((p) => p === "130,130,130").length;
      const blended = pixels.filter((p) => p !== "130,130,130" && p !== "40,0,81").length;
      assert.ok(grey >= Math.floor(size) && grey <= Math.ceil(size), `${what}: ${grey} grey pixels (${pixels.join(" ")})`);
      assert.ok(blended <= 2, `${what}: ${blended} blended pixels (${pixels.join(" ")})`);
    }
    await context.close();
  });

  // From the match server too, whose answer adds "Pelaa verkossa" to the caption (on a phone 412 px wide, as
  // Lighthouse's, a row more), and answers here a while after the page's first paint, as over a real network.
  test("the page loads without moving its picture and with nothing in the console, on a desktop and a phone", async () => {
    const matchServer = await startMatchServer();
    const lateAnswer = (context) =>
      context.route("**/manifest.webmanifest", async (route) => {
        const response = await route.fetch();
        await new Promise((ok) => setTimeout(ok, 200));
        await route.fulfill({ response });
      });
    try {
      for (const [served, server, prepare] of [["static", site.server, null], ["match server", matchServer, lateAnswer]]) {
        for (const options of [{}, { width: 390, height: 844, touch: true }, { width: 412, height: 823, touch: true }]) {
          const { page, context, errors, messages } = await openGame(site.browser, server, { ...options, watchLoad: true, prepare });
          await page.waitForFunction(() => window.viivaruutu.firstPictureAt !== null);
          await page.waitForTimeout(1500);
          const shift = await page.evaluate(() => window.layoutShift);
          const what = `${options.touch ? `phone ${options.width} px wide` : "desktop"}, ${served}`;
          assert.ok(shift < 0.01, `${what}: cumulative layout shift ${shift}`);
          assert.deepEqual(messages, [], `${what}: console`);
          assert.deepEqual(errors, []);
          await context.close();
        }
      }
    } finally {
      await matchServer.stop();
    }
  });
});
