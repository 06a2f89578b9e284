// The page around the game's module: the picture on a canvas, the text screen, the keys, fullscreen, restart.
//
// The module calls the host object below (through src/platform/web/web_page.cpp) and waits in host.sleep,
// during which the page runs its events. The page hands it keys as (character, scan code) pairs, the way the
// BIOS keyboard reports them.
"use strict";

(function () {
  const WIDTH = 320;
  const HEIGHT = 200;
  const TEXT_COLUMNS = 80;
  const TEXT_ROWS = 25;
  const TEXT_WIDTH = 720; // the text screen's picture: 80 x 25 cells of 9 x 16 pixels
  const TEXT_HEIGHT = 400;
  const BLOCK = 0x2588; // the full block of code page 437 (219)

  const stage = document.getElementById("stage");
  const screen = document.getElementById("screen");
  const text = document.getElementById("text");
  const caption = document.getElementById("caption");
  const thinking = document.getElementById("thinking");
  const fullscreenButton = document.getElementById("fullscreen");
  const saveButton = document.getElementById("save-picture");
  const againButton = document.getElementById("again");
  const help = document.getElementById("help");
  const keysCaption = document.getElementById("keys");
  const prompt = document.getElementById("prompt");
  const opponentChoice = document.getElementById("opponent");
  const levelChoice = document.getElementById("level");
  const pad = document.getElementById("pad");
  const corner = document.getElementById("corner");
  const texts = window.viivaruutuTexts;

  // An opaque canvas: the compositor copies it rather than blending it over the page.
  const screenContext = screen.getContext("2d", { alpha: false });
  // The text screen's picture, drawn by the module in the VGA's font; the canvas shows it as it shows the
  // graphics. The text itself lies over it, unseen, for screen readers and for copying.
  const textSource = document.getElementById("text-source");
  const textSourceContext = textSource.getContext("2d", { willReadFrequently: true });

  // The module's table of PC keys, by the position names of key events (event.code): read from each
  // module as it starts, so that the page holds no key codes of its own.
  let keyIndex = new Map();
  function readKeyTable(module) {
    keyIndex = new Map();
    for (let i = 0, n = module._vv_pc_key_count(); i < n; ++i) keyIndex.set(module.UTF8ToString(module._vv_pc_key_code(i)), i);
  }

  // The computer opponent, as the URL gives it (?computer=1|2|both&level=1|2|3|4) and the choices change it:
  // side 0 none, 1 or 2 that player, 3 both. "tietokone" plays player 2 unless the URL named another side.
  const SIDES = { 1: 1, 2: 2, both: 3 };
  const opponent = { side: 0, level: 2, computerSide: 2 };
  {
    const params = new URLSearchParams(location.search);
    if (params.get("computer") in SIDES) opponent.side = opponent.computerSide = SIDES[params.get("computer")];
    if (["1", "2", "3", "4"].includes(params.get("level"))) opponent.level = Number(params.get("level"));
  }

  // The engine thinks in a Web Worker; its answers go to the module that asked, by the search's number.
  let engineWorker = null;
  function worker() {
    if (!engineWorker) {
      engineWorker = new Worker("engine_worker.js");
      engineWorker.onmessage = (event) => {
        const { id, x, y, run } = event.data;
        thinking.hidden = true;
        // An answer for a program that has ended since (a restart numbers its searches afresh) is dropped.
        if (host.module && run === host.starts) host.module._vv_computer_move(id, x, y);
      };
    }
    return engineWorker;
  }

  // What the module and the tests see of the page. Times are performance.now() milliseconds.
  const host = {
    module: null,     // the running module, or null before it starts and after it ends
    codes: null,      // the last module started, ended or not: its key table and code page serve the page
    running: false,   // the program has started and not ended: keys go to it
    mode: 3,          // the video mode shown
    retraces: 0,      // retraces the program has waited
    exitCode: null,   // the program's exit code once it has ended
    firstPictureAt: null, // when the first picture that is not all black was shown
    typed: [],        // the last keys handed to the program, as [character, scan code]
    clicks: [],       // the clicks and taps handed to it, as [x, y] of the picture
    starts: 0,        // programs started on this page
    online: null,     // an online match (online.js) that takes the keys; the page's own program sleeps meanwhile

    wakeOnKey: null,

    // The module's waits: resolves after ms milliseconds, or at the next key when untilKey.
    sleep(ms, untilKey) {
      // Once an online match has the page, its own program sleeps for good.
      if (host.online || host.module === null) return new Promise(() => {});
      showPrompt(host.module !== null && host.module._vv_title_waits() !== 0);
      if (host.reader) host.reader.wait(host.module);
      const run = host.starts;
      return new Promise((resolve) => {
        let timer = 0;
        const done = () => {
          if (timer) clearTimeout(timer);
          if (host.wakeOnKey === done) host.wakeOnKey = null;
          // A program stopped meanwhile (a replay started in its place) sleeps for good.
          if (run === host.starts) resolve();
        };
        // Whole milliseconds, rounded up: a wait never ends before its deadline.
        if (Number.isFinite(ms)) timer = setTimeout(done, Math.max(0, Math.ceil(ms)));
        if (untilKey) host.wakeOnKey = done;
      });
    },

    setMode(mode) {
      host.mode = mode;
      const graphics = mode === 0x13;
      text.hidden = graphics;
      if (!graphics) {
        textSourceContext.fillStyle = "#000";
        textSourceContext.fillRect(0, 0, TEXT_WIDTH, TEXT_HEIGHT);
      }
      shown = null;
      layOut();
      drawScreen();
    },

    // A new picture: the module's own, or from elsewhere (an online match) its 320 x 200 RGBA bytes and its
    // video memory and DAC (the module draws it). It is drawn at the next frame.
    showPicture(rgba, copy) {
      if (copy) {
        host.codes.HEAPU8.set(copy, host.codes._vv_elsewhere());
        elsewhereRgba = rgba;
      }
      shown = copy ? ELSEWHERE : PICTURE;
      drawSoon();
      if (host.firstPictureAt === null && notBlack(host.shownPicture())) host.firstPictureAt = performance.now();
    },

    // The 320 x 200 picture the page shows, as RGBA bytes.
    shownPicture() {
      if (shown === ELSEWHERE) return elsewhereRgba.slice();
      if (shown !== PICTURE) return new Uint8ClampedArray(WIDTH * HEIGHT * 4);
      const at = host.codes._vv_picture();
      return new Uint8ClampedArray(host.codes.HEAPU8.slice(at, at + WIDTH * HEIGHT * 4).buffer);
    },

    showText(glyphs, colours) {
      const rows = [];
      for (let r = 0; r < TEXT_ROWS; ++r) rows.push(textRow(glyphs, colours, r * TEXT_COLUMNS));
      text.replaceChildren(...rows);
    },

    showTextPicture(rgba) {
      textSourceContext.putImageData(new ImageData(rgba, TEXT_WIDTH, TEXT_HEIGHT), 0, 0);
      shown = TEXT_SCREEN;
      drawSoon();
    },

    opponent,

    // The computer player's search: the position goes to the worker, the answer comes back by id.
    think(id, cells, width, height, player, level, seedHigh, seedLow) {
      // The caption says so while the computer is on its move; the picture stays the game's own.
      thinking.hidden = false;
      worker().postMessage({ id, run: host.starts, cells, width, height, player, level, seedHigh, seedLow });
    },

    retrace(frames) {
      host.retraces = frames;
    },

    ended(code) {
      host.exitCode = code;
      host.running = false;
      host.module = null;
      host.wakeOnKey = null;
      help.hidden = true;
      offerAgain();
    },

    // An online match is over for this page (or could not be joined): the page offers to play again.
    matchOver() {
      host.running = false;
      host.module = null;
      host.online = null;
      offerAgain();
    },
  };
  window.viivaruutu = host;
  // For the replays (web/replay.js): a start with a build of their own, a new layout once the caption has
  // changed, and a stop of the game that runs, which is left asleep for good: its next wait never ends, and
  // the page is free for another.
  host.start = (build) => start(build);
  host.layOut = () => layOut();
  host.stop = () => {
    host.running = false;
    host.module = null;
    host.wakeOnKey = null;
  };

  function offerAgain() {
    againButton.hidden = false;
    againButton.focus({ preventScroll: true });
  }

  // "Press any key" in place of the key help while the title waits for a key.
  function showPrompt(show) {
    if (prompt.hidden === !show) return;
    prompt.hidden = !show;
    keysCaption.hidden = show;
  }

  function notBlack(rgba) {
    for (let i = 0; i < rgba.length; i += 4) {
      if (rgba[i] | rgba[i + 1] | rgba[i + 2]) return true;
    }
    return false;
  }

  // One row of the text screen: runs of one colour, full blocks in runs of their own.
  function textRow(glyphs, colours, first) {
    const row = document.createElement("div");
    let start = 0;
    while (start < TEXT_COLUMNS) {
      const colour = colours[first + start];
      const block = glyphs[first + start] === BLOCK;
      let end = start + 1;
      while (end < TEXT_COLUMNS && colours[first + end] === colour && (glyphs[first + end] === BLOCK) === block) ++end;
      const span = document.createElement("span");
      span.className = "c" + (colour & 15) + (block ? " b" : "");
      span.textContent = String.fromCharCode(...glyphs.subarray(first + start, first + end));
      if (block) span.style.width = end - start + "ch";
      row.appendChild(span);
      start = end;
    }
    return row;
  }

  // What the canvas shows, by the module's numbers for it (null for black), and an online match's picture.
  const PICTURE = 0;
  const TEXT_SCREEN = 1;
  const ELSEWHERE = 2;
  let shown = null;
  let elsewhereRgba = null;

  // The graphics picture on a canvas of its own, for the PNG.
  function pictureCanvas() {
    const canvas = document.createElement("canvas");
    [canvas.width, canvas.height] = [WIDTH, HEIGHT];
    canvas.getContext("2d").putImageData(new ImageData(host.shownPicture(), WIDTH, HEIGHT), 0, 0);
    return canvas;
  }

  // A picture that has come is drawn at the next frame: once a frame however many came meanwhile.
  let drawPending = false;
  function drawSoon() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => {
      drawPending = false;
      drawScreen();
    });
  }

  // The picture at the canvas's own pixels, which are the device's, as the window's sharp filter draws it:
  // whole pixels of the canvas to each pixel of the picture, blended only in the one that straddles two. The
  // module draws it into its memory, and the canvas takes it whole: one draw a frame. The view of the
  // module's buffer is kept while the buffer stays where it is.
  let canvasImage = null;
  function drawScreen() {
    const [w, h] = [screen.width, screen.height];
    const module = host.codes;
    const at = shown === null || !module ? 0 : module._vv_draw(shown, w, h);
    if (!at) {
      screenContext.fillStyle = "#000";
      screenContext.fillRect(0, 0, w, h);
      return;
    }
    const data = canvasImage && canvasImage.data;
    if (!data || data.buffer !== module.HEAPU8.buffer || data.byteOffset !== at || canvasImage.width !== w ||
        canvasImage.height !== h) {
      canvasImage = new ImageData(new Uint8ClampedArray(module.HEAPU8.buffer, at, w * h * 4), w, h);
    }
    screenContext.putImageData(canvasImage, 0, 0);
  }

  // The largest 4:3 box with whole pixels that fits width x height.
  function fit(width, height) {
    const w = Math.max(4, Math.min(width, Math.floor((height * 4) / 3)));
    return [w, Math.round((w * 3) / 4)];
  }

  // The largest 4:3 box that fits the page's width and the window's height less the caption, centred on
  // whole pixels (a picture at half a pixel would be blurred); in fullscreen the whole screen's.
  // On a touch device the pad and the caption go beside the picture where that leaves it larger (a phone held
  // sideways).
  function layOut() {
    const full = document.fullscreenElement === stage;
    // The layout viewport's own size: a phone's window grows with a page wider than it, so that a picture
    // laid out by the window's size would keep it wide.
    const root = document.documentElement;
    const availableWidth = full ? stage.clientWidth || window.innerWidth : root.clientWidth || window.innerWidth;
    const availableHeight = full ? stage.clientHeight || window.innerHeight : root.clientHeight || window.innerHeight;
    const padShown = !full && !pad.hidden;
    Object.assign(caption.style, { left: "", width: "" });
    // The language choice (and the recordings' button under it) stands in the black beside the picture where
    // it fits there, so that it takes no room from the caption's line; elsewhere (a narrow page, a touch
    // device) at the caption's end.
    corner.classList.toggle("aside", !touchDevice);
    let captionHeight = full ? 0 : caption.offsetHeight;
    const padHeight = padShown ? pad.offsetHeight : 0;
    let [width, height] = fit(availableWidth, availableHeight - captionHeight - padHeight);
    if (!touchDevice && (availableWidth - width) / 2 < corner.offsetWidth + ASIDE_MARGIN) {
      corner.classList.remove("aside");
      captionHeight = full ? 0 : caption.offsetHeight;
      [width, height] = fit(availableWidth, availableHeight - captionHeight - padHeight);
    }
    let x = Math.floor((availableWidth - width) / 2);
    let y = Math.max(0, Math.floor((availableHeight - captionHeight - padHeight - height) / 2));
    const [sideWidth, sideHeight] = fit(availableWidth - SIDE_MIN_WIDTH, availableHeight);
    const beside = !full && touchDevice && sideWidth > width;
    // Outside fullscreen the stage is the picture's box; in fullscreen it is the screen and the box is inside it.
    if (full) {
      Object.assign(stage.style, { left: "", top: "", width: "", height: "" });
    } else if (beside) {
      [width, height] = [sideWidth, sideHeight];
      x = 0;
      y = Math.floor((availableHeight - height) / 2);
      const side = availableWidth - width;
      Object.assign(pad.style, { left: width + "px", width: side + "px" });
      Object.assign(caption.style, { left: width + "px", width: side + "px" });
      const top = Math.max(0, Math.floor((availableHeight - pad.offsetHeight - caption.offsetHeight) / 2));
      pad.style.top = top + "px";
      caption.style.top = top + pad.offsetHeight + "px";
    } else {
      // The pad under the picture, as wide as it where it can be, then the caption.
      const padWidth = Math.min(availableWidth, Math.max(width, PAD_MIN_WIDTH));
      const padLeft = Math.floor((availableWidth - padWidth) / 2);
      Object.assign(pad.style, { left: padLeft + "px", top: y + height + "px", width: padWidth + "px" });
      caption.style.top = y + height + padHeight + "px";
    }
    if (!full) Object.assign(stage.style, { left: x + "px", top: y + "px", width: width + "px", height: height + "px" });
    const left = full ? x : 0;
    const top = full ? y : 0;
    Object.assign(screen.style, { left: left + "px", top: top + "px", width: width + "px", height: height + "px" });

    // The canvas has the device's pixels of its box, up to the 16 million that the module draws.
    const ratio = Math.min(window.devicePixelRatio || 1, Math.sqrt((16 * 1024 * 1024) / (width * height)));
    const deviceWidth = Math.max(1, Math.round(width * ratio));
    const deviceHeight = Math.max(1, Math.round(height * ratio));
    if (screen.width !== deviceWidth || screen.height !== deviceHeight) {
      screen.width = deviceWidth;
      screen.height = deviceHeight;
      drawScreen();
    }

    // A hidden text screen has no size to measure; it is laid out when it is shown.
    if (text.hidden) return;
    text.style.transform = "none";
    const natural = text.getBoundingClientRect();
    text.style.transform =
      "translate(" + left + "px," + top + "px) scale(" + width / natural.width + "," + height / natural.height + ")";
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }

  // In fullscreen the game has Esc (it ends a game and the match) through the Keyboard Lock API: a browser
  // that has it leaves fullscreen on a long press of Esc, the button or F11. Without it, Esc leaves
  // fullscreen and the game does not see it.
  function lockKeys() {
    const keyboard = navigator.keyboard;
    if (!keyboard || !keyboard.lock) return;
    if (document.fullscreenElement) {
      keyboard.lock(["Escape"]).catch(() => {});
    } else {
      keyboard.unlock();
    }
  }

  // The key as the game gets it ([] for a key the game takes but that gives no code), or null for keys that
  // stay the browser's: the system key's combinations, F11 and F12, Ctrl or Alt with Shift (the browser's
  // own shortcuts), and keys that mean nothing to a PC.
  function translate(event) {
    if (event.isComposing || event.metaKey) return null;
    const altGraph = event.getModifierState && event.getModifierState("AltGraph");
    const ctrl = event.ctrlKey && !altGraph;
    const alt = event.altKey && !altGraph;
    if ((ctrl || alt) && event.shiftKey) return null;
    const chars = Array.from(event.key);
    const codepoint = chars.length === 1 ? chars[0].codePointAt(0) : -1;
    const index = keyIndex.get(event.code);
    if (index === undefined) {
      // A key without a known position (a phone's keyboard) still types its character.
      if (ctrl || alt || codepoint < 0) return null;
      const code = host.codes._vv_cp437(codepoint);
      return code < 0 ? [] : [code, 0];
    }
    // A keypad key that makes a digit has Num Lock on, whatever the browser says of the lock (the bit
    // means nothing to the other keys).
    const numLock = /^[0-9.,]$/.test(event.key);
    const shifts = (event.shiftKey ? 1 : 0) | (ctrl ? 2 : 0) | (alt ? 4 : 0) | (numLock ? 8 : 0);
    const packed = host.codes._vv_pc_key(index, shifts, codepoint);
    return packed < 0 ? [] : [packed & 255, packed >> 8];
  }

  // Tab and Shift+Tab move the focus between the game and the page's controls, as on any page; the game
  // does not see them. On a control that Tab gave the focus, Enter and Space work it, and the arrows a choice.
  let tabbed = false;
  function staysWithPage(event) {
    if (event.key === "Tab" && !event.ctrlKey && !event.altKey && !event.metaKey) return (tabbed = true);
    const control = document.activeElement;
    if (!tabbed || !control || control === stage || control === document.body) return false;
    if (event.ctrlKey || event.altKey || event.metaKey) return false;
    if (event.key === "Enter" || event.key === " ") return true;
    return control instanceof HTMLSelectElement && event.key.startsWith("Arrow");
  }

  function onKeyDown(event) {
    document.documentElement.classList.toggle("tabbing", event.key === "Tab");
    if (staysWithPage(event)) return;
    if (event.key === "Enter" && event.altKey) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (!host.running && !host.online) return;
    const key = translate(event);
    if (key === null) return;
    // The game has the key: no scrolling, no moving focus, no quick find; and the game has the focus.
    event.preventDefault();
    if (document.activeElement !== stage) stage.focus({ preventScroll: true });
    // A key from a real keyboard: the on-screen pad is not needed.
    showPad(false);
    if (key.length === 0) return; // a character that code page 437 lacks
    give(key);
    // L reads the cursor's cell to a screen reader; the game, which has it too, ignores it on the board.
    // Online the match reads it instead, and the page's own game sleeps.
    if (event.code === "KeyL" && !event.ctrlKey && !event.altKey && host.module && !host.online && host.reader) {
      host.reader.readCursor(host.module);
    }
  }

  // Hands the program one key as (character, scan code) and wakes it; an online match takes it instead.
  function give(key) {
    if (host.online) {
      host.online.key(key);
      return;
    }
    host.module._vv_key(key[0], key[1]);
    host.typed.push(key);
    if (host.typed.length > 64) host.typed.shift();
    if (host.wakeOnKey) host.wakeOnKey();
  }

  // The on-screen pad of a touch device: shown while no key has come from a real keyboard. Its buttons type
  // through the module's key table, as the keyboard's keys do; the answers' letters (K and E, or Y and N) as
  // the capitals on them.
  const PAD_MIN_WIDTH = 4 * 48;
  const touchDevice = navigator.maxTouchPoints > 0;
  // The narrowest column for the pad and the caption beside the picture.
  const SIDE_MIN_WIDTH = 260;
  // The black the language choice keeps between itself and the page's edge and the picture.
  const ASIDE_MARGIN = 16;
  // The longest the page stays unseen for the match server's answer to whether it plays online.
  const ONLINE_ANSWER_WAIT_MS = 400;
  let keyboardSeen = false;
  function showPad(show) {
    if (show && keyboardSeen) return;
    if (!show) keyboardSeen = true;
    if (pad.hidden === !show) return;
    pad.hidden = !show;
    layOut();
  }
  pad.addEventListener("pointerdown", (event) => {
    const button = event.target.closest("button");
    event.preventDefault();
    if (!button || (!host.running && !host.online)) return;
    const char = button.dataset.char;
    const index = keyIndex.get(button.dataset.code);
    const packed = host.codes._vv_pc_key(index, char ? 1 : 0, char ? char.codePointAt(0) : -1);
    if (packed >= 0) give([packed & 255, packed >> 8]);
  });

  // A click or a tap on the picture is a click or a tap at its pixel; the program turns it into keys (online the
  // match does). A touch shows the pad.
  screen.addEventListener("pointerdown", (event) => {
    if (event.pointerType === "touch") showPad(true);
    if ((!host.running && !host.online) || host.mode !== 0x13 || event.button !== 0) return;
    const box = screen.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left) * WIDTH) / box.width);
    const y = Math.floor(((event.clientY - box.top) * HEIGHT) / box.height);
    if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) return;
    // A finger covers more than a cell: its tap on the board moves the cursor, and a tap on the cursor places.
    const tap = event.pointerType === "touch";
    if (host.online) {
      host.online.click(x, y, tap);
      host.clicks.push([x, y]);
      return;
    }
    if (tap) host.module._vv_tap(x, y);
    else host.module._vv_click(x, y);
    host.clicks.push([x, y]);
    if (host.wakeOnKey) host.wakeOnKey();
  });

  // The mouse pointer hides over the picture once it has stood still for two seconds.
  let pointerTimer = 0;
  stage.addEventListener("pointermove", () => {
    stage.classList.remove("still");
    clearTimeout(pointerTimer);
    pointerTimer = setTimeout(() => stage.classList.add("still"), 2000);
  });

  // A module is compiled once, as it downloads: the game's from the moment this script runs (the page's head
  // has asked for it already); each start instantiates it afresh, with all its state as at power-on. A server
  // that does not say the file is WebAssembly still gets it compiled, once it is whole.
  const compiled = new Map();
  function compileModule(file) {
    if (!compiled.has(file)) {
      const response = fetch(file).then((r) => {
        if (!r.ok) throw new Error(file + ": " + r.status);
        return r;
      });
      compiled.set(
        file,
        response
          .then((r) => WebAssembly.compileStreaming(r.clone()))
          .catch(() => response.then((r) => r.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes))),
      );
    }
    return compiled.get(file);
  }
  // A module's instantiateWasm: its compiled WebAssembly, instantiated afresh with the imports its script made.
  const instantiateFrom = (file) => (imports, receive) => {
    compileModule(file)
      .then((module) => WebAssembly.instantiate(module, imports).then((i) => receive(i, module)))
      .catch((error) => fail(error.message || String(error)));
    return {};
  };
  Object.assign(host, { compileModule, instantiateFrom });
  // The page's own build: its WebAssembly and the factory its script defines. A replay brings another.
  const GAME = { wasm: "viivaruutu.wasm", create: (instance) => createViivaruutu(instance) };
  compileModule(GAME.wasm).catch(() => {}); // a failure is reported when the module starts

  function fail(what) {
    host.running = false;
    caption.textContent = texts.text("failed", { what });
  }

  function start(build = GAME) {
    againButton.hidden = true;
    help.hidden = false;
    host.exitCode = null;
    host.retraces = 0;
    host.starts += 1;
    const instance = {
      host,
      instantiateWasm: instantiateFrom(build.wasm),
      onRuntimeInitialized() {
        readKeyTable(instance);
        host.module = instance;
        host.codes = instance;
        host.running = true;
        instance._vv_set_computer(opponent.side, opponent.level);
        instance._vv_set_language(texts.language === "en" ? 1 : 0);
        if (build.beforeRun) build.beforeRun(instance); // a replay hands over its script here
      },
      onAbort: (what) => fail(String(what)),
      print: () => {},
      printErr: (message) => console.warn(message),
    };
    build.create(instance);
    stage.focus({ preventScroll: true });
  }

  // Replays come with web/replay.js, which the page fetches only when one is asked for: a replay link
  // (?replay=ROOM), "Avaa tallenne", or a file dropped on the page.
  host.loadScript = (file) =>
    new Promise((loaded, failed) => {
      const script = document.createElement("script");
      script.src = file;
      script.onload = loaded;
      script.onerror = () => failed(new Error(file));
      document.head.append(script);
    });
  let replays = null;
  function loadReplays() {
    if (!replays) {
      replays = host.loadScript("replay.js").then(() => window.viivaruutuReplays);
      replays.catch(() => (replays = null)); // tried again next time
    }
    return replays;
  }
  // An online match keeps the page until it is over.
  const playFile = (file) =>
    !host.online &&
    loadReplays().then(
      (r) => r.playFile(file),
      (error) => console.warn("replays: " + error.message),
    );
  const recordingFile = document.getElementById("recording-file");
  document.getElementById("open-recording").addEventListener("click", () => recordingFile.click());
  recordingFile.addEventListener("change", () => {
    if (recordingFile.files.length > 0) playFile(recordingFile.files[0]);
    recordingFile.value = "";
    stage.focus({ preventScroll: true });
  });
  document.addEventListener("dragover", (event) => {
    if (event.dataTransfer && Array.from(event.dataTransfer.types).includes("Files")) event.preventDefault();
  });
  document.addEventListener("drop", (event) => {
    if (!event.dataTransfer || event.dataTransfer.files.length === 0) return;
    event.preventDefault();
    playFile(event.dataTransfer.files[0]);
  });

  window.addEventListener("keydown", onKeyDown, true);
  // The game takes the keyboard focus at a click anywhere but on a button, the black around the picture too
  // (a key reaches it through window in any case).
  document.addEventListener("mousedown", (event) => {
    document.documentElement.classList.remove("tabbing");
    tabbed = false;
    if (event.target instanceof HTMLButtonElement || event.target instanceof HTMLSelectElement) return;
    event.preventDefault();
    stage.focus({ preventScroll: true });
  });
  fullscreenButton.addEventListener("click", () => {
    toggleFullscreen();
    stage.focus({ preventScroll: true });
  });
  // The picture as the program drew it, 320 x 200 in its exact colours (the text screen 720 x 400), as a PNG
  // named by date and time; F12 stays the browser's.
  saveButton.addEventListener("click", () => {
    const picture = host.mode === 0x13 ? pictureCanvas() : textSource;
    const now = new Date();
    const two = (n) => String(n).padStart(2, "0");
    const name = `viivaruutu-${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}-` +
      `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}.png`;
    picture.toBlob((blob) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, "image/png");
    stage.focus({ preventScroll: true });
  });
  againButton.addEventListener("click", () => {
    if (host.running) return;
    host.online = null;
    start();
  });
  // The choices take effect at once, in the game that is running too, and are kept in the URL.
  function showOpponent() {
    opponentChoice.value = opponent.side === 0 ? "ihminen" : "tietokone";
    levelChoice.value = String(opponent.level);
  }
  function chooseOpponent() {
    opponent.side = opponentChoice.value === "tietokone" ? opponent.computerSide : 0;
    opponent.level = Number(levelChoice.value);
    const params = new URLSearchParams(location.search);
    if (opponent.side === 0) params.delete("computer");
    else params.set("computer", opponent.side === 3 ? "both" : String(opponent.side));
    params.set("level", String(opponent.level));
    history.replaceState(null, "", "?" + params.toString());
    if (host.module) host.module._vv_set_computer(opponent.side, opponent.level);
    stage.focus({ preventScroll: true });
  }
  showOpponent();
  // The game's texts and its question's keys follow the page's language, from the next screen it draws.
  texts.onChange((language) => {
    if (host.module) host.module._vv_set_language(language === "en" ? 1 : 0);
    stage.focus({ preventScroll: true });
  });
  opponentChoice.addEventListener("change", chooseOpponent);
  levelChoice.addEventListener("change", chooseOpponent);
  document.addEventListener("fullscreenchange", () => {
    lockKeys();
    layOut();
  });
  window.addEventListener("resize", layOut);

  // Once the page has been visited, its files are kept for playing offline: the copy is made once the page
  // has loaded, so that it does not hold up the first picture.
  if ("serviceWorker" in navigator && window.isSecureContext) {
    window.addEventListener("load", () => {
      navigator.serviceWorker.register("service-worker.js").catch((error) => console.warn("offline copy: " + error));
    });
  }

  if (touchDevice) {
    document.documentElement.classList.add("touch");
    showPad(true);
  }
  layOut();
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(layOut);
  // The module's script comes after this one: the picture's box is laid out before it loads. A replay link
  // starts the replay instead.
  document.addEventListener("DOMContentLoaded", () => {
    // The page shows once its caption is whole: the match server's answer (web/online.js) adds "Pelaa
    // verkossa" to it, which on a narrow page is a row more and would move the picture up once shown. A
    // server slow to answer does not keep the page hidden for long.
    const late = new Promise((ok) => setTimeout(ok, ONLINE_ANSWER_WAIT_MS));
    Promise.race([host.onlineAnswered, late]).then(() => {
      layOut();
      document.documentElement.classList.add("laid-out");
    });
    if (!new URLSearchParams(location.search).has("replay")) start();
    else loadReplays().then((r) => r.playLink(), (error) => fail(error.message));
  });
})();
