// The page's CPU on the title beside another build's: each page in its own headless Chromium at 1280 x 800,
// software drawing, the title left to run for a while, then the CPU time of all of that browser's processes
// (from /proc) over the measured seconds, as a share of one core. The pages take turns, a few rounds each.
//
//   node tools/bench_web.mjs SITE [OTHER_SITE] [--seconds N] [--rounds N]
//
// Playwright comes from the browser tests' own modules (tests/web/node_modules, npm ci there).
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, resolve } from "node:path";

// The browser tests' static server and browser (Debian's Chromium, software drawing).
import { launchBrowser, startServer } from "../tests/web/harness.mjs";

function usage(message) {
  console.error(`bench_web: ${message}\nusage: node tools/bench_web.mjs SITE [OTHER_SITE] [--seconds N] [--rounds N]`);
  process.exit(2);
}

const sites = [];
let seconds = 15;
let rounds = 2;
for (let i = 2; i < process.argv.length; ++i) {
  const arg = process.argv[i];
  if (arg === "--seconds" || arg === "--rounds") {
    const n = Number(process.argv[++i]);
    if (!Number.isInteger(n) || n < 1 || n > 600) usage(`${arg} takes a whole number from 1 to 600`);
    if (arg === "--seconds") seconds = n;
    else rounds = n;
  } else {
    if (!statSync(join(arg, "index.html"), { throwIfNoEntry: false })?.isFile()) usage(`${arg}: no index.html`);
    sites.push(resolve(arg));
  }
}
if (sites.length < 1 || sites.length > 2) usage("one or two page folders");

const TICKS = 100; // clock ticks a second (USER_HZ) on Linux

// The process and its descendants, by /proc's parent links.
function family(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readStat(Number(entry));
    if (!stat) continue;
    if (!children.has(stat.ppid)) children.set(stat.ppid, []);
    children.get(stat.ppid).push(Number(entry));
  }
  const all = [];
  for (const queue = [root]; queue.length; ) {
    const pid = queue.pop();
    all.push(pid);
    queue.push(...(children.get(pid) || []));
  }
  return all;
}

// The parent and the CPU ticks (user and system) of a process, or null once it is gone. The command's name
// may hold spaces and parentheses: the fields start after its last ")".
function readStat(pid) {
  let text;
  try {
    text = readFileSync(`/proc/${pid}/stat`, "utf8");
  } catch {
    return null;
  }
  const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
  return { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
}

// A browser process's kind: renderer, gpu-process, utility, ... or browser for the main one. Chromium
// rewrites its arguments into one, spaced.
function kindOf(pid) {
  try {
    const type = readFileSync(`/proc/${pid}/cmdline`, "utf8").split(/[\0 ]/).find((a) => a.startsWith("--type="));
    return type ? type.slice("--type=".length) : "browser";
  } catch {
    return "gone";
  }
}

function ticksOf(pids) {
  const ticks = new Map();
  for (const pid of pids) {
    const stat = readStat(pid);
    if (stat) ticks.set(pid, stat.ticks);
  }
  return ticks;
}

// One page on the title: its browser's CPU over the measured seconds, as a share of one core.
async function measure(site) {
  const server = await startServer(site);
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.viivaruutu && window.viivaruutu.firstPictureAt !== null, null, {
      timeout: 20000,
    });
    await page.waitForTimeout(2000); // past the fade-in, into the title's steady cycle
    // The browser's processes are this program's descendants (it is the only one this program has open).
    const browserProcesses = () => family(process.pid).filter((pid) => pid !== process.pid);
    const before = ticksOf(browserProcesses());
    const startRetraces = await page.evaluate(() => window.viivaruutu.retraces);
    const start = process.hrtime.bigint();
    await page.waitForTimeout(seconds * 1000);
    const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    const retraces = (await page.evaluate(() => window.viivaruutu.retraces)) - startRetraces;
    // Processes that started meanwhile count from zero; each is counted under its kind (--type).
    let used = 0;
    const kinds = {};
    for (const [pid, ticks] of ticksOf(browserProcesses())) {
      const spent = ticks - (before.get(pid) ?? 0);
      used += spent;
      kinds[kindOf(pid)] = (kinds[kindOf(pid)] ?? 0) + spent / TICKS / elapsed;
    }
    return { cpu: used / TICKS / elapsed, retraceRate: retraces / elapsed, kinds };
  } finally {
    await browser.close();
    await server.close();
  }
}

const results = sites.map(() => []);
for (let round = 0; round < rounds; ++round) {
  for (let i = 0; i < sites.length; ++i) results[i].push(await measure(sites[i]));
}
const percent = (v) => (v * 100).toFixed(1) + "%";
const mean = (list, key) => list.reduce((sum, r) => sum + r[key], 0) / list.length;
for (let i = 0; i < sites.length; ++i) {
  const runs = results[i].map((r) => percent(r.cpu)).join(" ");
  const kinds = {};
  for (const r of results[i]) for (const [k, v] of Object.entries(r.kinds)) kinds[k] = (kinds[k] ?? 0) + v / results[i].length;
  const split = Object.entries(kinds)
    .filter(([, v]) => v >= 0.005)
    .sort((a, b) => b[1] - a[1])
    .map(([k, v]) => `${k} ${percent(v)}`)
    .join(", ");
  console.log(`${i === 0 ? "page " : "other"} ${percent(mean(results[i], "cpu")).padStart(6)} of a core  ${sites[i]}`);
  console.log(`      runs: ${runs}; ${split}; ${mean(results[i], "retraceRate").toFixed(1)} retraces/s`);
}
if (sites.length === 2) {
  console.log(`page / other: ${(mean(results[0], "cpu") / mean(results[1], "cpu")).toFixed(2)}`);
}
