#!/usr/bin/env python3
"""A small manager of the gomoku tournament protocol: plays brains against each other, game by game.

    manager.py BRAIN_A BRAIN_B [--games N] [--size W,H] [--timeout-turn MS] [--jobs J] [--openings FILE]
               [--quiet]

Each BRAIN is a command line (quote it when it has arguments). The brains take turns to begin. Every answer
is checked: a move must be x,y on an empty cell within the turn's time (with a second's grace); a brain
that answers otherwise loses the game. --timeout-turn 0 gives no clock: each brain plays by its own limits
and has 30 s an answer. --jobs plays that many games at once. --openings FILE
starts each pair of games (one with each brain beginning) from the next opening of a table (that of
engine-match: one a line, "dx,dy ..." from the board's centre, the first brain's stone first, "#" beginning
a comment; tools/engine/openings.txt). Prints one line a game and the score, A's
with each colour apart (a draw counts half); exits 0 when every game ended by the rules (a five or a full
board), 1 when a brain broke them. The slowest answer of each brain is printed with the score.
"""
import argparse
import concurrent.futures
import queue
import shlex
import subprocess
import sys
import threading
import time


class Brain:
    def __init__(self, command):
        self.command = command
        self.process = subprocess.Popen(shlex.split(command), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.lines = queue.Queue()
        self.slowest = 0.0  # seconds, the longest wait for a move
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())
        self.lines.put(None)

    def send(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def answer(self, seconds):
        """The next line that is not a MESSAGE or DEBUG line, or None at a timeout or the brain's end."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            if line is None or not line.startswith(("MESSAGE", "DEBUG")):
                return line

    def close(self):
        try:
            self.send("END")
            self.process.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()


def five(board, width, height, x, y):
    stone = board[y][x]
    for dx, dy in ((1, 0), (0, 1), (1, 1), (1, -1)):
        run = 1
        for sign in (1, -1):
            k = 1
            while True:
                cx, cy = x + sign * k * dx, y + sign * k * dy
                if not (0 <= cx < width and 0 <= cy < height) or board[cy][cx] != stone:
                    break
                run += 1
                k += 1
        if run >= 5:
            return True
    return False


def parse_move(line, width, height, board):
    try:
        x, y = (int(part) for part in line.split(","))
    except (ValueError, AttributeError):
        return None
    if not (0 <= x < width and 0 <= y < height) or board[y][x] != 0:
        return None
    return x, y


def read_openings(path, width, height):
    """The openings of a table as lists of cells on a width x height board; ValueError when one is not of the
    table's form or does not fit."""
    openings = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            cells = []
            for word in line.split("#")[0].split():
                try:
                    dx, dy = (int(part) for part in word.split(","))
                except ValueError:
                    raise ValueError(f"{path}, line {number}: {word} is not dx,dy") from None
                cell = (width // 2 + dx, height // 2 + dy)
                if not (0 <= cell[0] < width and 0 <= cell[1] < height) or cell in cells:
                    raise ValueError(f"{path}, line {number}: {word} does not fit a {width}x{height} board")
                cells.append(cell)
            if cells:
                openings.append(cells)
    if not openings:
        raise ValueError(f"{path}: no openings")
    return openings


def play(brains, width, height, timeout_ms, log, first_stones=()):
    """One game; brains[0] begins, from the stones given (played in turn, brains[0]'s first). Returns (winner
    index or None, reason)."""
    board = [[0] * width for _ in range(height)]
    seconds = timeout_ms / 1000.0 + 1.0 if timeout_ms > 0 else 30.0
    for brain in brains:
        if timeout_ms > 0:
            brain.send(f"INFO timeout_turn {timeout_ms}")
        brain.send("INFO rule 0")
        brain.send(f"RECTSTART {width},{height}")
        if brain.answer(seconds) != "OK":
            return None, f"{brain.command} refused RECTSTART"
    for i, (x, y) in enumerate(first_stones):
        board[y][x] = i % 2 + 1
    mover, moves = len(first_stones) % 2, len(first_stones)
    told = [False, False]  # whether a brain has been given the board

    def ask(last):
        if told[mover]:
            brains[mover].send(f"TURN {last[0]},{last[1]}")
        elif moves == 0:
            brains[mover].send("BEGIN")
        else:
            brains[mover].send("BOARD")
            for y in range(height):
                for x in range(width):
                    if board[y][x]:
                        brains[mover].send(f"{x},{y},{1 if board[y][x] == mover + 1 else 2}")
            brains[mover].send("DONE")
        told[mover] = True

    ask(None)
    while True:
        asked = time.monotonic()
        line = brains[mover].answer(seconds)
        brains[mover].slowest = max(brains[mover].slowest, time.monotonic() - asked)
        move = parse_move(line, width, height, board)
        if move is None:
            return 1 - mover, f"{brains[mover].command} answered {line!r}"
        x, y = move
        board[y][x] = mover + 1
        moves += 1
        log(f"  {moves:3d}. {'AB'[mover]} {x},{y}")
        if five(board, width, height, x, y):
            return mover, f"five after {moves} moves"
        if moves == width * height:
            return None, "full board"
        mover = 1 - mover
        ask((x, y))


def rate(won, drawn, games):
    return 100.0 * (won + drawn / 2) / games if games else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--games", type=int, default=2)
    parser.add_argument("--size", default="30,17")
    parser.add_argument("--timeout-turn", type=int, default=1000)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--openings", help="a table of openings to start the games from")
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    try:
        width, height = (int(v) for v in args.size.split(","))
    except ValueError:
        parser.error("--size takes W,H")
    if args.games < 1 or args.jobs < 1 or args.timeout_turn < 0:
        parser.error("--games and --jobs take 1 or more, --timeout-turn 0 or more")
    try:
        openings = read_openings(args.openings, width, height) if args.openings else [[]]
    except (OSError, ValueError) as error:
        parser.error(str(error))
    log = (lambda text: None) if args.quiet or args.jobs > 1 else print
    lock = threading.Lock()
    # A's [won, lost, drawn] when it began and when B did.
    tally = {True: [0, 0, 0], False: [0, 0, 0]}
    slowest = [0.0, 0.0]
    broken = False

    def one(game):
        nonlocal broken
        brains = [Brain(args.a), Brain(args.b)]
        a_began = game % 2 == 0
        order = [0, 1] if a_began else [1, 0]
        try:
            # Two games a opening, one with each brain beginning.
            stones = openings[game // 2 % len(openings)]
            winner, reason = play([brains[i] for i in order], width, height, args.timeout_turn, log, stones)
        finally:
            for brain in brains:
                brain.close()
        with lock:
            for i, brain in enumerate(brains):
                slowest[i] = max(slowest[i], brain.slowest)
            name = "draw" if winner is None else "AB"[order[winner]] + " wins"
            if "answered" in reason or "refused" in reason:
                broken = True
            tally[a_began][2 if winner is None else 0 if order[winner] == 0 else 1] += 1
            print(f"game {game + 1}: {'AB'[order[0]]} began, {name}: {reason}", flush=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for future in [pool.submit(one, game) for game in range(args.games)]:
            future.result()
    won, lost, drawn = (tally[True][i] + tally[False][i] for i in range(3))
    print(f"A {won} - B {lost} of {args.games} games, {drawn} drawn: A {rate(won, drawn, args.games):.1f}%; "
          f"slowest move: A {slowest[0] * 1000:.0f} ms, B {slowest[1] * 1000:.0f} ms "
          f"(timeout_turn {args.timeout_turn} ms)")
    for began, label in ((True, "first"), (False, "second")):
        w, l, d = tally[began]
        print(f"  A as the {label} player: {w} won, {l} lost, {d} drawn ({rate(w, d, w + l + d):.1f}%)")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
