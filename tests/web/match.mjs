// The game on the page against the headless runner on the same key scripts: every picture before every key,
// the places the board fixes, the farewell's text and colours, and a restart.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  ANIMATED,
  firstMoverWins,
    openGame,
  pageTextRows,
  pixel,
  readCanvas,
  referenceShots,
  scriptOf,
  secondMoverWins,
  serverAndBrowser,
  steps,
  terminalRows,
  typeSteps,
  waitForPicture,
} from "./harness.mjs";

describe("the game on the page against the headless runner", () => {
  const site = serverAndBrowser();

  // The farewell on the page: row for row the runner's terminal output, in the same colours, each the VGA's.
  async function expectFarewell(page, stdout) {
    await page.waitForFunction(() => window.viivaruutu.exitCode !== null, null, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.viivaruutu.exitCode), 0);
    const shown = await pageTextRows(page);
    assert.ok(shown.visible, "the text screen is shown");
    assert.equal(shown.rows.length, 25);
    const expected = terminalRows(stdout);
    for (let r = 0; r < 25; ++r) {
      const want = expected[r] || { text: "", colours: [] };
      const got = shown.rows[r];
      assert.equal(got.text.length, 80, `row ${r} has 80 cells`);
      assert.equal(got.text.trimEnd(), want.text, `row ${r}`);
      for (let c = 0; c < want.text.length; ++c) {
        if (want.text[c] !== " ") assert.equal(got.colours[c], want.colours[c], `colour of row ${r} column ${c}`);
      }
    }
    // The text screen fills the picture's 4:3 box.
    const [box, screenBox] = await page.evaluate(() =>
      ["text", "stage"].map((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return [r.left, r.top, r.width, r.height].map(Math.round);
      }),
    );
    assert.deepEqual(box, screenBox, "the text screen's box");
    // White, light grey and light blue as the VGA shows them.
    assert.deepEqual(
      { 7: shown.rgb[7], 9: shown.rgb[9], 15: shown.rgb[15] },
      { 7: "rgb(170, 170, 170)", 9: "rgb(85, 85, 255)", 15: "rgb(255, 255, 255)" },
    );
  }

  test("the first move: the board where the game fixes it, the mark, the results, the farewell, a restart", async () => {
    const list = [
      ...steps("title", "."),
      ...steps("board", "Right Enter Esc"),
      ...steps("results", "Esc"),
    ];
    const reference = referenceShots(scriptOf(list));
    assert.equal(reference.code, 0);
    const { page, context, errors } = await openGame(site.browser, site.server);
    try {
      // Before Right: the board as it waits for the first key.
      await typeSteps(page, list.slice(0, 1), reference.shots);
      await waitForPicture(page, reference.shots[1], { what: "the board" });
      const board = await readCanvas(page);
      const places = [
        ["background (entry 250)", 14, 24, [40, 0, 81]],
        ["background beside the cursor", 151, 101, [40, 0, 81]],
        ["horizontal grid line (colour 25)", 105, 50, [130, 130, 130]],
        ["vertical grid line", 10, 100, [130, 130, 130]],
        ["grid corner", 310, 190, [130, 130, 130]],
        ["cursor centre", 155, 105, [255, 255, 255]],
        ["cursor arm", 152, 105, [255, 255, 255]],
      ];
      for (const [what, x, y, rgb] of places) assert.deepEqual(pixel(board, x, y), rgb, `${what} at (${x}, ${y})`);

      await typeSteps(page, list.slice(1, 3), reference.shots.slice(1));
      // Before Esc: the first mover's mark in column 16, row 9, in light red or green.
      await waitForPicture(page, reference.shots[3], { what: "the mark" });
      const marked = await readCanvas(page);
      let ink = 0;
      for (let y = 102; y < 109; ++y) {
        for (let x = 162; x < 169; ++x) {
          const c = pixel(marked, x, y).join();
          if (c === "255,85,85" || c === "0,170,0") ++ink;
        }
      }
      assert.ok(ink > 0, "the mark is drawn in its cell");

      // The window changes size during the game; the farewell still fills the picture's box.
      await page.setViewportSize({ width: 800, height: 640 });
      await typeSteps(page, list.slice(3), reference.shots.slice(3));
      await expectFarewell(page, reference.stdout);

      // "Pelaa uudelleen" starts the program afresh: the title comes back.
      await page.getByRole("button", { name: "Pelaa uudelleen" }).click();
      await page.waitForFunction(() => window.viivaruutu.running && window.viivaruutu.starts === 2);
      await waitForPicture(page, reference.shots[0], { animated: ANIMATED.title, what: "the title again" });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  // A whole match from the title: two wins struck through, then draws by Esc, each game ended at the question
  // by the next answer; the page against the runner, picture for picture, and the farewell.
  async function playMatch(answers, language) {
    const list = [
      ...steps("title", "."),
      ...steps("board", firstMoverWins()),
      ...steps("win", "x"),
      ...steps("results", answers[0]),
      ...steps("board", secondMoverWins()),
      ...steps("win", "x"),
    ];
    for (const answer of answers.slice(1)) list.push(...steps("results", answer), ...steps("board", "Esc"));
    list.pop();
    const time = "08:15:30.25";
    const reference = referenceShots(scriptOf(list), time, language ? ["--language", language] : []);
    assert.equal(reference.code, 0);
    assert.equal(reference.shots.length, list.length + 1);
    const query = language ? "?lang=" + language : "";
    const { page, context, errors } = await openGame(site.browser, site.server, { time, query });
    try {
      await typeSteps(page, list, reference.shots);
      await expectFarewell(page, reference.stdout);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
    return reference.stdout;
  }

  test("a whole match: two wins struck through, draws, every answer at the question, the farewell", async () => {
    await playMatch(["Enter", "K", "k", "Left", "e"]);
  });

  test("a whole match in English: Y plays again and N ends, K and E answer nothing, the English farewell", async () => {
    const farewell = await playMatch(["Y", "y", "K e Left", "n"], "en");
    assert.match(farewell, /A fine game for two\./);
  });
});
