// The keyboard on the page: the codes the game gets, keys that stay the browser's, fullscreen and focus.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { openGame, referenceShots, scriptOf, serverAndBrowser, steps, typeSteps, waitForPicture } from "./harness.mjs";

describe("the keyboard on the page", () => {
  const site = serverAndBrowser();

  // A page on the board, waiting for the first move.
  async function openBoard() {
    const list = [...steps("title", "."), ...steps("board", "Esc")];
    const reference = referenceShots(scriptOf(list));
    const game = await openGame(site.browser, site.server);
    await typeSteps(game.page, list.slice(0, 1), reference.shots);
    await waitForPicture(game.page, reference.shots[1], { what: "the board" });
    return game;
  }

  const typed = (page) => page.evaluate(() => window.viivaruutu.typed.length);

  test("keys reach the game as the BIOS reports them, characters by layout in code page 437", async () => {
    const { page, context } = await openBoard();
    const cdp = await context.newCDPSession(page);
    // A key as a keyboard with another layout types it: its position (code) and the character it makes (key).
    const layoutKey = async (key, code, extra = {}) => {
      await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key, code, ...extra });
      if (key.length === 1) await cdp.send("Input.dispatchKeyEvent", { type: "char", key, code, text: key });
      await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key, code, ...extra });
    };
    // Whether the page kept each key from the browser (scrolling, focus moves): recorded after the page's handler.
    await page.evaluate(() => {
      window.prevented = {};
      window.addEventListener("keydown", (e) => (window.prevented[e.code] = e.defaultPrevented));
    });

    const cases = [
      ["Up", () => page.keyboard.press("ArrowUp"), [0, 72]],
      ["Left", () => page.keyboard.press("ArrowLeft"), [0, 75]],
      ["Right", () => page.keyboard.press("ArrowRight"), [0, 77]],
      ["Down", () => page.keyboard.press("ArrowDown"), [0, 80]],
      ["keypad 8 without Num Lock", () => layoutKey("ArrowUp", "Numpad8", { windowsVirtualKeyCode: 38, location: 3 }), [0, 72]],
      ["keypad 2 without Num Lock", () => layoutKey("ArrowDown", "Numpad2", { windowsVirtualKeyCode: 40, location: 3 }), [0, 80]],
      ["k", () => page.keyboard.press("k"), [107, 37]],
      ["K", () => page.keyboard.press("Shift+K"), [75, 37]],
      ["Space", () => page.keyboard.press("Space"), [32, 57]],
      ["ä", () => layoutKey("ä", "Quote"), [132, 40]],
      ["ö", () => layoutKey("ö", "Semicolon"), [148, 39]],
      ["å", () => layoutKey("å", "BracketLeft"), [134, 26]],
      ["Ä", () => layoutKey("Ä", "Quote"), [142, 40]],
      ["Ö", () => layoutKey("Ö", "Semicolon"), [153, 39]],
      ["Å", () => layoutKey("Å", "BracketLeft"), [143, 26]],
      ["a character code page 437 lacks", () => layoutKey("€", "KeyE"), null],
      ["Shift alone", () => page.keyboard.press("Shift"), null],
      ["Enter", () => page.keyboard.press("Enter"), [13, 28]],
      ["keypad Enter", () => page.keyboard.press("NumpadEnter"), [13, 28]],
      // A row for each family of the PC keyboard, as the BIOS reports it.
      ["F1", () => page.keyboard.press("F1"), [0, 59]],
      ["F10", () => page.keyboard.press("F10"), [0, 68]],
      ["Shift+F1", () => page.keyboard.press("Shift+F1"), [0, 84]],
      ["Ctrl+F2", () => page.keyboard.press("Control+F2"), [0, 95]],
      ["Alt+F10", () => page.keyboard.press("Alt+F10"), [0, 113]],
      ["Home", () => page.keyboard.press("Home"), [0, 71]],
      ["End", () => page.keyboard.press("End"), [0, 79]],
      ["PgUp", () => page.keyboard.press("PageUp"), [0, 73]],
      ["PgDn", () => page.keyboard.press("PageDown"), [0, 81]],
      ["Ins", () => page.keyboard.press("Insert"), [0, 82]],
      ["Del", () => page.keyboard.press("Delete"), [0, 83]],
      ["keypad 7 without Num Lock", () => layoutKey("Home", "Numpad7", { windowsVirtualKeyCode: 36, location: 3 }), [0, 71]],
      ["keypad . without Num Lock", () => layoutKey("Delete", "NumpadDecimal", { windowsVirtualKeyCode: 46, location: 3 }), [0, 83]],
      ["keypad 7 with Num Lock", () => layoutKey("7", "Numpad7", { windowsVirtualKeyCode: 103, location: 3 }), [55, 71]],
      ["Ctrl+A", () => page.keyboard.press("Control+a"), [1, 30]],
      ["Ctrl+M is Enter's code", () => page.keyboard.press("Control+m"), [13, 50]],
      ["Ctrl+[ is Esc's code", () => page.keyboard.press("Control+BracketLeft"), [27, 26]],
      ["Alt+X", () => page.keyboard.press("Alt+x"), [0, 45]],
      ["Ctrl+Up", () => page.keyboard.press("Control+ArrowUp"), [0, 141]],
      ["Ctrl+Left", () => page.keyboard.press("Control+ArrowLeft"), [0, 115]],
      ["Ctrl+Right", () => page.keyboard.press("Control+ArrowRight"), [0, 116]],
      ["Ctrl+Down", () => page.keyboard.press("Control+ArrowDown"), [0, 145]],
      ["Backspace", () => page.keyboard.press("Backspace"), [8, 14]],
      ["F6", () => page.keyboard.press("F6"), [0, 64]],
      ["a combination the BIOS ignores", () => page.keyboard.press("Control+1"), null],
      ["F12 stays the browser's", () => page.keyboard.press("F12"), null],
    ];
    for (const [what, press, expected] of cases) {
      const before = await typed(page);
      await press();
      const got = await page.evaluate((n) => window.viivaruutu.typed.slice(n), before);
      assert.deepEqual(got, expected ? [expected] : [], what);
    }
    const prevented = await page.evaluate(() => window.prevented);
    for (const code of ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Space", "F1", "F6", "KeyA"]) {
      assert.equal(prevented[code], true, `${code} is the game's, not the browser's`);
    }
    assert.equal(prevented.F12, false, "F12 stays the browser's");
    await context.close();
  });

  test("Tab and Shift+Tab move the focus to each control and back to the game, which does not see them", async () => {
    const { page, context } = await openBoard();
    const focus = () =>
      page.evaluate(() => {
        const e = document.activeElement;
        return { id: e.id, ring: getComputedStyle(e).outlineStyle !== "none", typed: window.viivaruutu.typed.length };
      });
    const start = await focus();
    assert.equal(start.id, "stage");
    const reached = [];
    for (let i = 0; i < 4; ++i) {
      await page.keyboard.press("Tab");
      const now = await focus();
      assert.ok(now.ring, `${now.id} shows no focus ring`);
      reached.push(now.id);
    }
    assert.deepEqual(reached, ["opponent", "level", "fullscreen", "save-picture"]);
    for (let i = 0; i < 4; ++i) await page.keyboard.press("Shift+Tab");
    const back = await focus();
    assert.equal(back.id, "stage");
    assert.ok(back.ring, "the game shows no focus ring when Tab gives it the focus");
    assert.equal(back.typed, start.typed, "a Tab reached the game");
    // Any other key on a control goes to the game, F6 too, and the game takes the focus back.
    await page.keyboard.press("Tab");
    await page.keyboard.press("F6");
    const after = await focus();
    assert.deepEqual([after.id, after.typed], ["stage", start.typed + 1]);
    await context.close();
  });

  test('"k" does nothing on the board and "K" moves the cursor left, as on the runner', async () => {
    const list = [...steps("title", "."), ...steps("board", "k K Esc"), ...steps("results", "Esc")];
    const reference = referenceShots(scriptOf(list));
    const { page, context } = await openGame(site.browser, site.server);
    await typeSteps(page, list.slice(0, 3), reference.shots);
    await waitForPicture(page, reference.shots[3], { what: "the cursor moved left" });
    await context.close();
  });

  test("Alt+Enter and the button toggle fullscreen without reaching the game; the page keeps the focus", async () => {
    const { page, context } = await openBoard();
    const state = () =>
      page.evaluate(() => {
        const r = document.getElementById("screen").getBoundingClientRect();
        return {
          fullscreen: document.fullscreenElement?.id ?? null,
          focus: document.activeElement.id,
          box: [r.left, r.top, r.width, r.height],
          typed: window.viivaruutu.typed.length,
        };
      });
    // The page lays itself out again at the fullscreen change, which comes with the next frame.
    const settled = () => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    const start = await state();
    assert.equal(start.focus, "stage", "the page has the focus from the start");

    await page.keyboard.press("Alt+Enter");
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await settled();
    const full = await state();
    assert.equal(full.fullscreen, "stage");
    // The whole screen (960 x 760 here): the widest 4:3 box, centred, black around it.
    assert.deepEqual(full.box, [0, 20, 960, 720]);

    await page.keyboard.press("Alt+Enter");
    await page.waitForFunction(() => document.fullscreenElement === null);
    await settled();

    await page.getByRole("button", { name: "Koko näyttö" }).click();
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await settled();
    assert.equal((await state()).focus, "stage", "the focus goes back to the game after the button");
    await page.keyboard.press("Alt+Enter");
    await page.waitForFunction(() => document.fullscreenElement === null);
    await settled();

    // A click anywhere, on the picture or on the black beside the caption, gives the game the focus back.
    for (const [x, y] of [[5, 5], [5, 750]]) {
      await page.evaluate(() => document.getElementById("fullscreen").focus());
      await page.mouse.click(x, y);
      assert.equal((await state()).focus, "stage", `after a click at (${x}, ${y})`);
    }
    const end = await state();
    assert.equal(end.typed, start.typed, "no key reached the game");
    await context.close();
  });
});
