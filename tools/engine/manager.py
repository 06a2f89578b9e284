#!/usr/bin/env python3
"""A small manager of the gomoku tournament protocol: plays brains against each other, game by game.

    manager.py BRAIN_A BRAIN_B [--games N] [--size W,H] [--timeout-turn MS] [--jobs J] [--opening N] [--seed S]
               [--quiet]

Each BRAIN is a command line (quote it when it has arguments). The brains take turns to begin. Every answer
is checked: a move must be x,y on an empty cell within the turn's time (with a second's grace); a brain
that answers otherwise loses the game. --timeout-turn 0 gives no clock: each brain plays by its own limits
and has 30 s an answer. --jobs plays that many games at once. --opening N
starts each pair of games (one with each brain beginning) from N stones at random near the centre. Prints one line a game and the score, A's
with each colour apart (a draw counts half); exits 0 when every game ended by the rules (a five or a full
board), 1 when a brain broke them. The slowest answer of each brain is printed with the score.
"""
import argparse
import concurrent.futures
import queue
import random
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


def opening(stones, width, height, seed):
    """`stones` cells near the centre, each next to one before it, the same for the same seed."""
    rng = random.Random(seed)
    cells = [(width // 2 + rng.randint(-2, 2), height // 2 + rng.randint(-2, 2))]
    while len(cells) < stones:
        x, y = rng.choice(cells)
        cell = (x + rng.randint(-1, 1), y + rng.randint(-1, 1))
        if cell not in cells and 0 <= cell[0] < width and 0 <= cell[1] < height:
            cells.append(cell)
    return cells[:stones]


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
    parser.add_argument("--opening", type=int, default=0, help="stones placed at random before the brains play")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    try:
        width, height = (int(v) for v in args.size.split(","))
    except ValueError:
        parser.error("--size takes W,H")
    if args.games < 1 or args.jobs < 1 or args.timeout_turn < 0:
        parser.error("--games and --jobs take 1 or more, --timeout-turn 0 or more")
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
            stones = opening(args.opening, width, height, args.seed * 1000003 + game // 2)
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
