// The game for a screen reader: what a sighted player sees, said in Finnish through a polite live region, from
// the game's state (the module's vv_game_view, never the picture): a new game and whose turn it is, each mark
// placed, a five in a row and its winner, the results with the scores and the question. The L key (which the
// game ignores on the board) reads the cursor's cell and its neighbours.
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

  const MARKS = ["tyhjä", "risti", "nolla"];
  const MARK_PLACED = ["", "ristin", "nollan"];
  const DIRECTIONS = ["", "ylöspäin", "oikealle", "yläoikealle", "ylävasemmalle"];
  // The neighbours in the order they are read, clockwise from above.
  const AROUND = [
    [0, -1, "ylhäällä"], [1, -1, "yläoikealla"], [1, 0, "oikealla"], [1, 1, "alaoikealla"],
    [0, 1, "alhaalla"], [-1, 1, "alavasemmalla"], [-1, 0, "vasemmalla"], [-1, -1, "ylävasemmalla"],
  ];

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
  const scores = (v) => `Pisteet: pelaaja 1: ${v[SCORE1]}, pelaaja 2: ${v[SCORE2]}.`;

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
      parts.push(`Uusi peli. ${scores(view)} Aloittaa pelaaja ${view[MOVER]}.`);
    } else if (phase === BOARD || phase === WIN_PROMPT) {
      for (let c = 1; c <= COLUMNS; ++c) {
        for (let r = 1; r <= ROWS; ++r) {
          const mark = cell(view, c, r);
          if (mark !== 0 && cell(last, c, r) === 0) {
            parts.push(`Pelaaja ${mark} merkitsi ${MARK_PLACED[mark]}: sarake ${c}, rivi ${r}.`);
          }
        }
      }
      if (view[LINE_PLAYER] !== 0 && last[LINE_PLAYER] === 0) {
        parts.push(
          `Viisi suorassa, sarakkeesta ${view[LINE_COLUMN]} rivistä ${view[LINE_ROW]} ` +
            `${DIRECTIONS[view[LINE_DIRECTION]]}. Pelaaja ${view[LINE_PLAYER]} voitti. Paina Enter.`,
        );
      } else if (parts.length > 0 && phase === BOARD) {
        parts.push(`Vuorossa pelaaja ${view[MOVER]}.`);
      }
    } else if (phase === QUESTION && last[PHASE] !== QUESTION) {
      const result = view[WINNER] === 0 ? "Tasapeli." : `Voittaja on pelaaja ${view[WINNER]}.`;
      parts.push(`${result} ${scores(view)} Haluatko uuden pelin? K tai E.`);
    }
    return parts.join(" ");
  }

  host.announcements = []; // what was said, for the tests
  host.reader = {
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
      const around = [];
      for (const [dc, dr, where] of AROUND) {
        const [nc, nr] = [c + dc, r + dr];
        if (nc < 1 || nc > COLUMNS || nr < 1 || nr > ROWS) continue;
        const mark = cell(v, nc, nr);
        if (mark !== 0) around.push(`${where} ${MARKS[mark]}`);
      }
      say(
        `Kursori: sarake ${c}, rivi ${r}, ${MARKS[cell(v, c, r)]}. ` +
          (around.length ? `Ympärillä: ${around.join(", ")}.` : "Ympärillä ei merkkejä.") +
          ` Vuorossa pelaaja ${v[MOVER]}.`,
      );
    },
  };
})();
