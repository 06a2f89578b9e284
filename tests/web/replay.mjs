// Replays on the page: a normal visit fetches none of their files; a recording file opened with "Avaa tallenne"
// or dropped on the page plays to the runner's last picture, a bad file is refused with the parser's line and
// leaves the game running, and a finished match's replay link plays the match to the results screen the
// players saw.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, test } from "node:test";

import { ANIMATED, firstMoverWins, openGame, referenceShots, serverAndBrowser, waitForPicture } from "./harness.mjs";
import { makeMatch, openInContext, startMatchServer, typeWhenWaiting } from "./match_server.mjs";

// A file as the page's file input takes it.
const file = (name, text) => ({ name, mimeType: "text/plain", buffer: Buffer.from(text) });

// The ways a recording reaches the page: its file input ("Avaa tallenne"), or a file dropped on it.
const OPEN = {
  input: (page, f) => page.setInputFiles("#recording-file", f),
  drop: (page, f) =>
    page.evaluate(({ name, text }) => {
      const data = new DataTransfer();
      data.items.add(new File([text], name, { type: "text/plain" }));
      document.getElementById("stage").dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    }, { name: f.name, text: f.buffer.toString() }),
};

describe("replays on the page", () => {
  const site = serverAndBrowser();

  test("a normal visit fetches none of the replays' files; the labelled button, reached by Tab, asks for a file", async () => {
    const { page, context, errors } = await openGame(site.browser, site.server);
    try {
      await page.waitForFunction(() => window.viivaruutu.running);
      await page.keyboard.press("Period"); // the board, as far as a game goes before anyone moves
      await page.waitForTimeout(1000);
      // Everything the page has fetched since it was asked for.
      const fetched = await page.evaluate(() => performance.getEntriesByType("resource").map((e) => new URL(e.name).pathname));
      assert.ok(fetched.includes("/viivaruutu.wasm"), fetched.join());
      assert.deepEqual(fetched.filter((path) => /replay/.test(path)), []);
      // Tab reaches the button after the page's other controls (a bounded walk). The chooser is watched for
      // from before the walk, as catching it takes the browser a moment.
      const chooser = page.waitForEvent("filechooser", { timeout: 5000 });
      for (let i = 0; i < 12 && (await page.evaluate(() => document.activeElement.id)) !== "open-recording"; ++i) {
        await page.keyboard.press("Tab");
      }
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Avaa tallenne");
      await page.keyboard.press("Enter");
      assert.ok(await chooser, "Enter on the button opens the file chooser");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  // Each way in, and a page whose computer would play player 2 (who moves first at noon) were it let.
  for (const [how, query] of [["input", ""], ["drop", "?computer=2"]]) {
    test(`a recording (${how}${query}) plays to the runner's last picture, the person's keys kept out`, async () => {
      const script = ". Right Enter Right";
      const reference = referenceShots(script);
      const { page, context, errors } = await openGame(site.browser, site.server, { query });
      try {
        await page.waitForFunction(() => window.viivaruutu.running);
        await OPEN[how](page, file("match.keys", script + "\n"));
        await page.waitForFunction(() => window.viivaruutuReplay?.playing === "match.keys");
        // The person's keys would move the cursor and the mark away from the recorded ones.
        while ((await page.evaluate(() => window.viivaruutu.exitCode)) === null) {
          await page.keyboard.press("ArrowDown");
          await page.waitForTimeout(50);
        }
        assert.equal(await page.evaluate(() => window.viivaruutu.exitCode), 3, "the recording ends while the board waits");
        await waitForPicture(page, reference.shots.at(-1), { what: "the board" });
        assert.equal(await page.evaluate(() => window.viivaruutuReplay.message), "Tallenne päättyi.");
        assert.ok(await page.isVisible("#again"), "a normal game is offered");
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  test("a malformed recording is refused with the parser's line, and the game goes on", async () => {
    const { page, context, errors } = await openGame(site.browser, site.server);
    try {
      await page.waitForFunction(() => window.viivaruutu.running);
      const starts = await page.evaluate(() => window.viivaruutu.starts);
      await page.setInputFiles("#recording-file", file("bad.keys", "Enter Bogus\u0007Key Enter"));
      await page.waitForFunction(() => window.viivaruutuReplay?.message);
      const message = await page.evaluate(() => window.viivaruutuReplay.message);
      assert.match(message, /^Tallenne ei kelpaa: .*Bogus\?Key/);
      assert.ok(!message.includes("\n") && !message.includes("\u0007"), message);
      assert.equal(await page.evaluate(() => [window.viivaruutu.starts, window.viivaruutu.running].join()), `${starts},true`);
      // The words stand in the key help's place until the person plays on.
      assert.equal(await page.isVisible("#help"), false);
      await page.keyboard.press("Period");
      await page.waitForFunction(() => window.viivaruutuReplay.message === "");
      assert.ok(await page.isVisible("#help"), "the key help is back");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test("a finished match's replay link plays it to the same results; an unknown room is said so", async () => {
    const dir = mkdtempSync(join(tmpdir(), "vv-web-replay-"));
    const server = await startMatchServer(["--database", join(dir, "matches.db")]);
    try {
      const { maker, link } = await makeMatch(site.browser, server);
      await typeWhenWaiting(maker.page, ".");
      const joiner = await openInContext(
        await site.browser.newContext({ viewport: { width: 960, height: 760 }, deviceScaleFactor: 1 }),
        link,
      );
      await joiner.page.waitForFunction(() => window.viivaruutuOnline.seat === 2);
      const room = await maker.page.evaluate(() => window.viivaruutuOnline.room);
      // At noon player 2 (the joiner) moves first; each Enter ends a turn. The winner's Enter leaves the line.
      const movers = [joiner.page, maker.page];
      let turn = 0;
      for (const token of firstMoverWins().split(" ")) {
        await typeWhenWaiting(movers[turn % 2], token);
        if (token === "Enter") ++turn;
      }
      await typeWhenWaiting(joiner.page, "Enter");
      const results = referenceShots(". " + firstMoverWins() + " Enter").shots.at(-1);
      await waitForPicture(maker.page, results, { animated: ANIMATED.results, what: "the match's results", timeout: 10000 });
      // The results stay a while before the question's answer ends the match: the replay shows them as long.
      await maker.page.waitForTimeout(1500);
      await typeWhenWaiting(maker.page, "e");
      await server.waitForLog(/event=match_ended room=\S+ reason="game over"/);

      const replay = await openGame(site.browser, server, { query: "?replay=" + room });
      try {
        await replay.page.waitForFunction(() => window.viivaruutuReplay?.playing != null);
        await waitForPicture(replay.page, results, { animated: ANIMATED.results, what: "the replay's results", timeout: 20000 });
        // Then the recorded answer ends the game on its farewell, as it ended the match.
        await replay.page.waitForFunction(() => window.viivaruutu.exitCode === 0, null, { timeout: 10000 });
        assert.deepEqual(replay.errors, []);
      } finally {
        await replay.context.close();
      }
      const unknown = await openGame(site.browser, server, { query: "?replay=0123456789abcdef" });
      try {
        await unknown.page.waitForFunction(() => window.viivaruutuReplay?.message.startsWith("Ottelua"));
        assert.ok(await unknown.page.isVisible("#again"), "a normal game is offered");
        await unknown.page.click("#again");
        await unknown.page.waitForFunction(() => window.viivaruutu.running);
        assert.equal(await unknown.page.evaluate(() => location.search), "");
      } finally {
        await unknown.context.close();
      }
      await maker.context.close();
      await joiner.context.close();
    } finally {
      await server.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
