// The computer opponent on the page: chosen by the URL or beside the picture, thinking in its worker while
// the page goes on, and its marks appearing with no key for its side.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  ANIMATED,
  openGame,
  readCanvas,
  referenceShots,
  serverAndBrowser,
  waitForPicture,
  waitRetraces,
} from "./harness.mjs";

// Pixels in the nought's green (entry 2 of the default palette) in the picture.
function greens(rgb) {
  let n = 0;
  for (let i = 0; i < rgb.length; i += 3) n += rgb[i] === 0 && rgb[i + 1] === 170 && rgb[i + 2] === 0;
  return n;
}

describe("the computer opponent on the page", () => {
  const site = serverAndBrowser();

  test("from the URL: the computer's nought appears with no key for player 2", async () => {
    // At the page's fixed time of day player 2 moves first. The runner's empty board gives the green of the
    // score "2: 0" that is there before any nought.
    const reference = referenceShots(". Esc");
    const base = greens(reference.shots[1]);
    const { page, context, errors } = await openGame(site.browser, { url: site.server.url + "?computer=2&level=1" });
    assert.equal(await page.locator("#opponent").inputValue(), "tietokone");
    assert.equal(await page.locator("#level").inputValue(), "1");
    await waitForPicture(page, reference.shots[0], { animated: ANIMATED.title, what: "the title" });
    await waitRetraces(page, 3);
    // The caption's "thinking" shows while the computer is on its move, and goes once it has moved.
    await page.evaluate(() => {
      const thinking = document.getElementById("thinking");
      window.thinkingShown = false;
      new MutationObserver(() => (window.thinkingShown ||= !thinking.hidden)).observe(thinking, { attributes: true });
    });
    await page.keyboard.press("Period");
    // A nought, the cursor's plus over its middle hiding a few of its 32 pixels.
    const start = Date.now();
    let shown = 0;
    while (shown < base + 20 && Date.now() - start < 8000) {
      await page.waitForTimeout(50);
      shown = greens(await readCanvas(page));
    }
    assert.ok(shown >= base + 20, `a nought's green appeared (${base} -> ${shown})`);
    assert.equal(await page.evaluate(() => window.thinkingShown), true, "the caption said the computer thinks");
    assert.equal(await page.isVisible("#thinking"), false, "and no longer does");
    assert.equal((await page.evaluate(() => window.viivaruutu.typed)).length, 1, "only the title's key was typed");
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("the choice beside the picture takes effect at once and is kept in the URL", async () => {
    const { page, context, errors } = await openGame(site.browser, site.server);
    assert.equal(await page.locator("#opponent").inputValue(), "ihminen");
    await page.waitForFunction(() => window.viivaruutu.running, null, { timeout: 10000 });
    await page.selectOption("#opponent", "tietokone");
    await page.selectOption("#level", "3");
    assert.match(page.url(), /computer=2/);
    assert.match(page.url(), /level=3/);
    await page.selectOption("#opponent", "ihminen");
    assert.doesNotMatch(page.url(), /computer=/);
    // The game kept going and has the keys: the title still takes one.
    await waitRetraces(page, 10);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
