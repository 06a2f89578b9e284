// Every reason the match server closes a page's connection with, driven on the real server, reaches the
// player in Finnish, chosen by the reason's code; a code the page does not know has a Finnish text too.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { after, before, describe, test } from "node:test";

import { launchBrowser } from "./harness.mjs";
import { makeMatch, openInContext, startMatchServer, typeWhenWaiting } from "./match_server.mjs";

// A browser context whose pages keep their WebSockets in window.sockets and send a HELLO of another version
// (window.helloVersion), or none at all when it is 0.
async function watchedContext(browser, { helloVersion = null, storage = null } = {}) {
  const context = await browser.newContext({ viewport: { width: 960, height: 760 }, deviceScaleFactor: 1 });
  await context.addInitScript(
    ([version, kept]) => {
      for (const [key, value] of Object.entries(kept || {})) localStorage.setItem(key, value);
      const Real = window.WebSocket;
      window.sockets = [];
      window.WebSocket = class extends Real {
        constructor(...args) {
          super(...args);
          window.sockets.push(this);
        }
        send(data) {
          if (version !== null && data instanceof Uint8Array && data[0] === 1) {
            if (version === 0) return;
            data = Uint8Array.from(data, (b, i) => (i === 1 ? version : b));
          }
          super.send(data);
        }
      };
    },
    [helloVersion, storage],
  );
  return context;
}

async function watchedPage(browser, url, options) {
  return openInContext(await watchedContext(browser, options), url);
}

// What the page says once its match is over for it, and the close reason that came.
async function endOf(page) {
  await page.waitForFunction(() => window.viivaruutuOnline.ended !== null && !document.getElementById("again").hidden, null, {
    timeout: 15000,
  });
  return page.evaluate(() => ({
    said: document.getElementById("online-status").textContent,
    reason: window.viivaruutuOnline.closeReason,
  }));
}

// The page ended with the reason of that code, in those Finnish words.
async function assertEnd(page, code, words) {
  const { said, reason } = await endOf(page);
  assert.ok(reason?.startsWith(`${code}: `), `the server's reason "${reason}" has the code ${code}`);
  assert.equal(said, `Verkkopeli päättyi: ${words}`, code);
}

const seatTwo = (page) => page.waitForFunction(() => window.viivaruutuOnline.seat === 2);
const otherAway = (page) =>
  page.waitForFunction(() => document.getElementById("online-status").textContent.includes("poissa"));

// The match processes the server has started, by their ids.
function matchProcesses(server) {
  const ps = spawnSync("ps", ["--ppid", String(server.pid), "-o", "pid=,comm="], { encoding: "utf8" });
  return ps.stdout
    .split("\n")
    .filter((line) => line.includes("viivaruutu-matc"))
    .map((line) => Number(line.trim().split(/\s+/)[0]));
}

describe("the match server's close reasons in Finnish", () => {
  let browser, server;
  const contexts = [];
  // A page of its own browser, kept to be closed after the suite.
  const open = async (url, options) => {
    const opened = await watchedPage(browser, url, options);
    contexts.push(opened.context);
    return opened;
  };
  before(async () => {
    browser = await launchBrowser();
    server = await startMatchServer(["--handshake-timeout", "1"]);
  });
  after(async () => {
    for (const context of contexts) await context.close();
    await browser?.close();
    await server?.stop();
  });

  test("a room that is not there, full, taken from elsewhere, kept for its player, or of another token", async () => {
    const none = await open(`${server.url}?room=0123456789abcdef`);
    await assertEnd(none.page, "no_such_room", "huonetta ei ole, tai sen ottelu on jo päättynyt");

    const { maker, link } = await makeMatch(browser, server);
    contexts.push(maker.context);
    const joiner = await open(link);
    await seatTwo(joiner.page);
    const third = await open(link);
    await assertEnd(third.page, "room_full", "huone on täynnä");

    // The same browser opens the link again: the seat goes with its token to the new page.
    const again = await openInContext(joiner.context, link);
    await seatTwo(again.page);
    await assertEnd(joiner.page, "joined_elsewhere", "paikka otettiin toisessa ikkunassa");

    await again.page.close();
    await otherAway(maker.page);
    const stranger = await open(link);
    await assertEnd(stranger.page, "seat_kept", "paikka odottaa pelaajaansa, joka voi vielä palata");
    const room = link.slice(-16);
    const forged = await open(link, { storage: { [`viivaruutu-seat-${room}`]: "0123456789abcdef0123456789abcdef" } });
    await assertEnd(forged.page, "bad_token", "tämän selaimen paikkaa ei ole tässä huoneessa");
  });

  test("messages the server does not take: too large, not binary, of another version, or no HELLO in time", async () => {
    const large = await open(server.url);
    await large.page.click("#online");
    await large.page.waitForFunction(() => window.viivaruutuOnline.seat === 1);
    await large.page.evaluate(() => window.sockets.at(-1).send(new Uint8Array(300)));
    await assertEnd(large.page, "too_large", "viesti oli liian suuri");

    const text = await open(server.url);
    await text.page.click("#online");
    await text.page.waitForFunction(() => window.viivaruutuOnline.seat === 1);
    await text.page.evaluate(() => window.sockets.at(-1).send("hei"));
    await assertEnd(text.page, "bad_message", "palvelin ei ymmärtänyt viestiä");

    const version = await open(server.url, { helloVersion: 9 });
    await version.page.click("#online");
    await assertEnd(version.page, "bad_version", "palvelin ei tue tämän sivun versiota");

    const silent = await open(server.url, { helloVersion: 0 });
    await silent.page.click("#online");
    await assertEnd(silent.page, "handshake_timeout", "yhteyden avaaminen kesti liian kauan");
  });

  test("a match over, a match whose process stopped, a reason of a code the page does not know", async () => {
    const { maker, link } = await makeMatch(browser, server);
    contexts.push(maker.context);
    await typeWhenWaiting(maker.page, ".");
    const joiner = await open(link);
    await seatTwo(joiner.page);
    await typeWhenWaiting(joiner.page, "Esc");
    await typeWhenWaiting(maker.page, "e");
    for (const { page } of [maker, joiner]) await assertEnd(page, "match_over", "ottelu päättyi");

    const before = new Set(matchProcesses(server));
    const failing = await open(server.url);
    await failing.page.click("#online");
    await failing.page.waitForFunction(() => window.viivaruutuOnline.seat === 1);
    const started = matchProcesses(server).filter((pid) => !before.has(pid));
    assert.equal(started.length, 1, "the new match's process");
    process.kill(started[0], "SIGKILL");
    await assertEnd(failing.page, "match_failed", "ottelu keskeytyi palvelimella");

    const later = await open(server.url);
    await later.page.click("#online");
    await later.page.waitForFunction(() => window.viivaruutuOnline.seat === 1);
    await later.page.evaluate(() => window.sockets.at(-1).onclose({ code: 1008, reason: "some_new_code: new words" }));
    assert.equal((await endOf(later.page)).said, "Verkkopeli päättyi: palvelin sulki yhteyden");
  });

  test("the server shutting down ends the match it plays", async () => {
    const playing = await open(server.url);
    await playing.page.click("#online");
    await playing.page.waitForFunction(() => window.viivaruutuOnline.seat === 1);
    assert.equal(await server.stop(), 0);
    server = null;
    await assertEnd(playing.page, "shutting_down", "palvelin sammuu");
  });
});

describe("the match server's limits in Finnish", () => {
  let browser, server;
  const contexts = [];
  before(async () => {
    browser = await launchBrowser();
    server = await startMatchServer(["--max-matches", "1", "--max-new-matches-per-address", "1", "--match-idle-time", "4"]);
  });
  after(async () => {
    for (const context of contexts) await context.close();
    await browser?.close();
    await server?.stop();
  });

  test("too many matches, a match without a key for too long, too many new matches from one address", async () => {
    const pages = [];
    for (let i = 0; i < 3; ++i) {
      const opened = await watchedPage(browser, server.url);
      contexts.push(opened.context);
      pages.push(opened.page);
    }
    const [first, second, third] = pages;
    await first.click("#online");
    await first.waitForFunction(() => window.viivaruutuOnline.seat === 1);
    await second.click("#online");
    await assertEnd(second, "too_many_matches", "palvelimella on liian monta ottelua, yritä myöhemmin uudelleen");
    await assertEnd(first, "match_idle", "kukaan ei painanut näppäintä pitkään aikaan");
    await third.click("#online");
    await assertEnd(
      third,
      "too_many_new_matches",
      "tästä osoitteesta on aloitettu liian monta ottelua, yritä hetken kuluttua uudelleen",
    );
  });
});
