// Replays in the page, fetched only when one is asked for: a finished match's link (?replay=ROOM) fetches its
// key script from the server the page came from, and "Avaa tallenne" (or a file dropped on the page) plays a
// recording the window wrote. The replays' module (the game with the recordings' player) then starts with the
// script handed over, and the game's own code types its keys at the points where they were taken, frame for
// frame; the person's keys wait until the script has run out.
"use strict";

(function () {
  const host = window.viivaruutu;
  const texts = window.viivaruutuTexts;
  const caption = document.getElementById("caption");
  const help = document.getElementById("help");
  const againButton = document.getElementById("again");
  const encoder = new TextEncoder();

  // What the tests see: the script's source while one plays, and the last message shown.
  const state = { playing: null, message: "" };
  window.viivaruutuReplay = state;

  // The message stands in the key help's place, which a replay has no use for; it follows the language.
  const status = document.createElement("span");
  status.id = "replay-status";
  status.setAttribute("aria-live", "polite");
  help.after(status);
  let said = null; // the words shown, as [name, values]
  function show() {
    state.message = said ? texts.text(...said) : "";
    status.textContent = state.message;
    status.hidden = !said;
    caption.classList.toggle("replay", said !== null);
    host.layOut();
  }
  function say(name, values) {
    said = name ? [name, values] : null;
    show();
  }
  // A file refused while a game goes on: the key help comes back at the person's next key or click.
  function refuseFile(error) {
    say("replayBad", { what: error });
    if (!host.running) return;
    const words = said;
    const back = () => {
      window.removeEventListener("keydown", back, true);
      window.removeEventListener("pointerdown", back, true);
      if (said === words) say(null);
    };
    window.addEventListener("keydown", back, true);
    window.addEventListener("pointerdown", back, true);
  }
  texts.onChange(() => said && show());

  // The replays' module: its script (the factory) and its WebAssembly, fetched and compiled once.
  let ready = null;
  function loadModule() {
    if (!ready) {
      ready = Promise.all([host.loadScript("viivaruutu-replay.js"), host.compileModule(BUILD.wasm)]);
      ready.catch(() => (ready = null));
    }
    return ready;
  }

  // Writes the script into a module and reads it (and starts it when play); "" or the parser's line.
  function handOver(module, script, play) {
    const bytes = encoder.encode(script);
    module.HEAPU8.set(bytes, module._vv_replay_buffer(bytes.length));
    return module.UTF8ToString(module._vv_replay(play ? 1 : 0));
  }

  let pending = null; // the script the next start plays, and where it came from
  const BUILD = {
    wasm: "viivaruutu-replay.wasm",
    create: (instance) => window.createViivaruutuReplay(instance),
    beforeRun(module) {
      const { script, source } = pending;
      pending = null;
      const error = handOver(module, script, true);
      if (error) return say("replayBad", { what: error });
      state.playing = source;
      say("replayPlaying");
    },
  };

  // A file is checked first by a module of its own that runs no game, so that a bad one leaves the game as
  // it was.
  function check(script) {
    return new Promise((checked) => {
      const module = {
        noInitialRun: true,
        host,
        instantiateWasm: host.instantiateFrom(BUILD.wasm),
        onRuntimeInitialized: () => checked(handOver(module, script, false)),
        print: () => {},
        printErr: (message) => console.warn(message),
      };
      BUILD.create(module);
    });
  }

  // Stops the game that runs and starts the replay. The old game's wait never ends, so it draws no more.
  function play(script, source) {
    pending = { script, source };
    host.stop();
    host.start(BUILD);
  }

  // The end of the script ends the program there, its last picture kept; "Pelaa uudelleen" plays a normal game.
  const ended = host.ended;
  host.ended = (code) => {
    ended(code);
    if (state.playing !== null) say("replayEnded");
    state.playing = null;
  };

  // Playing again after a replay is a normal game, and the link says so.
  againButton.addEventListener("click", () => {
    say(null);
    const params = new URLSearchParams(location.search);
    if (!params.has("replay")) return;
    params.delete("replay");
    const query = params.toString();
    history.replaceState(null, "", location.pathname + (query ? "?" + query : ""));
  });

  const fetchFailed = (error) => say("replayFetchFailed", { what: error.message || String(error) });

  window.viivaruutuReplays = {
    // A recording file the person opened or dropped.
    playFile(file) {
      Promise.all([file.text(), loadModule()])
        .then(([script]) =>
          check(script).then((error) => {
            if (error) return refuseFile(error);
            againButton.hidden = true;
            play(script, file.name);
          }),
        )
        .catch(fetchFailed);
    },

    // The replay link the page was opened with; without a finished match there the page says why and offers
    // a normal game instead.
    playLink() {
      const room = new URLSearchParams(location.search).get("replay");
      const refuse = (name, values) => {
        say(name, values);
        againButton.hidden = false;
        againButton.focus({ preventScroll: true });
      };
      if (!/^[0-9a-f]{16}$/.test(room)) return refuse("replayUnknown", { room: room.slice(0, 32) });
      say("replayLoading");
      Promise.all([fetch("replay/" + room, { cache: "no-store" }), loadModule()])
        .then(([response]) => {
          if (response.status === 404) return refuse("replayUnknown", { room });
          if (!response.ok) return refuse("replayFetchFailed", { what: String(response.status) });
          return response.text().then((script) => play(script, room));
        })
        .catch((error) => refuse("replayFetchFailed", { what: error.message || String(error) }));
    },
  };
})();
