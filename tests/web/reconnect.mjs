// Keys and a lost connection: a page's keys are kept until the game has taken them, so that those typed while
// it is away, or written into a connection that then died, reach the game once it is back, each once.
import assert from "node:assert/strict";
import { createConnection, createServer } from "node:net";
import { after, before, describe, test } from "node:test";

import { launchBrowser, referenceShots, waitForPicture } from "./harness.mjs";
import { makeMatch, openPage, startMatchServer, typeWhenWaiting } from "./match_server.mjs";

// A loopback proxy for one page in front of the match server at proxy.target, that the test can cut:
// swallow() forwards nothing more of what the page writes, cut() drops every connection and refuses new ones
// until restore().
async function startProxy() {
  const pairs = new Set();
  let refusing = false;
  let swallowing = false;
  const server = createServer((page) => {
    if (refusing) return page.destroy();
    const { hostname, port } = new URL(proxy.target);
    const upstream = createConnection(Number(port), hostname);
    const pair = { page, upstream };
    pairs.add(pair);
    page.on("data", (chunk) => swallowing || upstream.write(chunk));
    upstream.pipe(page);
    const drop = () => {
      pairs.delete(pair);
      page.destroy();
      upstream.destroy();
    };
    for (const socket of [page, upstream]) socket.on("error", drop).on("close", drop);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const cut = () => {
    refusing = true;
    for (const { page, upstream } of pairs) page.destroy(), upstream.destroy();
    pairs.clear();
  };
  const proxy = {
    target: null,
    url: `http://127.0.0.1:${server.address().port}/`,
    swallow: () => (swallowing = true),
    cut,
    restore: () => {
      refusing = swallowing = false;
    },
    close: () => {
      cut();
      return new Promise((ok) => server.close(ok));
    },
  };
  return proxy;
}

// Until the page has said n times in all that its connection was lost and it tries again.
const closes = (page, n) => page.waitForFunction((n) => window.closesSeen >= n, n, { timeout: 10000 });
const countCloses = (page) =>
  page.evaluate(() => {
    window.closesSeen = 0;
    new MutationObserver(() => {
      if (document.getElementById("online-status").textContent.startsWith("Yhteys katkesi")) window.closesSeen += 1;
    }).observe(document.getElementById("online-status"), { childList: true, characterData: true, subtree: true });
  });

describe("a page whose connection is lost", () => {
  let server, browser, makerProxy, joinerProxy;
  before(async () => {
    [makerProxy, joinerProxy] = [await startProxy(), await startProxy()];
    // The pages come from the proxies' addresses.
    server = await startMatchServer(["--origin", `${makerProxy.url.slice(0, -1)},${joinerProxy.url.slice(0, -1)}`]);
    makerProxy.target = joinerProxy.target = server.url;
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    for (const proxy of [makerProxy, joinerProxy]) await proxy?.close();
    if (server) assert.equal(await server.stop(), 0);
  });

  test("sends the keys the game has not taken when it is back, each once, as at one keyboard", async () => {
    const { maker, link } = await makeMatch(browser, makerProxy);
    await typeWhenWaiting(maker.page, ".");
    const joiner = await openPage(browser, link.replace(makerProxy.url, joinerProxy.url));
    await joiner.page.waitForFunction(() => window.viivaruutuOnline.seat === 2);
    for (const { page } of [maker, joiner]) await countCloses(page);
    const reference = referenceShots(". Enter Down Enter Right Enter");
    const [afterFirst, afterSecond, afterThird] = [reference.shots[2], reference.shots[4], reference.shots[6]];

    // Player 2 moves first at noon: its Enter goes into a connection that reaches nothing, then dies.
    joinerProxy.swallow();
    await typeWhenWaiting(joiner.page, "Enter");
    await joiner.page.waitForTimeout(300);
    joinerProxy.cut();
    await closes(joiner.page, 1);
    joinerProxy.restore();
    for (const { page } of [maker, joiner]) await waitForPicture(page, afterFirst, { what: "the board after the nought", timeout: 10000 });

    // Player 1 types its move while its page is cut off, through a try to come back that is refused.
    await maker.page.waitForFunction(() => window.viivaruutuOnline.waiting, null, { timeout: 10000 });
    makerProxy.cut();
    await closes(maker.page, 1);
    await maker.page.keyboard.press("ArrowDown");
    await maker.page.keyboard.press("Enter");
    await closes(maker.page, 2);
    makerProxy.restore();
    for (const { page } of [maker, joiner]) await waitForPicture(page, afterSecond, { what: "the board after the cross", timeout: 10000 });

    // Neither key came twice: player 2's next move lands where it does at one keyboard.
    await typeWhenWaiting(joiner.page, "Right");
    await typeWhenWaiting(joiner.page, "Enter");
    for (const { page } of [maker, joiner]) await waitForPicture(page, afterThird, { what: "the board after the next nought" });
    for (const { page } of [maker, joiner]) {
      const { sent, acknowledged } = await page.evaluate(() => window.viivaruutuOnline);
      assert.equal(acknowledged, sent, "the game took every key sent");
    }
    for (const { errors } of [maker, joiner]) assert.deepEqual(errors, []);
    await maker.context.close();
    await joiner.context.close();
  });
});
