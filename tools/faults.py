#!/usr/bin/env python3
"""Fault runs of the windowed game under Xvfb.

The close button, SIGINT and SIGTERM at random moments (the title, a fade, the pulse of a won line, the
replay question, the farewell's pause), each run on a terminal of its own: every run must end within
half a second of the fault with exit code 0, 130 or 143, without a core dump, and leave the terminal in
its default colours. Then the X server killed under a running game: one line on stderr, a non-zero exit
code, no hang.

    python3 tools/faults.py --game build/viivaruutu --x-helper build/tests/e2e/x_helper [--runs 50] [--xkills 10]

Exit code 0 when every run ended as it should, 1 otherwise, 77 when Xvfb, xdotool or ImageMagick is missing.
"""

import argparse
import concurrent.futures
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

EXPECTED = {"close": 0, "sigint": 130, "sigterm": 143}
NAMES = {"close": "close button", "sigint": "SIGINT", "sigterm": "SIGTERM"}
PHASES = ["title", "fade", "pulse", "question", "farewell"]
LIMIT = 0.5          # seconds from the fault to the end of the program
SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "faults", "lsan.supp")
HANG = 5.0           # seconds after which a run counts as hung
# The first mover takes row 9 from column 15, the other row 10: the ninth Enter completes the line.
WINNING_KEYS = ("Return Down Return Up Right " * 4 + "Return").split()


XVFB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xvfb.sh")


class Xvfb:
    """A private X server in a session of its own, started as the other runs under X start theirs
    (tools/xvfb.sh). Servers are started one at a time: started together they can race for a display number."""

    starting = threading.Lock()

    def __init__(self):
        with Xvfb.starting:
            started = subprocess.run(["setsid", "bash", XVFB], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, timeout=30, check=False)
        if started.returncode != 0:
            raise RuntimeError(started.stderr.decode(errors="replace").strip() or "Xvfb did not start")
        self.display, pid = started.stdout.decode().split()
        self.pid = int(pid)

    def alive(self):
        """Running: neither gone nor a zombie that nobody has reaped yet."""
        try:
            with open(f"/proc/{self.pid}/stat") as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
        except (OSError, IndexError):
            return False

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + 5
        while self.alive() and time.monotonic() < deadline:
            time.sleep(0.01)


class Game:
    """The game on a pseudo-terminal of its own, its output gathered as it comes."""

    def __init__(self, binary, display, workdir):
        self.master, slave = os.openpty()
        self.err = open(os.path.join(workdir, "stderr"), "w+b")
        # The game's configuration and remembered window in the run's own folder.
        env = dict(os.environ, DISPLAY=display, TERM="xterm", LANG="C.UTF-8", XDG_CONFIG_HOME=workdir,
                   XDG_STATE_HOME=workdir)
        env.pop("LC_ALL", None)
        # In a sanitized build, leaks that the display libraries keep to the end are not the game's.
        env["LSAN_OPTIONS"] = ":".join(filter(None, [f"suppressions={SUPPRESSIONS}", "print_suppressions=0",
                                                      os.environ.get("LSAN_OPTIONS")]))
        self.proc = subprocess.Popen([binary], stdin=subprocess.DEVNULL, stdout=slave, stderr=self.err, cwd=workdir,
                                     env=env, start_new_session=True)
        os.close(slave)
        self.out = b""
        self.status = None
        self.ended_at = None
        self.window = None

    def drain(self, timeout=0.0):
        while True:
            ready, _, _ = select.select([self.master], [], [], timeout)
            if not ready:
                return
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # the terminal closed with the program
                return
            if not chunk:
                return
            self.out += chunk
            timeout = 0.0

    def poll(self):
        if self.status is None:
            pid, status = os.waitpid(self.proc.pid, os.WNOHANG)
            if pid != 0:
                self.status = status
                self.ended_at = time.monotonic()
                self.proc.returncode = 0  # keep subprocess from reaping it again
        return self.status is not None

    def sleep(self, seconds):
        """Waits, gathering output; returns early if the program ends."""
        deadline = time.monotonic() + seconds
        while not self.poll():
            left = deadline - time.monotonic()
            if left <= 0:
                return True
            self.drain(min(left, 0.005))
        return False

    def wait_end(self, limit):
        deadline = time.monotonic() + limit
        while not self.poll() and time.monotonic() < deadline:
            self.drain(0.002)
        self.drain(0.05)
        return self.status is not None

    def stderr_text(self):
        self.err.flush()
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def stop(self):
        if not self.poll():
            os.killpg(self.proc.pid, signal.SIGKILL)
            os.waitpid(self.proc.pid, 0)
            self.proc.returncode = -9
        os.close(self.master)
        self.err.close()


def allow_cores():
    """A crash would leave a core file in the run's folder (as far as the system's core pattern allows)."""
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def run_x(display, *args, timeout=10):
    return subprocess.run(list(args), env=dict(os.environ, DISPLAY=display), capture_output=True, text=True,
                          timeout=timeout)


def find_window(game, display, limit=10.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and not game.poll():
        found = run_x(display, "xdotool", "search", "--all", "--pid", str(game.proc.pid), "--class", "viivaruutu")
        ids = found.stdout.split()
        if ids:
            game.window = ids[-1]
            run_x(display, "xdotool", "windowfocus", "--sync", game.window)
            return True
        game.sleep(0.05)
    return False


def send_keys(game, display, keys):
    run_x(display, "xdotool", "windowfocus", "--sync", game.window)
    run_x(display, "xdotool", "key", "--delay", "20", *keys)


def take_picture(game, display):
    """The window's picture now, as a function from a pixel of the 320 x 200 screen to 8-bit red, green
    and blue; None when there is no picture to take."""
    shot = subprocess.run(["import", "-window", game.window, "-depth", "8", "ppm:-"], capture_output=True,
                          env=dict(os.environ, DISPLAY=display), timeout=10).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", shot)
    if header is None:
        return None
    width, height, data = int(header.group(1)), int(header.group(2)), shot[header.end():]
    if len(data) < width * height * 3:
        return None

    def pixel(x, y):
        at = (int((y + 0.5) * height / 200) * width + int((x + 0.5) * width / 320)) * 3
        return data[at], data[at + 1], data[at + 2]
    return pixel


def stripes_shown(p, pixels):
    """Stripes of the blue-green ramp at full colour, all 17 of them: the green and blue of each add up to
    80 of 63 only once the fade-in has brought both to their targets, the last at its 60th step."""
    for x, y in pixels:
        r, g, b = p(x, y)
        if r >= 8 or (g >> 2) + (b >> 2) != 80:
            return False
    return True


# What each screen shows once it is faded in and waiting, seen at a few pixels of the 320 x 200 picture.
# The title's vertical stripes are seen along row 150, the results' horizontal ones down column 300.
SHOWN = {
    "title": lambda p: stripes_shown(p, [(x, 150) for x in range(1, 34)]),
    # The background (entry 250) and the white cursor at column 15, row 9: white only at the fade's end.
    "board": lambda p: p(5, 100) == (40, 0, 81) and p(155, 105) == (255, 255, 255),
    "pulse": lambda p: p(5, 100) == (40, 0, 81) and p(175, 105)[0] >= 160  # the struck line in grey
             and len(set(p(175, 105))) == 1,
    "question": lambda p: stripes_shown(p, [(300, y) for y in range(1, 34)]) and p(5, 100) != (40, 0, 81),
}
# After the stripes are full the fade-in has a few steps more, and the flush after it drops keys typed
# meanwhile: the keys that leave the title and the question wait this long. (send_keys typed while the board
# fades in would wait for its key loop, but no more than the 16 that the keyboard buffer holds.)
SETTLE = 0.2


def wait_for_screen(game, display, screen, limit=6.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and not game.poll():
        p = take_picture(game, display)
        if p is not None and SHOWN[screen](p):
            return True
        game.sleep(0.05)
    return False


class NotReached(Exception):
    pass


def reach_screen(game, display, screen):
    if not wait_for_screen(game, display, screen):
        raise NotReached(f"the {screen} never showed")
    if screen in ("title", "question"):
        game.sleep(SETTLE)


def reach_moment(game, display, phase, rnd):
    """Brings the game to the moment of the fault: returns a short description of it, or None if the
    game ended on its own before. Each screen is seen in the window before the keys that leave it."""
    if phase == "title":
        delay = rnd.uniform(0.0, 3.0)  # the title's fade-in and its colour cycle
        return f"title +{delay:.2f} s" if game.sleep(delay) else None
    reach_screen(game, display, "title")
    send_keys(game, display, ["x"])
    if phase == "fade":
        delay = rnd.uniform(0.0, 1.4)  # the title's fade-out, then the board's fade-in
        return f"fade +{delay:.2f} s" if game.sleep(delay) else None
    reach_screen(game, display, "board")
    send_keys(game, display, WINNING_KEYS)
    reach_screen(game, display, "pulse")
    if phase == "pulse":
        delay = rnd.uniform(0.0, 2.0)
        return f"pulse +{delay:.2f} s" if game.sleep(delay) else None
    send_keys(game, display, ["x"])
    reach_screen(game, display, "question")
    if phase == "question":
        delay = rnd.uniform(0.0, 3.0)
        return f"question +{delay:.2f} s" if game.sleep(delay) else None
    send_keys(game, display, ["e"])
    # The farewell begins when its text reaches the terminal; the window shows it for 300 ms, then waits for a key
    # (up to 10 s) before the program exits.
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline and not game.poll() and b"Suosi" not in game.out:
        game.drain(0.002)
    delay = rnd.uniform(0.0, 0.5)
    return f"farewell +{delay:.2f} s" if game.sleep(delay) else None


def inject_fault(game, display, kind, x_helper):
    if kind == "close":
        run_x(display, x_helper, "close", game.window)
    else:
        os.kill(game.proc.pid, signal.SIGINT if kind == "sigint" else signal.SIGTERM)


def colours_of(out):
    """The terminal left in its default colours: no escape at all, or a reset last."""
    if b"\x1b[" not in out:
        return "no colour written"
    return "reset last" if out.endswith(b"\x1b[0m") else None


class Worker:
    """One X server per worker thread, reused run after run."""

    def __init__(self):
        self.local = threading.local()
        self.lock = threading.Lock()
        self.servers = []

    def server(self):
        if getattr(self.local, "x", None) is None or not self.local.x.alive():
            self.local.x = Xvfb()
            with self.lock:
                self.servers.append(self.local.x)
        return self.local.x

    def close(self):
        for x in self.servers:
            x.kill()


def start_at_moment(args, x, work, phase, rnd, before):
    """Starts the game on x and brings it to the phase; returns (game, moment, None) or (game, None, why not)."""
    game = Game(args.game, x.display, work)
    if not find_window(game, x.display):
        ended = "ended with status %d" % game.status if game.poll() else "still running"
        return game, None, f"no window appeared ({ended}): " + game.stderr_text().strip().replace("\n", " | ")[:300]
    try:
        moment = reach_moment(game, x.display, phase, rnd)
    except NotReached as e:
        return game, None, f"{e} ({before})"
    if moment is None:
        return game, None, "the game ended before the fault"
    return game, moment, None


def fault_run(args, worker, kind, phase, seed):
    rnd = random.Random(seed)
    x = worker.server()
    work = tempfile.mkdtemp(prefix="vv-fault-")
    game = None
    result = {"kind": kind, "phase": phase, "ok": False, "what": ""}
    try:
        game, moment, why = start_at_moment(args, x, work, phase, rnd, f"before the fault at the {phase}")
        if why:
            result["what"] = why
            return result
        result["moment"] = moment
        injected = time.monotonic()
        inject_fault(game, x.display, kind, args.x_helper)
        ended = game.wait_end(HANG)
        if not ended:
            result["what"] = f"still running {HANG:.0f} s after the fault ({moment})"
            return result
        took = game.ended_at - injected
        status = game.status
        result["took"] = took
        cores = [f for f in os.listdir(work) if f.startswith("core")]
        if os.WIFSIGNALED(status):
            result["ending"] = f"killed by signal {os.WTERMSIG(status)}" + (" (core dumped)" if os.WCOREDUMP(status) else "")
        else:
            result["ending"] = f"exit {os.WEXITSTATUS(status)}"
        colours = colours_of(game.out)
        problems = []
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != EXPECTED[kind]:
            problems.append(result["ending"] + f", not exit {EXPECTED[kind]}")
        if took > LIMIT:
            problems.append(f"took {took:.3f} s")
        if cores:
            problems.append("left a core file")
        if colours is None:
            problems.append("left the terminal coloured")
        result["colours"] = colours
        result["ok"] = not problems
        err_text = game.stderr_text()
        if problems:
            err = err_text.strip().replace("\n", " | ")[:300]
            result["what"] = "; ".join(problems) + f" ({moment})" + (f"; stderr: {err}" if err else "")
        return result
    finally:
        if game is not None:
            game.stop()
        shutil.rmtree(work, ignore_errors=True)


def x_kill_run(args, seed):
    rnd = random.Random(seed)
    x = Xvfb()
    work = tempfile.mkdtemp(prefix="vv-xkill-")
    game = None
    result = {"kind": "xkill", "ok": False, "what": ""}
    try:
        phase = rnd.choice(["title", "fade", "pulse"])
        game, moment, why = start_at_moment(args, x, work, phase, rnd, "before the X server was killed")
        if why:
            result["what"] = why
            return result
        result["moment"] = moment
        killed = time.monotonic()
        x.kill()
        if not game.wait_end(HANG):
            result["what"] = f"still running {HANG:.0f} s after the X server went ({moment})"
            return result
        took = game.ended_at - killed
        status = game.status
        lines = [l for l in game.stderr_text().splitlines() if l.strip()]
        result["took"] = took
        result["ending"] = (f"exit {os.WEXITSTATUS(status)}" if os.WIFEXITED(status)
                            else f"killed by signal {os.WTERMSIG(status)}")
        result["stderr"] = lines
        problems = []
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) == 0:
            problems.append(result["ending"] + ", not a non-zero exit code")
        if len(lines) != 1:
            problems.append(f"{len(lines)} lines on stderr")
        if took > 2.0:
            problems.append(f"took {took:.3f} s")
        result["ok"] = not problems
        result["what"] = "; ".join(problems) + (f" ({moment}): " + " | ".join(lines)[:300] if problems else "")
        return result
    finally:
        if game is not None:
            game.stop()
        x.kill()
        shutil.rmtree(work, ignore_errors=True)


def print_summary(kind, results):
    endings = {}
    for r in results:
        key = r.get("ending", "no ending")
        endings[key] = endings.get(key, 0) + 1
    times = sorted(r["took"] for r in results if "took" in r)
    ok = sum(r["ok"] for r in results)
    phases = {}
    for r in results:
        if "phase" in r:
            phases[r["phase"]] = phases.get(r["phase"], 0) + 1
    line = f"faults: {NAMES.get(kind, 'X server killed'):15} {len(results):3} injected, {ok:3} ended cleanly"
    line += "; endings: "
    line += ", ".join(f"{v} x {k}" for k, v in sorted(endings.items()))
    if times:
        line += f"; time to exit median {times[len(times) // 2] * 1000:.0f} ms, slowest {times[-1] * 1000:.0f} ms"
    if phases:
        line += "; moments: " + ", ".join(f"{p} {phases.get(p, 0)}" for p in PHASES if p in phases)
    colours = {}
    for r in results:
        if r.get("colours"):
            colours[r["colours"]] = colours.get(r["colours"], 0) + 1
    if colours:
        line += "; terminal: " + ", ".join(f"{v} {k}" for k, v in sorted(colours.items()))
    if kind == "xkill":
        messages = sorted({" | ".join(r.get("stderr", [])) for r in results if r.get("stderr")})
        if messages:
            line += "; stderr: " + " / ".join(f'"{m}"' for m in messages[:3])
    return line


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", required=True, help="the windowed game binary")
    parser.add_argument("--x-helper", required=True, help="the window tests' X helper (its close command)")
    parser.add_argument("--runs", type=int, default=50, help="runs of each fault (default 50)")
    parser.add_argument("--xkills", type=int, default=10, help="runs with the X server killed (default 10)")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    missing = [t for t in ("Xvfb", "xdotool", "import") if shutil.which(t) is None]
    if missing:
        print("faults: skipped, missing " + ", ".join(missing))
        return 77
    args.game, args.x_helper = os.path.abspath(args.game), os.path.abspath(args.x_helper)
    for path in (args.game, args.x_helper):
        if not os.access(path, os.X_OK):
            print(f"faults: {path} is not built")
            return 1

    allow_cores()
    rnd = random.Random(args.seed)
    plan = []
    for kind in ("close", "sigint", "sigterm"):
        phases = PHASES
        for i in range(args.runs):
            plan.append((kind, phases[i % len(phases)], rnd.getrandbits(32)))
    worker = Worker()
    results = {"close": [], "sigint": [], "sigterm": [], "xkill": []}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(fault_run, args, worker, kind, phase, seed) for kind, phase, seed in plan]
        futures += [pool.submit(x_kill_run, args, rnd.getrandbits(32)) for _ in range(args.xkills)]
        for f in concurrent.futures.as_completed(futures):
            try:
                r = f.result()
            except Exception as e:  # a broken run is a failed run, told as it is
                r = {"kind": "close", "ok": False, "what": f"the run itself failed: {e!r}"}
            results[r["kind"]].append(r)
    worker.close()

    all_ok = True
    for kind in ("close", "sigint", "sigterm", "xkill"):
        if not results[kind]:
            continue
        print(print_summary(kind, results[kind]))
        for r in results[kind]:
            if not r["ok"]:
                all_ok = False
                print(f"FAILED: {NAMES.get(kind, 'X server killed')}: {r['what']}")
    total = sum(len(v) for v in results.values())
    failed = sum(not r["ok"] for v in results.values() for r in v)
    print(f"faults: {total - failed} passed, {failed} failed")
    return 0 if all_ok else 1


if __name__ == "__main__":
    sys.exit(main())
