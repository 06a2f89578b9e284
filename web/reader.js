// The game for a screen reader: what a sighted player sees, said in the page's language through a polite live
// region, from the game's state (the module's vv_game_view, never the picture): a new game and whose turn it
// is, each mark placed, a five in a row and its winner, the results with the scores and the question. The L
// key (which the game ignores on the board) reads the cursor's cell and its neighbours.
"use strict";

(function () {
  const host = window.viivaruutu;
  const region = document.getElementById("reader");

  // The view's layout (src/platform/web/web_main.cpp).
  const PHASE = 0, MOVER = 1, COLUMN = 2, ROW = 3, WINNER = 4, SCORE1 = 5, SCORE2 = 6;
  const LINE_PLAYER = 7, LINE_COLUMN = 8, LINE_ROW = 9, LINE_DIRECTION = 10, CELLS = 11;
  const BOARD = 2, WIN_PROMPT = 3, QUESTION = 4;
  const COLUMNS = 30, ROWS = 17;
  const LENGTH = CELLS + COLUMNS * ROWS;

  const { text: T, list } = window.viivaruutuTexts;
  // The neighbours in the order they are read, clockwise from above, as the texts name them.
  const AROUND = [[0, -1], [1, -1], [1, 0], [1, 1], [0, 1], [-1, 1], [-1, 0], [-1, -1]];

  // The view read last, and the one before it.
  let view = new Int32Array(LENGTH);
  let last = new Int32Array(LENGTH);
  let lastModule = null;

  function read(module) {
    [view, last] = [last, view];
    const at = module._vv_game_view() >> 2;
    view.set(module.HEAP32.subarray(at, at + LENGTH));
  }

  const cell = (v, c, r) => v[CELLS + (c - 1) * ROWS + (r - 1)];
  const scores = (v) => T("scores", { one: v[SCORE1], two: v[SCORE2] });

  function say(message) {
    host.announcements.push(message);
    if (host.announcements.length > 64) host.announcements.shift();
    // The same words again are still news: a space tells the region so.
    region.textContent = region.textContent === message ? message + "\u00a0" : message;
  }

  // What changed since the last wait, in words.
  function news() {
    const phase = view[PHASE];
    const parts = [];
    const marks = (v) => v.subarray(CELLS).reduce((n, c) => n + (c !== 0), 0);
    if (phase === BOARD && last[PHASE] !== BOARD && marks(view) === 0) {
      parts.push(T("newGame", { scores: scores(view), mover: view[MOVER] }));
    } else if (phase === BOARD || phase === WIN_PROMPT) {
      for (let c = 1; c <= COLUMNS; ++c) {
        for (let r = 1; r <= ROWS; ++r) {
          const mark = cell(view, c, r);
          if (mark !== 0 && cell(last, c, r) === 0) {
            parts.push(T("placed", { player: mark, mark: list("markPlaced")[mark], column: c, row: r }));
          }
        }
      }
      if (view[LINE_PLAYER] !== 0 && last[LINE_PLAYER] === 0) {
        parts.push(
          T("fiveInARow", {
            column: view[LINE_COLUMN],
            row: view[LINE_ROW],
            direction: list("directions")[view[LINE_DIRECTION]],
            player: view[LINE_PLAYER],
          }),
        );
      } else if (parts.length > 0 && phase === BOARD) {
        parts.push(T("turn", { mover: view[MOVER] }));
      }
    } else if (phase === QUESTION && last[PHASE] !== QUESTION) {
      const result = view[WINNER] === 0 ? T("draw") : T("winner", { winner: view[WINNER] });
      parts.push(T("question", { result, scores: scores(view) }));
    }
    return parts.join(" ");
  }

  host.announcements = []; // what was said, for the tests
  host.reader = {
    // Words from elsewhere (an online match's), said as the page's own.
    say,
    // The module waits: its state is whole. A new module starts from an empty view.
    wait(module) {
      if (module !== lastModule) {
        lastModule = module;
        view.fill(0);
      }
      read(module);
      const message = news();
      if (message) say(message);
    },

    // The cursor's cell and the marks around it, on the board.
    readCursor(module) {
      const at = module._vv_game_view() >> 2;
      const v = module.HEAP32.subarray(at, at + LENGTH);
      if (v[PHASE] !== BOARD) return;
      const [c, r] = [v[COLUMN], v[ROW]];
      const marks = list("markNames"), places = list("around");
      const around = [];
      AROUND.forEach(([dc, dr], i) => {
        const [nc, nr] = [c + dc, r + dr];
        if (nc < 1 || nc > COLUMNS || nr < 1 || nr > ROWS) return;
        const mark = cell(v, nc, nr);
        if (mark !== 0) around.push(`${places[i]} ${marks[mark]}`);
      });
      say(
        T("cursor", { column: c, row: r, mark: marks[cell(v, c, r)] }) +
          " " +
          (around.length ? T("neighbours", { marks: around.join(", ") }) : T("noNeighbours")) +
          " " +
          T("turn", { mover: v[MOVER] }),
      );
    },
  };
})();
