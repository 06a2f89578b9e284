// The game for a screen reader: the live region's announcements of a whole match from the game's state, and
// the L key's reading of the cursor's cell, which the game still gets and ignores.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { openGame, serverAndBrowser } from "./harness.mjs";

describe("the game for a screen reader", () => {
  const site = serverAndBrowser();

  test("a match said in Finnish: the new game, each mark, the cursor, five in a row, the winner, the draw", async () => {
    const { page, context, errors } = await openGame(site.browser, site.server);
    const said = () => page.evaluate(() => window.viivaruutu.announcements.slice());
    // Presses a key and waits for the next announcement; returns it.
    const next = async (key) => {
      const count = (await said()).length;
      await page.keyboard.press(key);
      await page.waitForFunction((n) => window.viivaruutu.announcements.length > n, count, { timeout: 5000 });
      return (await said())[count];
    };

    await page.waitForFunction(() => window.viivaruutu.module?._vv_title_waits() === 1, null, { timeout: 10000 });
    const start = (await next(".")).match(/^Uusi peli\. Pisteet: pelaaja 1: 0, pelaaja 2: 0\. Aloittaa pelaaja ([12])\.$/);
    assert.ok(start, "the new game");
    const first = Number(start[1]);
    const second = 3 - first;
    const mark = (player) => (player === 1 ? "ristin" : "nollan");

    assert.equal(
      await next("Enter"),
      `Pelaaja ${first} merkitsi ${mark(first)}: sarake 15, rivi 9. Vuorossa pelaaja ${second}.`,
    );
    await page.keyboard.press("ArrowDown");
    assert.equal(
      await next("Enter"),
      `Pelaaja ${second} merkitsi ${mark(second)}: sarake 15, rivi 10. Vuorossa pelaaja ${first}.`,
    );
    // L reads the cursor's cell and the marks around it; the game gets the key too (and ignores it).
    await page.keyboard.press("ArrowRight");
    const own = first === 1 ? "risti" : "nolla";
    const other = first === 1 ? "nolla" : "risti";
    assert.equal(
      await next("l"),
      `Kursori: sarake 16, rivi 10, tyhjä. Ympärillä: vasemmalla ${other}, ylävasemmalla ${own}. Vuorossa pelaaja ${first}.`,
    );
    assert.equal((await page.evaluate(() => window.viivaruutu.typed.at(-1)))[0], "l".charCodeAt(0));
    await page.keyboard.press("ArrowLeft");
    assert.equal(
      await next("L"),
      `Kursori: sarake 15, rivi 10, ${other}. Ympärillä: ylhäällä ${own}. Vuorossa pelaaja ${first}.`,
    );

    // The first mover takes row 9 from column 15 to 19, the other row 10.
    for (let column = 16; column <= 19; ++column) {
      await page.keyboard.press("ArrowUp");
      await page.keyboard.press("ArrowRight");
      const placed = await next("Enter");
      if (column < 19) {
        assert.equal(placed, `Pelaaja ${first} merkitsi ${mark(first)}: sarake ${column}, rivi 9. Vuorossa pelaaja ${second}.`);
        await page.keyboard.press("ArrowDown");
        await next("Enter");
      } else {
        assert.equal(
          placed,
          `Pelaaja ${first} merkitsi ${mark(first)}: sarake 19, rivi 9. ` +
            `Viisi suorassa, sarakkeesta 15 rivistä 9 oikealle. Pelaaja ${first} voitti. Paina Enter.`,
        );
      }
    }
    const score = (one, two) => `Pisteet: pelaaja 1: ${one}, pelaaja 2: ${two}.`;
    const won = first === 1 ? score(1, 0) : score(0, 1);
    assert.equal(await next("Enter"), `Voittaja on pelaaja ${first}. ${won} Haluatko uuden pelin? K tai E.`);
    assert.match(await next("k"), new RegExp(`^Uusi peli\\. ${won.replace(/\./g, "\\.")} Aloittaa pelaaja [12]\\.$`));
    // Esc on the board is a draw.
    assert.equal(await next("Escape"), `Tasapeli. ${won} Haluatko uuden pelin? K tai E.`);

    // The words are in a polite live region that the page does not show.
    const region = await page.evaluate(() => {
      const r = document.getElementById("reader");
      const box = r.getBoundingClientRect();
      return { live: r.getAttribute("aria-live"), text: r.textContent, width: box.width, height: box.height };
    });
    assert.equal(region.live, "polite");
    assert.equal(region.text.trim(), `Tasapeli. ${won} Haluatko uuden pelin? K tai E.`);
    assert.ok(region.width <= 1 && region.height <= 1, "unseen");
    assert.deepEqual(errors, []);
    await context.close();
  });
});
