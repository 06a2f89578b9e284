// Online matches between two pages through viivaruutu-server: a page makes the match, a second page opens
// its link, and each types only its own turns; both must end on the results screen the same keys give at
// one keyboard.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { PNG } from "pngjs";

import {
  ANIMATED,
  differences,
  firstMoverWins,
  launchBrowser,
  readCanvas,
  readTextScreen,
  HEIGHT,
  referenceShots,
  referenceTextScreen,
  repo,
  runnerPath,
  textScreenDifferences,
  waitForPicture,
  WIDTH,
} from "./harness.mjs";
import { makeMatch, openInContext, openPage, startMatchServer, typeWhenWaiting } from "./match_server.mjs";

const windowPath = process.env.VIIVARUUTU_WINDOW || join(repo, "build/viivaruutu");
const xHelperPath = process.env.VIIVARUUTU_X_HELPER || join(repo, "build/x_helper");

// Every status line the page shows from now on, in window.statusSeen: a seat that goes away and comes back
// at once may show "poissa" for only a moment.
async function watchStatus(page) {
  await page.evaluate(() => {
    const status = document.getElementById("online-status");
    window.statusSeen = [status.textContent];
    new MutationObserver(() => window.statusSeen.push(status.textContent)).observe(status, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
}

// The seat the page was given, once it has one or the match has turned it away (then 0, with the status).
async function seatOf(page) {
  await page.waitForFunction(() => window.viivaruutuOnline.seat !== 0 || window.viivaruutuOnline.ended !== null, null, {
    timeout: 10000,
  });
  return page.evaluate(() => `${window.viivaruutuOnline.seat}: ${document.getElementById("online-status").textContent}`);
}

// One key script's turns, split at each Enter that places a mark: the first mover's and the other's.
function splitTurns(script) {
  const turns = [[], []];
  let mover = 0;
  for (const token of script.split(/\s+/)) {
    turns[mover].push(token);
    if (token === "Enter") mover = 1 - mover;
  }
  return turns;
}

// What the window's test needs besides the browser, or why it cannot run here.
function missingForWindow() {
  for (const tool of ["Xvfb", "xdotool", "xprop", "import"]) {
    if (spawnSync("sh", ["-c", `command -v ${tool}`]).status !== 0) return `${tool} is not installed`;
  }
  for (const file of [windowPath, xHelperPath]) if (!existsSync(file)) return `${file} is not built`;
  return false;
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Polls check (a function giving a value, or a promise of one) until the value is truthy; fails after ms
// with what (a text, or a function that says what the last try found).
async function poll(check, what, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${typeof what === "function" ? what() : what}, after ${ms} ms`);
    await sleep(100);
  }
}

// A private X server with a window manager that focuses new windows, and the game's window in it.
class Desktop {
  constructor() {
    this.work = mkdtempSync(join(tmpdir(), "vv-web-window-"));
    const started = spawnSync("bash", [join(repo, "tools/xvfb.sh"), join(this.work, "xvfb.log")], { encoding: "utf8", timeout: 15000 });
    const [display, pid] = started.stdout.trim().split(" ");
    if (started.status !== 0 || !pid) throw new Error(`Xvfb did not start: ${started.stderr}`);
    this.xvfbPid = Number(pid);
    this.env = {
      ...process.env,
      DISPLAY: display,
      XDG_CONFIG_HOME: join(this.work, "config"),
      XDG_STATE_HOME: join(this.work, "state"),
    };
    this.children = [];
  }

  start(path, args) {
    const child = spawn(path, args, { env: this.env });
    child.output = "";
    child.stdout.on("data", (chunk) => (child.output += chunk));
    child.stderr.on("data", (chunk) => (child.output += chunk));
    child.exited = new Promise((ok) => child.on("exit", (code, signal) => ok(signal ?? code)));
    this.children.push(child);
    return child;
  }

  async startWindowManager() {
    const wm = this.start(xHelperPath, ["wm"]);
    await poll(() => wm.output.includes("ready"), "the window manager did not start");
  }

  x(tool, args, options = {}) {
    return spawnSync(tool, args, { env: this.env, timeout: 15000, ...options });
  }

  // The X window of the game, once it is open.
  findWindow(classname) {
    const found = this.x("xdotool", ["search", "--sync", "--classname", classname], { encoding: "utf8" });
    const id = found.stdout.trim().split("\n")[0];
    if (!id) throw new Error(`no window appeared: ${found.stderr}`);
    return id;
  }

  title(id) {
    const prop = this.x("xprop", ["-id", id, "_NET_WM_NAME"], { encoding: "utf8" }).stdout;
    return prop.match(/= "(.*)"$/m)?.[1] ?? "";
  }

  key(...keys) {
    this.x("xdotool", ["key", "--delay", "60", ...keys]);
  }

  // The picture the window shows, game pixel by game pixel (each taken at its centre in the largest 4:3
  // rectangle, centred in the window above its bottom strip rows), as RGB like the page's canvas.
  picture(id, strip = 0) {
    const png = PNG.sync.read(this.x("import", ["-window", id, "png:-"], { maxBuffer: 64 << 20 }).stdout);
    const [w, h] = [png.width, png.height - strip];
    const pw = w * 3 >= h * 4 ? Math.floor((h * 4 + 1) / 3) : w;
    const ph = w * 3 >= h * 4 ? h : Math.floor((w * 3 + 2) / 4);
    const [px, py] = [Math.floor((w - pw) / 2), Math.floor((h - ph) / 2)];
    const rgb = new Uint8Array(WIDTH * HEIGHT * 3);
    for (let gy = 0; gy < HEIGHT; ++gy) {
      for (let gx = 0; gx < WIDTH; ++gx) {
        const x = px + Math.floor(((2 * gx + 1) * pw) / (2 * WIDTH));
        const y = py + Math.floor(((2 * gy + 1) * ph) / (2 * HEIGHT));
        const from = (y * w + x) * 4;
        const to = (gy * WIDTH + gx) * 3;
        rgb.set(png.data.subarray(from, from + 3), to);
      }
    }
    return rgb;
  }

  async close() {
    for (const child of this.children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
      await child.exited;
    }
    try {
      process.kill(this.xvfbPid);
    } catch {
      // gone already
    }
    rmSync(this.work, { recursive: true, force: true });
  }
}

describe("an online match between two pages", () => {
  let server, browser;
  before(async () => {
    server = await startMatchServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    if (server) assert.equal(await server.stop(), 0, "the server ends with 0 on SIGTERM");
  });

  test("plays to a win that both pages show, as at one keyboard", async () => {
    const { maker, link } = await makeMatch(browser, server);
    assert.match(link, /\?room=[0-9a-f]{16}$/);
    assert.equal(await maker.page.evaluate(() => window.viivaruutuOnline.seat), 1);

    await typeWhenWaiting(maker.page, ".");
    const joiner = await openPage(browser, link);
    await joiner.page.waitForFunction(() => window.viivaruutuOnline.seat === 2);
    await maker.page.waitForFunction(() => document.getElementById("online-status").textContent.endsWith("(risti)."));
    // The local game's keys and its choice of opponent mean nothing in the match: neither page shows them.
    for (const { page } of [maker, joiner]) {
      for (const hidden of ["#keys", "#opponent", "#level"]) assert.equal(await page.isVisible(hidden), false, hidden);
    }

    // L reads the cursor's cell to the player who typed it, from the match's state.
    await typeWhenWaiting(joiner.page, "l");
    const cursor = "Kursori: sarake 15, rivi 9, tyhjä. Ympärillä ei merkkejä. Vuorossa pelaaja 2.";
    await joiner.page.waitForFunction((words) => window.viivaruutu.announcements.includes(words), cursor);

    // Player 2 moves first and completes the line; then it answers "Paina ENTER".
    const [first, second] = splitTurns(firstMoverWins());
    const movers = [joiner.page, maker.page];
    const turns = [first, second];
    let turn = 0;
    const next = [0, 0];
    while (next[0] < first.length || next[1] < second.length) {
      const who = turn % 2;
      for (;;) {
        const token = turns[who][next[who]++];
        await typeWhenWaiting(movers[who], token);
        if (token === "Enter") break;
      }
      ++turn;
    }
    await typeWhenWaiting(joiner.page, "Enter");

    const reference = referenceShots(". " + firstMoverWins() + " Enter");
    const results = reference.shots[reference.shots.length - 1];
    for (const { page } of [maker, joiner]) {
      const end = Date.now() + 10000;
      let last;
      do {
        last = differences(await readCanvas(page), results, ANIMATED.results);
        if (last.count === 0) break;
        await page.waitForTimeout(50);
      } while (Date.now() < end);
      assert.equal(last.count, 0, `the results screen ("Voittaja on 2"), first differences at ${last.first.join(" ")}`);
    }
    // Both pages' screen readers heard the marks, the line and its winner, and the results.
    const heard = [
      "Pelaaja 2 merkitsi nollan: sarake 15, rivi 9. Vuorossa pelaaja 1.",
      "Pelaaja 1 merkitsi ristin: sarake 15, rivi 10. Vuorossa pelaaja 2.",
      "Pelaaja 2 merkitsi nollan: sarake 19, rivi 9. Viisi suorassa, sarakkeesta 15 rivistä 9 oikealle. " +
        "Pelaaja 2 voitti. Paina Enter.",
      "Voittaja on pelaaja 2. Pisteet: pelaaja 1: 0, pelaaja 2: 1. Haluatko uuden pelin? K tai E.",
    ];
    for (const { page } of [maker, joiner]) {
      await page.waitForFunction((last) => window.viivaruutu.announcements.includes(last), heard.at(-1));
      const said = await page.evaluate(() => window.viivaruutu.announcements);
      for (const words of heard) assert.ok(said.includes(words), `"${words}" not in: ${said.join(" | ")}`);
      assert.equal((await page.textContent("#reader")).trim(), heard.at(-1), "said in the live region");
    }
    assert.ok(!(await maker.page.evaluate(() => window.viivaruutu.announcements)).includes(cursor), "L is its own page's");
    assert.deepEqual(maker.errors, []);
    assert.deepEqual(joiner.errors, []);

    // The maker leaves: the other page is told the player is away.
    await maker.context.close();
    await joiner.page.waitForFunction(() => document.getElementById("online-status").textContent.includes("poissa"));
    await joiner.context.close();
    assert.match(server.log(), /event=seat_joined room=\S+ seat=2 /);
  });

  test("a match played by the mouse on one page and by taps on a phone on the other, as at one keyboard", async () => {
    const { maker, link } = await makeMatch(browser, server);
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    const joiner = await openInContext(phone, link);
    await joiner.page.waitForFunction(() => window.viivaruutuOnline.seat === 2);
    // The centre of a pixel of the picture, where the page shows it.
    const at = async (page, x, y) => {
      const box = await page.locator("#screen").boundingBox();
      return [box.x + ((x + 0.5) * box.width) / WIDTH, box.y + ((y + 0.5) * box.height) / HEIGHT];
    };
    const click = async (x, y) => maker.page.mouse.click(...(await at(maker.page, x, y)));
    const tap = async (x, y) => joiner.page.touchscreen.tap(...(await at(joiner.page, x, y)));
    // Once the game waits for the page's player and has taken all it sent.
    const whenWaiting = (page) =>
      page.waitForFunction(() => {
        const s = window.viivaruutuOnline;
        return s.waiting && s.acknowledged === s.sent;
      }, null, { timeout: 15000, polling: 10 });
    const cell = (c, r) => [5 + 10 * c, 15 + 10 * r];

    // A click on the title is a key. Player 2 (the phone) moves first, on row 9 from column 15, where the
    // cursor stands: a tap on the cursor places. Player 1's click on a cell of row 10 walks there and places;
    // the phone's first tap on a cell of row 9 only takes the cursor there, the second places.
    await whenWaiting(maker.page);
    await click(160, 100);
    await whenWaiting(joiner.page);
    await tap(...cell(15, 9));
    for (let column = 15; column <= 18; ++column) {
      await whenWaiting(maker.page);
      await click(...cell(column, 10));
      await whenWaiting(joiner.page);
      await tap(...cell(column + 1, 9));
      await whenWaiting(joiner.page);
      await tap(...cell(column + 1, 9));
    }
    // "Paina ENTER": a click is a key.
    await whenWaiting(maker.page);
    await click(160, 100);

    const reference = referenceShots(". " + firstMoverWins() + " Enter");
    for (const { page } of [maker, joiner]) {
      await waitForPicture(page, reference.shots.at(-1), { animated: ANIMATED.results, what: "the results", timeout: 10000 });
    }
    assert.deepEqual(maker.errors, []);
    assert.deepEqual(joiner.errors, []);
    await maker.context.close();
    await phone.close();
  });

  test("the page from the match server offers a match, with nothing in the console", async () => {
    const { page, context, errors, messages } = await openPage(browser, server.url);
    await page.waitForSelector("#online", { state: "visible" });
    await page.waitForTimeout(500);
    assert.deepEqual(messages, []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("a match ends on the farewell's text screen on both pages, with play again; the ended room's link offers the same", async () => {
    const { maker, link } = await makeMatch(browser, server);
    await typeWhenWaiting(maker.page, ".");
    const joiner = await openPage(browser, link);
    await joiner.page.waitForFunction(() => window.viivaruutuOnline.seat === 2);
    // Esc ends the game as a draw, "e" at the question ends the match.
    await typeWhenWaiting(joiner.page, "Esc");
    await typeWhenWaiting(maker.page, "e");
    const farewell = referenceTextScreen(". Esc e");
    const offers = (page) =>
      page.evaluate(() => ["again", "online"].map((id) => !document.getElementById(id).hidden).join());
    for (const { page } of [maker, joiner]) {
      await page.waitForFunction(() => window.viivaruutuOnline.ended !== null && !document.getElementById("again").hidden);
      const shown = await readTextScreen(page);
      assert.ok(shown.visible, "the canvas shows the text screen");
      const { differ, lit } = textScreenDifferences(shown, farewell);
      assert.ok(lit > 5000, `${lit} lit pixels in the reference`);
      assert.equal(differ, 0, "pixels that differ from the farewell the runner shows");
      assert.equal(await offers(page), "true,true", "play again, here and online");
    }

    // Played again here: the page's own game, its title, with no room in the address.
    const title = referenceShots(".").shots[0];
    await maker.page.click("#again");
    await waitForPicture(maker.page, title, { animated: ANIMATED.title, what: "the title after playing again" });
    assert.equal(new URL(maker.page.url()).searchParams.get("room"), null);
    assert.equal(await maker.page.isVisible("#help"), true, "the key help");

    // The link of the ended match, reloaded: the reason on the text screen, and the same offers; a new match
    // from there has a room of its own.
    await joiner.page.reload();
    await joiner.page.waitForFunction(() => window.viivaruutuOnline.ended !== null && !document.getElementById("again").hidden);
    assert.ok((await readTextScreen(joiner.page)).visible, "the reason on the text screen");
    assert.equal(await offers(joiner.page), "true,true");
    await joiner.page.click("#online");
    await joiner.page.waitForFunction(() => window.viivaruutuOnline.link !== null);
    const again = await joiner.page.evaluate(() => window.viivaruutuOnline.link);
    assert.notEqual(again, link);
    assert.equal(await joiner.page.isVisible("#again"), false);
    for (const { errors } of [maker, joiner]) assert.deepEqual(errors, []);
    await maker.context.close();
    await joiner.context.close();
  });

  test("a page reloaded, or opened again in the same browser, takes its own seat back", async () => {
    const { maker, link } = await makeMatch(browser, server);
    const room = link.slice(-16, -8);
    await typeWhenWaiting(maker.page, ".");
    const joiner = await openPage(browser, link);
    await joiner.page.waitForFunction(() => window.viivaruutuOnline.seat === 2);
    // Player 2 moves first at noon; each page must show the board the same keys give at one keyboard.
    const reference = referenceShots(". Enter Down Enter");
    const [afterFirst, afterSecond] = [reference.shots[2], reference.shots[4]];
    await typeWhenWaiting(joiner.page, "Enter");
    await waitForPicture(maker.page, afterFirst, { what: "the maker's board after the first mark" });

    // A reload: the other page sees the player away and back, the reloaded page has its seat and the board.
    await watchStatus(maker.page);
    await joiner.page.reload();
    assert.match(await seatOf(joiner.page), /^2: /, "the reloaded page's seat");
    await waitForPicture(joiner.page, afterFirst, { what: "the reloaded page's board" });
    await maker.page.waitForFunction(() => window.statusSeen.at(-1) === "Pelaaja 1 (risti).");
    const seen = await maker.page.evaluate(() => window.statusSeen);
    assert.ok(seen.some((s) => s.includes("poissa")), `the maker's page never said the other was away: ${seen.join(" | ")}`);
    assert.match(server.log(), new RegExp(`event=seat_back room=${room} seat=2 `));

    // Both pages closed: both seats away, so that the link alone does not tell the seats apart; each browser
    // opens the link again, the second player's first, and takes its own seat with the token it kept.
    await joiner.page.close();
    await maker.page.close();
    await server.waitForLog(new RegExp(`event=seat_away room=${room} seat=1\\b`));
    await server.waitForLog(new RegExp(`event=seat_away room=${room} seat=2\\b[^]*event=seat_away room=${room} seat=2\\b`));
    const joinerAgain = await openInContext(joiner.context, link);
    assert.match(await seatOf(joinerAgain.page), /^2: /, "the second player's seat");
    await joinerAgain.page.waitForFunction(() => document.getElementById("online-status").textContent.includes("poissa"));
    await watchStatus(joinerAgain.page);
    const makerAgain = await openInContext(maker.context, link);
    assert.match(await seatOf(makerAgain.page), /^1: /, "the first player's seat");
    await joinerAgain.page.waitForFunction(() => window.statusSeen.at(-1) === "Pelaaja 2 (nolla).");
    // The seat is the player's, not only the picture: the first player's turn, played on its page.
    await typeWhenWaiting(makerAgain.page, "Down");
    await typeWhenWaiting(makerAgain.page, "Enter");
    for (const { page } of [makerAgain, joinerAgain]) {
      await waitForPicture(page, afterSecond, { what: "the board after the first player's mark" });
    }
    for (const { errors } of [maker, joiner, joinerAgain, makerAgain]) assert.deepEqual(errors, []);
    await maker.context.close();
    await joiner.context.close();
  });

  test("the page's link takes a player of the native clients into the page's match", async () => {
    const { maker, link } = await makeMatch(browser, server);
    await typeWhenWaiting(maker.page, ".");
    // Player 2 moves first at noon: the runner places its mark once the title has gone (the title takes
    // either player's key), and the page shows it and gets the turn.
    const run = spawnSync(runnerPath, ["--online", link, "--keys", "wait:1500 Enter wait:500"], { encoding: "utf8", timeout: 30000 });
    assert.equal(run.status, 0, run.stderr);
    await maker.page.waitForFunction(() => window.viivaruutuOnline.waiting, null, { timeout: 10000 });
    assert.match(server.log(), /event=seat_joined room=\S+ seat=2 /);
    await maker.context.close();
  });

  test("the window joins a page's match; its real keys and the page's show on both", { skip: missingForWindow() }, async () => {
    const { maker, link } = await makeMatch(browser, server);
    const room = link.slice(-16, -8);
    await typeWhenWaiting(maker.page, ".");
    const reference = referenceShots(". Enter Down Enter");
    const [board, afterWindow, afterPage] = [reference.shots[1], reference.shots[2], reference.shots[4]];
    const desktop = new Desktop();
    try {
      await desktop.startWindowManager();
      const game = desktop.start(windowPath, ["--online", link]);
      const id = desktop.findWindow("viivaruutu");
      await poll(() => desktop.title(id) === `Viivaruutu 2 - huone ${room}`, () => `the window's title is "${desktop.title(id)}"`);
      await maker.page.waitForFunction(() => document.getElementById("online-status").textContent === "Pelaaja 1 (risti).");

      // The window's player moves first at noon: once the board waits, Enter in the window places its nought.
      await waitForPicture(maker.page, board, { what: "the page's board", timeout: 10000 });
      desktop.key("Return");
      await waitForPicture(maker.page, afterWindow, { what: "the page's board after the window's Enter", timeout: 10000 });
      // The page's cross below it, in the window: the window shows the page's picture, pixel for pixel.
      await typeWhenWaiting(maker.page, "Down");
      await typeWhenWaiting(maker.page, "Enter");
      await waitForPicture(maker.page, afterPage, { what: "the page's board after its own mark" });
      let last;
      // Online, the window's status strip takes its bottom 20 rows, below the picture.
      await poll(() => (last = differences(desktop.picture(id, 20), afterPage)).count === 0,
        () => `the window's board after the page's mark: ${last.count} pixels differ, first at ${last.first.join(" ")}`);

      // Esc in the window ends the game as a draw and answers the question: both show the farewell, and a
      // key ends the window's text screen.
      await poll(() => {
        desktop.key("Escape");
        return maker.page.evaluate(() => window.viivaruutuOnline.text?.join("\n").includes("Suosi Suomalaista"));
      }, "no farewell on the page", 15000);
      await poll(async () => {
        if (game.exitCode !== null || game.signalCode !== null) return true;
        desktop.key("space");
        await sleep(400);
        return false;
      }, "the window did not end", 10000);
      assert.equal(await game.exited, 0, game.output);
      assert.match(game.output, /Suosi Suomalaista/);
      assert.match(server.log(), new RegExp(`event=seat_joined room=${room} seat=2 `));
      assert.deepEqual(maker.errors, []);
    } finally {
      await desktop.close();
      await maker.context.close();
    }
  });
});
