// The page in English: ?lang=en, the choice of "Suomi / English" and its memory, the page's words, the pad's
// answer keys and the screen reader following the language; Finnish without either.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { openGame, serverAndBrowser } from "./harness.mjs";

describe("the page in English", () => {
  const site = serverAndBrowser();

  // What the page says, as a player and a screen reader meet it.
  const words = (page) =>
    page.evaluate(() => ({
      lang: document.documentElement.lang,
      keys: document.getElementById("keys").textContent,
      fullscreen: document.getElementById("fullscreen").textContent,
      save: document.getElementById("save-picture").getAttribute("aria-label"),
      computer: document.querySelector("#opponent option[value=tietokone]").textContent,
      left: document.querySelector("#pad [data-code=ArrowLeft]").getAttribute("aria-label"),
      answers: [...document.querySelectorAll("#pad [data-answer]")].map((b) => b.dataset.code + ":" + b.textContent),
      pressed: [...document.querySelectorAll("[data-language]")].map((b) => b.getAttribute("aria-pressed")),
    }));
  const FINNISH = {
    lang: "fi",
    keys: "Nuolet: liikuta \u00b7 Enter: merkki \u00b7 Esc: tasapeli / lopeta \u00b7 K / E: uusi peli? \u00b7 Alt+Enter: koko näyttö",
    fullscreen: "Koko näyttö",
    save: "Tallenna kuva",
    computer: "tietokone",
    left: "vasemmalle",
    answers: ["KeyK:K", "KeyE:E"],
    pressed: ["true", "false"],
  };
  const ENGLISH = {
    lang: "en",
    keys: "Arrows: move \u00b7 Enter: mark \u00b7 Esc: draw / quit \u00b7 Y / N: play again? \u00b7 Alt+Enter: fullscreen",
    fullscreen: "Fullscreen",
    save: "Save the picture",
    computer: "computer",
    left: "left",
    answers: ["KeyY:Y", "KeyN:N"],
    pressed: ["false", "true"],
  };

  test("?lang=en, the choice, and the choice remembered on the next visit", async () => {
    const { page, context, errors } = await openGame(site.browser, site.server, { query: "?lang=en" });
    try {
      assert.deepEqual(await words(page), ENGLISH);
      // The screen reader speaks English from the first game on.
      await page.waitForFunction(() => window.viivaruutu.module?._vv_title_waits() === 1, null, { timeout: 10000 });
      await page.keyboard.press(".");
      await page.waitForFunction(() => window.viivaruutu.announcements.length > 0, null, { timeout: 5000 });
      assert.match(
        await page.evaluate(() => window.viivaruutu.announcements[0]),
        /^New game\. Score: player 1: 0, player 2: 0\. Player [12] starts\.$/,
      );

      // "Suomi" turns the page Finnish at once and keeps the URL's language with it.
      await page.getByRole("button", { name: "Suomi" }).click();
      assert.deepEqual(await words(page), FINNISH);
      assert.equal(new URL(page.url()).searchParams.get("lang"), "fi");

      // The choice outlives the page: a visit without ?lang comes back in the language chosen last.
      await page.getByRole("button", { name: "English" }).click();
      const again = await context.newPage();
      await again.goto(site.server.url);
      assert.deepEqual(await words(again), ENGLISH);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test("a first visit is Finnish, and a language the page does not know leaves it so", async () => {
    const { page, context, errors } = await openGame(site.browser, site.server, { query: "?lang=sv" });
    try {
      assert.deepEqual(await words(page), FINNISH);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
