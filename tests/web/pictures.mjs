// Pictures out of the game in the browser: the page's save button, and the headless runner's moving picture.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, test } from "node:test";

import { PNG } from "pngjs";

import {
  differences,
  launchBrowser,
  openGame,
  readPng,
  referenceShots,
  runnerPath,
  scriptOf,
  serverAndBrowser,
  startServer,
  steps,
  typeSteps,
  waitForPicture,
} from "./harness.mjs";


describe("pictures out of the game", () => {
  const site = serverAndBrowser();

  test("the save button gives the runner's picture of the same moment; F12 stays the browser's", async () => {
    const list = [...steps("title", "."), ...steps("board", "Right Enter Esc")];
    const reference = referenceShots(scriptOf(list));
    const { page } = await openGame(site.browser, site.server);
    await typeSteps(page, list.slice(0, 3), reference.shots);
    await waitForPicture(page, reference.shots[3], { what: "the board after the first mark" });

    await page.evaluate(() => window.addEventListener("keydown", (e) => (window.f12Taken = e.defaultPrevented)));
    const typedBefore = await page.evaluate(() => window.viivaruutu.typed.length);
    await page.keyboard.press("F12");
    assert.equal(await page.evaluate(() => window.f12Taken), false, "the page takes F12 from the browser");
    assert.equal(await page.evaluate(() => window.viivaruutu.typed.length), typedBefore, "F12 reached the game");

    const dir = mkdtempSync(join(tmpdir(), "vv-web-save-"));
    try {
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-picture")]);
      assert.match(download.suggestedFilename(), /^viivaruutu-\d{4}-\d{2}-\d{2}-\d{6}\.png$/);
      const path = join(dir, "saved.png");
      await download.saveAs(path);
      const saved = readPng(path);
      assert.equal(saved.length, 320 * 200 * 3, "a 320 x 200 picture");
      const { count, first } = differences(saved, reference.shots[3]);
      assert.equal(count, 0, `pixels differ from the runner's shot, first at ${first.join(" ")}`);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("the runner's --video plays in Chromium: 320 x 200, its title's stripes moving", async () => {
    const dir = mkdtempSync(join(tmpdir(), "vv-web-video-"));
    const server = await startServer(dir);
    const browser = await launchBrowser();
    try {
      const run = spawnSync(runnerPath, ["--keys", "wait:4000 . Esc Esc", "--video", join(dir, "run.webp")]);
      assert.equal(run.status, 0, String(run.stderr));
      writeFileSync(join(dir, "index.html"), '<!doctype html><img id="v" src="run.webp">');
      const page = await browser.newPage();
      await page.goto(server.url);
      await page.waitForFunction(() => document.getElementById("v").complete);
      const size = await page.evaluate(() => [document.getElementById("v").naturalWidth, document.getElementById("v").naturalHeight]);
      assert.deepEqual(size, [320, 200]);
      // Two pictures of the page a little apart on the title (a canvas would only ever get the first frame).
      const image = page.locator("#v");
      await page.waitForTimeout(1500);
      const a = await image.screenshot();
      await page.waitForTimeout(300);
      const b = await image.screenshot();
      const shown = PNG.sync.read(a);
      assert.ok(shown.data.some((v, i) => i % 4 !== 3 && v !== 0), "the picture is not black");
      assert.ok(!a.equals(b), "the picture does not move");
    } finally {
      await browser.close();
      await server.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
