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
  const BLOCK = 0x2588; // the full block of code page 437 (219)

  const stage = document.getElementById("stage");
  const screen = document.getElementById("screen");
  const text = document.getElementById("text");
  const caption = document.getElementById("caption");
  const fullscreenButton = document.getElementById("fullscreen");
  const againButton = document.getElementById("again");
  const keysCaption = document.getElementById("keys");
  const source = document.getElementById("source");

  const sourceContext = source.getContext("2d", { willReadFrequently: true });
  const screenContext = screen.getContext("2d");

  // Keys the game sees whatever the layout: the cursor keys (and the keypad's, without Num Lock) give
  // character 0 and the scan code; Enter, Esc, Backspace and Tab give their control characters.
  const SPECIAL_KEYS = {
    ArrowUp: [0, 72],
    ArrowLeft: [0, 75],
    ArrowRight: [0, 77],
    ArrowDown: [0, 80],
    Enter: [13, 28],
    Escape: [27, 1],
    Backspace: [8, 14],
    Tab: [9, 15],
  };

  // The PC keyboard's scan codes (set 1) of the key positions that type characters.
  const SCAN_CODES = {
    Digit1: 2, Digit2: 3, Digit3: 4, Digit4: 5, Digit5: 6, Digit6: 7, Digit7: 8, Digit8: 9, Digit9: 10, Digit0: 11,
    Minus: 12, Equal: 13, KeyQ: 16, KeyW: 17, KeyE: 18, KeyR: 19, KeyT: 20, KeyY: 21, KeyU: 22, KeyI: 23,
    KeyO: 24, KeyP: 25, BracketLeft: 26, BracketRight: 27, KeyA: 30, KeyS: 31, KeyD: 32, KeyF: 33, KeyG: 34,
    KeyH: 35, KeyJ: 36, KeyK: 37, KeyL: 38, Semicolon: 39, Quote: 40, Backquote: 41, Backslash: 43, KeyZ: 44,
    KeyX: 45, KeyC: 46, KeyV: 47, KeyB: 48, KeyN: 49, KeyM: 50, Comma: 51, Period: 52, Slash: 53,
    NumpadMultiply: 55, Space: 57, Numpad7: 71, Numpad8: 72, Numpad9: 73, NumpadSubtract: 74, Numpad4: 75,
    Numpad5: 76, Numpad6: 77, NumpadAdd: 78, Numpad1: 79, Numpad2: 80, Numpad3: 81, Numpad0: 82,
    NumpadDecimal: 83, NumpadComma: 83, IntlBackslash: 86, NumpadDivide: 53,
  };

  // What the module and the tests see of the page. Times are performance.now() milliseconds.
  const host = {
    module: null,     // the running module, or null before it starts and after it ends
    running: false,   // the program has started and not ended: keys go to it
    mode: 3,          // the video mode shown
    retraces: 0,      // retraces the program has waited
    exitCode: null,   // the program's exit code once it has ended
    firstPictureAt: null, // when the first picture that is not all black was shown
    typed: [],        // the last keys handed to the program, as [character, scan code]
    starts: 0,        // programs started on this page

    wakeOnKey: null,

    // The module's waits: resolves after ms milliseconds, or at the next key when untilKey.
    sleep(ms, untilKey) {
      return new Promise((resolve) => {
        let timer = 0;
        const done = () => {
          if (timer) clearTimeout(timer);
          if (host.wakeOnKey === done) host.wakeOnKey = null;
          resolve();
        };
        // Whole milliseconds, rounded up: a wait never ends before its deadline.
        if (Number.isFinite(ms)) timer = setTimeout(done, Math.max(0, Math.ceil(ms)));
        if (untilKey) host.wakeOnKey = done;
      });
    },

    setMode(mode) {
      host.mode = mode;
      const graphics = mode === 0x13;
      screen.hidden = !graphics;
      text.hidden = graphics;
      if (graphics) {
        sourceContext.fillStyle = "#000";
        sourceContext.fillRect(0, 0, WIDTH, HEIGHT);
        drawScreen();
      } else {
        layOut();
      }
    },

    showPicture(rgba) {
      sourceContext.putImageData(new ImageData(rgba, WIDTH, HEIGHT), 0, 0);
      drawScreen();
      if (host.firstPictureAt === null && notBlack(rgba)) host.firstPictureAt = performance.now();
    },

    showText(glyphs, colours) {
      const rows = [];
      for (let r = 0; r < TEXT_ROWS; ++r) rows.push(textRow(glyphs, colours, r * TEXT_COLUMNS));
      text.replaceChildren(...rows);
    },

    textColours(rgb) {
      for (let i = 0; i < 16; ++i) {
        text.style.setProperty("--c" + i, "rgb(" + rgb[i * 3] + "," + rgb[i * 3 + 1] + "," + rgb[i * 3 + 2] + ")");
      }
    },

    retrace(frames) {
      host.retraces = frames;
    },

    ended(code) {
      host.exitCode = code;
      host.running = false;
      host.module = null;
      host.wakeOnKey = null;
      keysCaption.hidden = true;
      againButton.hidden = false;
      againButton.focus({ preventScroll: true });
    },
  };
  window.viivaruutu = host;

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

  // The 320 x 200 picture scaled up by a whole factor, nearest neighbour; the browser scales the canvas to
  // its box with smoothing, so that pixels stay sharp and no row is thicker than another.
  function drawScreen() {
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(source, 0, 0, screen.width, screen.height);
  }

  // The largest 4:3 box that fits the page's width and the window's height less the caption, centred on
  // whole pixels (a picture at half a pixel would be blurred); in fullscreen the whole screen's.
  function layOut() {
    const full = document.fullscreenElement === stage;
    const captionHeight = full ? 0 : caption.offsetHeight;
    const availableWidth = full ? stage.clientWidth || window.innerWidth : window.innerWidth;
    const availableHeight = (full ? stage.clientHeight || window.innerHeight : window.innerHeight) - captionHeight;
    const width = Math.max(4, Math.min(availableWidth, Math.floor((availableHeight * 4) / 3)));
    const height = Math.round((width * 3) / 4);
    const x = Math.floor((availableWidth - width) / 2);
    const y = Math.max(0, Math.floor((availableHeight - height) / 2));
    // Outside fullscreen the stage is the picture's box; in fullscreen it is the screen and the box is inside it.
    const left = full ? x : 0;
    const top = full ? y : 0;
    if (full) {
      Object.assign(stage.style, { left: "", top: "", width: "", height: "" });
    } else {
      Object.assign(stage.style, { left: x + "px", top: y + "px", width: width + "px", height: height + "px" });
      caption.style.top = y + height + "px";
    }
    Object.assign(screen.style, { left: left + "px", top: top + "px", width: width + "px", height: height + "px" });

    const factor = Math.max(1, Math.floor((width * (window.devicePixelRatio || 1)) / WIDTH));
    if (screen.width !== WIDTH * factor) {
      screen.width = WIDTH * factor;
      screen.height = HEIGHT * factor;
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

  // The key as the game gets it, or null for keys that are the browser's or mean nothing to a PC.
  function translate(event) {
    if (event.isComposing) return null;
    const altGraph = event.getModifierState && event.getModifierState("AltGraph");
    // Ctrl, Alt and the system key make commands for the browser (AltGr is a key that types).
    if ((event.ctrlKey || event.altKey || event.metaKey) && !altGraph) return null;
    const special = SPECIAL_KEYS[event.key];
    if (special) return special;
    const chars = Array.from(event.key);
    if (chars.length !== 1) return null;
    const code = host.module._vv_cp437(chars[0].codePointAt(0));
    if (code < 0) return [];
    return [code, SCAN_CODES[event.code] || 0];
  }

  function onKeyDown(event) {
    if (event.key === "Enter" && event.altKey) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (!host.running) return;
    const key = translate(event);
    if (key === null) return;
    // The game has the key: no scrolling, no moving focus, no quick find; and the game has the focus.
    event.preventDefault();
    if (document.activeElement !== stage) stage.focus({ preventScroll: true });
    if (key.length === 0) return; // a character that code page 437 lacks
    host.module._vv_key(key[0], key[1]);
    host.typed.push(key);
    if (host.typed.length > 64) host.typed.shift();
    if (host.wakeOnKey) host.wakeOnKey();
  }

  // The module is compiled once; each start instantiates it afresh, with all its state as at power-on.
  let compiled = null;
  function compileModule() {
    if (!compiled) {
      compiled = fetch("viivaruutu.wasm")
        .then((response) => {
          if (!response.ok) throw new Error("viivaruutu.wasm: " + response.status);
          return response.arrayBuffer();
        })
        .then((bytes) => WebAssembly.compile(bytes));
    }
    return compiled;
  }

  function fail(what) {
    host.running = false;
    caption.textContent = "Viivaruutu 2 ei käynnistynyt: " + what;
  }

  function start() {
    againButton.hidden = true;
    keysCaption.hidden = false;
    host.exitCode = null;
    host.retraces = 0;
    host.starts += 1;
    const instance = {
      host,
      instantiateWasm(imports, receive) {
        compileModule()
          .then((module) => WebAssembly.instantiate(module, imports).then((i) => receive(i, module)))
          .catch((error) => fail(error.message || String(error)));
        return {};
      },
      onRuntimeInitialized() {
        host.module = instance;
        host.running = true;
      },
      onAbort: (what) => fail(String(what)),
      print: () => {},
      printErr: (message) => console.warn(message),
    };
    createViivaruutu(instance);
    stage.focus({ preventScroll: true });
  }

  window.addEventListener("keydown", onKeyDown, true);
  // The game takes the keyboard focus at a click anywhere but on a button, the black around the picture too
  // (a key reaches it through window in any case).
  document.addEventListener("mousedown", (event) => {
    if (event.target instanceof HTMLButtonElement) return;
    event.preventDefault();
    stage.focus({ preventScroll: true });
  });
  fullscreenButton.addEventListener("click", () => {
    toggleFullscreen();
    stage.focus({ preventScroll: true });
  });
  againButton.addEventListener("click", () => {
    if (!host.running) start();
  });
  document.addEventListener("fullscreenchange", layOut);
  window.addEventListener("resize", layOut);

  layOut();
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(layOut);
  start();
})();
