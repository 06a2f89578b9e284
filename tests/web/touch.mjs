// Touch: taps on the picture as clicks (the title, cells, the question's letters), the on-screen pad of a
// phone playing a whole game, and the page's fit on a phone held either way.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  ANIMATED,
  firstMoverWins,
  openGame,
  referenceShots,
  serverAndBrowser,
  waitForPicture,
  waitRetraces,
} from "./harness.mjs";

const PHONE = { width: 390, height: 844, touch: true };

// Taps at a pixel (x, y) of the 320 x 200 picture, where the page shows it.
async function tapPicture(page, x, y) {
  const box = await page.locator("#screen").boundingBox();
  await page.touchscreen.tap(box.x + ((x + 0.5) * box.width) / 320, box.y + ((y + 0.5) * box.height) / 200);
}

// Taps the pad's button for a key position (its event.code).
async function tapPad(page, code) {
  const box = await page.locator(`#pad button[data-code="${code}"]`).boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
}

// Steps of a run, each as its key script tokens for the headless runner and what the page does for it. Off
// the board a tap is a click; on it a tap walks the cursor to the cell (the runner's arrows, any way there),
// and a tap on the cursor's cell places (Enter).
const tap = (x, y, screen) => ({ token: `click:${x},${y}`, screen, act: (page) => tapPicture(page, x, y) });
const walk = (x, y, arrows) => ({ token: arrows, screen: "board", act: (page) => tapPicture(page, x, y) });
const place = (x, y) => ({ token: "Enter", screen: "board", act: (page) => tapPicture(page, x, y) });
const arrows = (counts) => Object.entries(counts).map(([key, n]) => Array(n).fill(key).join(" ")).join(" ");
const pad = (token, code, screen) => ({ token, screen, act: (page) => tapPad(page, code) });

// Does the steps on the page, each once the page shows what the runner shows when the game waits for it
// (the last picture of the runner's run up to there); polling screens get a few retraces more, so that the
// step comes after the flush that follows their fade-in.
async function doSteps(page, list, time) {
  for (let i = 0; i < list.length; ++i) {
    const before = referenceShots(list.slice(0, i).map((s) => s.token).join(" "), time);
    const { screen, token } = list[i];
    await waitForPicture(page, before.shots.at(-1), { animated: ANIMATED[screen], what: `before ${token} (${screen})` });
    if (screen !== "board") await waitRetraces(page, 3);
    await list[i].act(page);
  }
}

async function waitForExit(page) {
  await page.waitForFunction(() => window.viivaruutu.exitCode !== null, null, { timeout: 15000 });
  return page.evaluate(() => window.viivaruutu.exitCode);
}

describe("touch", () => {
  const site = serverAndBrowser();

  test("taps start the game, take the cursor to a cell and place there only on a second tap, and answer the question", async () => {
    const { page, context, errors } = await openGame(site.browser, site.server, PHONE);
    // The title; cell (20, 3) from the cursor's (15, 9): the first tap takes the cursor there, the second
    // places; a tap on the cell beside it, (21, 3), places nothing; then (5, 14) round the wrap; Esc from the
    // pad; at the question a tap beside the letters does nothing and one on the K plays again; Esc; the e
    // ends the match.
    const list = [
      tap(160, 100, "title"),
      walk(205, 45, arrows({ Right: 5, Up: 6 })),
      place(205, 45),
      walk(215, 45, "Right"),
      walk(55, 155, arrows({ Left: 16, Up: 6 })),
      place(55, 155),
      pad("Esc", "Escape", "board"),
      tap(120, 174, "results"),
      tap(186, 174, "results"),
      pad("Esc", "Escape", "board"),
      tap(202, 174, "results"),
    ];
    await doSteps(page, list, "12:00:00.00");
    assert.equal(await waitForExit(page), 0);
    const clicks = await page.evaluate(() => window.viivaruutu.clicks);
    assert.deepEqual(clicks, [[160, 100], [205, 45], [205, 45], [215, 45], [55, 155], [55, 155], [120, 174], [186, 174], [202, 174]]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("the on-screen pad plays a whole game", async () => {
    const { page, context, errors } = await openGame(site.browser, site.server, PHONE);
    assert.equal(await page.locator("#pad").isVisible(), true);
    const codes = { Up: "ArrowUp", Down: "ArrowDown", Left: "ArrowLeft", Right: "ArrowRight", Enter: "Enter" };
    codes.E = "KeyE";
    const script = ". " + firstMoverWins() + " Enter E";
    const tokens = script.split(" ").map((t) => (t === "." ? "Enter" : t));
    // The title, the moves, "Paina ENTER" and the question, each key from the pad.
    const last = tokens.length - 1;
    const screens = tokens.map((_, i) => (i === 0 ? "title" : i === last - 1 ? "win" : i === last ? "results" : "board"));
    const reference = referenceShots(tokens.join(" "));
    assert.equal(reference.code, 0);
    for (let i = 0; i < tokens.length; ++i) {
      const what = `shot ${i + 1}, before ${tokens[i]}`;
      await waitForPicture(page, reference.shots[i], { animated: ANIMATED[screens[i]], what });
      if (screens[i] !== "board") await waitRetraces(page, 3);
      await tapPad(page, codes[tokens[i]]);
    }
    assert.equal(await waitForExit(page), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a mouse click is a click too, and the pointer hides over the picture after two seconds still", async () => {
    const { page, context, errors } = await openGame(site.browser, site.server);
    const box = await page.locator("#screen").boundingBox();
    const at = (x, y) => [box.x + ((x + 0.5) * box.width) / 320, box.y + ((y + 0.5) * box.height) / 200];
    const clickAt = async (x, y) => page.mouse.click(...at(x, y));
    await doSteps(page, [{ token: "click:5,100", screen: "title", act: () => clickAt(5, 100) }], "12:00:00.00");
    await waitForPicture(page, referenceShots("click:5,100").shots.at(-1), { what: "the board after a click" });
    const cursor = () => page.evaluate(() => getComputedStyle(document.getElementById("screen")).cursor);
    await page.mouse.move(...at(100, 100));
    assert.notEqual(await cursor(), "none");
    await page.waitForTimeout(2300);
    assert.equal(await cursor(), "none");
    await page.mouse.move(...at(110, 100));
    assert.notEqual(await cursor(), "none");
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("the page fits a phone held either way, the pad under the picture or beside it, and goes once a real keyboard types", async () => {
    for (const [width, height] of [[390, 844], [844, 390]]) {
      const { page, context } = await openGame(site.browser, site.server, { width, height, touch: true });
      const boxes = async () => ({
        screen: await page.locator("#screen").boundingBox(),
        pad: await page.locator("#pad").boundingBox(),
        caption: await page.locator("#caption").boundingBox(),
        buttons: await page
          .locator("#pad button")
          .evaluateAll((all) => all.map((b) => b.getBoundingClientRect().toJSON())),
      });
      const { screen, pad: padBox, caption, buttons } = await boxes();
      const at = `${width} x ${height}`;
      assert.ok(Math.abs(screen.width / screen.height - 4 / 3) < 0.01, `${at}: the picture is ${screen.width} x ${screen.height}`);
      if (width < height) {
        const room = Math.min(width, ((height - padBox.height - caption.height) * 4) / 3);
        assert.ok(screen.width >= 0.9 * room, `${at}: the picture is small`);
        assert.ok(padBox.y >= screen.y + screen.height - 1, `${at}: the pad is not under the picture`);
      } else {
        // Held sideways the picture takes the whole height, the pad and the caption beside it.
        assert.ok(screen.height >= 0.85 * height, `${at}: the picture is ${screen.height} high`);
        assert.ok(padBox.x >= screen.x + screen.width - 1, `${at}: the pad is not beside the picture`);
        assert.ok(caption.x >= screen.x + screen.width - 1, `${at}: the caption is not beside the picture`);
      }
      assert.ok(caption.y >= padBox.y + padBox.height - 1 && caption.y + caption.height <= height + 1, `${at}: the caption`);
      assert.equal(buttons.length, 8);
      for (const b of buttons) {
        assert.ok(b.width >= 44 && b.height >= 44, `${at}: a button of ${b.width} x ${b.height}`);
        assert.ok(b.x >= 0 && b.x + b.width <= width, `${at}: a button off the page`);
      }
      // A key from a real keyboard: the pad goes and the picture takes its room.
      await page.keyboard.press("Shift");
      await page.keyboard.press("ArrowRight");
      await page.waitForFunction(() => document.getElementById("pad").hidden);
      const after = await page.locator("#screen").boundingBox();
      assert.ok(after.height >= screen.height, `${at}: the picture shrank without the pad`);
      await context.close();
    }
    // Without touch there is no pad.
    const { page, context } = await openGame(site.browser, site.server);
    assert.equal(await page.locator("#pad").isVisible(), false);
    await context.close();
  });

  test("every control of the page is at least 44 x 44 on a phone, and none cuts its text", async () => {
    const { page, context } = await openGame(site.browser, site.server, PHONE);
    // Each control that can show: the online ones and "Pelaa uudelleen" too.
    const boxes = await page.evaluate(() => {
      for (const id of ["again", "online", "online-panel"]) document.getElementById(id).hidden = false;
      return [...document.querySelectorAll("#page button, #page select, #page input")].map((e) => {
        const r = e.getBoundingClientRect();
        return { what: e.id || e.textContent, width: r.width, height: r.height, cut: e.scrollWidth > e.clientWidth };
      });
    });
    assert.equal(boxes.length, 19);
    for (const { what, width, height, cut } of boxes) {
      assert.ok(width >= 44 && height >= 44, `${what}: ${width} x ${height}`);
      assert.ok(!cut, `${what}: its text is cut`);
    }
    await context.close();
  });
});
