// The match server for the browser tests: viivaruutu-server on loopback serving the built page, pages that
// make and join its matches, and keys typed when the game waits for them.
import { spawn } from "node:child_process";
import { join } from "node:path";

import { repo, siteDir } from "./harness.mjs";

export const serverPath = process.env.VIIVARUUTU_SERVER || join(repo, "build/viivaruutu-server");
const KEY_NAMES = { Up: "ArrowUp", Down: "ArrowDown", Left: "ArrowLeft", Right: "ArrowRight", Enter: "Enter", Esc: "Escape" };

// The server on a free loopback port, serving the built page, with more options in args; at noon the game
// lets player 2 move first.
export async function startMatchServer(args = []) {
  const child = spawn(serverPath, ["--listen", "127.0.0.1:0", "--database", "none", "--web", siteDir, "--time", "12:00:00.00", ...args]);
  let log = "";
  const url = await new Promise((resolve, reject) => {
    child.stderr.on("data", (chunk) => {
      log += chunk;
      const found = log.match(/event=listening address=(\S+)/);
      if (found) resolve(`http://${found[1]}/`);
    });
    child.on("exit", (code) => reject(new Error(`viivaruutu-server ended (${code}): ${log}`)));
  });
  return {
    url,
    pid: child.pid,
    log: () => log,
    // Waits until the log matches pattern, at most 10 s.
    waitForLog: async (pattern) => {
      const end = Date.now() + 10000;
      while (!pattern.test(log)) {
        if (Date.now() > end) throw new Error(`the server's log does not match ${pattern}: ${log}`);
        await new Promise((ok) => setTimeout(ok, 50));
      }
    },
    stop: () =>
      new Promise((resolve) => {
        child.removeAllListeners("exit");
        child.on("exit", (code) => resolve(code));
        child.kill("SIGTERM");
      }),
  };
}

export async function openPage(browser, url) {
  const context = await browser.newContext({ viewport: { width: 960, height: 760 }, deviceScaleFactor: 1 });
  return openInContext(context, url);
}

// A page in a browser that has one open already (or had): the same storage, so the same kept seats.
export async function openInContext(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  const messages = [];
  page.on("console", (message) => messages.push(`${message.type()}: ${message.text()}`));
  await page.goto(url);
  // The module has started (a page turned away at once has its match over already).
  await page.waitForFunction(() => window.viivaruutu.codes !== null);
  return { page, context, errors, messages };
}

// A page that makes a match with "Pelaa verkossa", and the link it shows.
export async function makeMatch(browser, server) {
  const maker = await openPage(browser, server.url);
  await maker.page.click("#online");
  await maker.page.waitForFunction(() => window.viivaruutuOnline.link !== null);
  return { maker, link: await maker.page.evaluate(() => window.viivaruutuOnline.link) };
}

// Types a key once the game waits for this page's player and has taken every key the page sent before.
export async function typeWhenWaiting(page, token) {
  await page.waitForFunction(() => {
    const s = window.viivaruutuOnline;
    return s.waiting && s.acknowledged === s.sent;
  }, null, { timeout: 15000, polling: 10 });
  await page.keyboard.press(KEY_NAMES[token] || token);
}

