#!/usr/bin/env python3
"""A small manager of the gomoku tournament protocol: plays brains against each other, game by game.

    manager.py BRAIN_A BRAIN_B [--games N] [--size W,H] [--timeout-turn MS] [--quiet]

Each BRAIN is a command line (quote it when it has arguments). The brains take turns to begin. Every answer
is checked: a move must be x,y on an empty cell within the turn's time (with a second's grace); a brain
that answers otherwise loses the game. Prints one line a game and the score; exits 0 when every game ended
by the rules (a five or a full board), 1 when a brain broke them. The slowest answer of each brain is
printed with the score.
"""
import argparse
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


def play(brains, width, height, timeout_ms, log):
    """One game; brains[0] begins. Returns (winner index or None, reason)."""
    board = [[0] * width for _ in range(height)]
    seconds = timeout_ms / 1000.0 + 1.0
    for brain in brains:
        brain.send(f"INFO timeout_turn {timeout_ms}")
        brain.send("INFO rule 0")
        brain.send(f"RECTSTART {width},{height}")
        if brain.answer(seconds) != "OK":
            return None, f"{brain.command} refused RECTSTART"
    brains[0].send("BEGIN")
    mover, moves = 0, 0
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
        brains[mover].send(f"TURN {x},{y}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--games", type=int, default=2)
    parser.add_argument("--size", default="30,17")
    parser.add_argument("--timeout-turn", type=int, default=1000)
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    try:
        width, height = (int(v) for v in args.size.split(","))
    except ValueError:
        parser.error("--size takes W,H")
    log = (lambda text: None) if args.quiet else print
    score = [0, 0]
    slowest = [0.0, 0.0]
    broken = False
    for game in range(args.games):
        brains = [Brain(args.a), Brain(args.b)]
        order = [0, 1] if game % 2 == 0 else [1, 0]
        try:
            winner, reason = play([brains[i] for i in order], width, height, args.timeout_turn, log)
        finally:
            for i, brain in enumerate(brains):
                slowest[i] = max(slowest[i], brain.slowest)
                brain.close()
        name = "draw" if winner is None else "AB"[order[winner]] + " wins"
        if "answered" in reason or "refused" in reason:
            broken = True
        if winner is not None:
            score[order[winner]] += 1
        print(f"game {game + 1}: {'AB'[order[0]]} began, {name}: {reason}", flush=True)
    print(f"A {score[0]} - B {score[1]} of {args.games} games; slowest move: A {slowest[0] * 1000:.0f} ms, "
          f"B {slowest[1] * 1000:.0f} ms (timeout_turn {args.timeout_turn} ms)")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
