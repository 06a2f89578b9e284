// Replays in the page: a finished match's link (?replay=ROOM) fetches its key script from the server the
// page came from, and "Avaa tallenne" (or a file dropped on the page) plays a recording the window wrote. The
// page's own game then starts with the script handed over, and the game's own code types its keys at the
// points where they were taken, frame for frame; the person's keys wait until the script has run out.
"use strict";

(function () {
  const host = window.viivaruutu;
  const T = window.viivaruutuTexts.text;
  const openButton = document.getElementById("open-recording");
  const fileInput = document.getElementById("recording-file");
  const status = document.getElementById("replay-status");
  const againButton = document.getElementById("again");
  const stage = document.getElementById("stage");
  const encoder = new TextEncoder();

  // What the tests see: the script's source while one plays, and the last message shown.
  const state = { playing: null, message: "" };
  window.viivaruutuReplay = state;

  let pending = null; // the script the next start plays

  function say(message) {
    state.message = message;
    status.textContent = message;
  }

  // Writes the script into the module and reads it (and starts it when play); "" or the parser's line.
  function handOver(module, script, play) {
    const bytes = encoder.encode(script);
    module.HEAPU8.set(bytes, module._vv_replay_buffer(bytes.length));
    return module.UTF8ToString(module._vv_replay(play ? 1 : 0));
  }

  host.beforeRun = (module) => {
    if (pending === null) return;
    const { script, source } = pending;
    pending = null;
    const error = handOver(module, script, true);
    if (error) say(T("replayBad", { what: error }));
    else {
      state.playing = source;
      say(T("replayPlaying"));
    }
  };

  // The end of the script ends the program there, its last picture kept; "Pelaa uudelleen" plays a normal game.
  const ended = host.ended;
  host.ended = (code) => {
    ended(code);
    if (state.playing !== null) say(T("replayEnded"));
    state.playing = null;
  };

  function play(script, source) {
    pending = { script, source };
    host.stop();
    // A wait that was under way when the old game was stopped ends within a retrace or two; the old game then
    // sleeps for good, and only then does the new one start drawing.
    setTimeout(() => host.start(), 100);
  }

  // A file is checked by the running game's module first, so that a bad one leaves the game as it was.
  function playFile(file) {
    file.text().then(
      (script) => {
        const error = host.codes ? handOver(host.codes, script, false) : "";
        if (error) {
          say(T("replayBad", { what: error }));
          return;
        }
        againButton.hidden = true;
        play(script, file.name);
      },
      (error) => say(T("replayBad", { what: error.message || String(error) })),
    );
  }

  openButton.addEventListener("click", () => fileInput.click());
  fileInput.addEventListener("change", () => {
    if (fileInput.files.length > 0) playFile(fileInput.files[0]);
    fileInput.value = "";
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

  // Playing again after a replay is a normal game, and the link says so.
  againButton.addEventListener("click", () => {
    say("");
    const params = new URLSearchParams(location.search);
    if (!params.has("replay")) return;
    params.delete("replay");
    const query = params.toString();
    history.replaceState(null, "", location.pathname + (query ? "?" + query : ""));
  });

  // A replay link holds the first start until its script has come; without one the page says why and offers
  // a normal game instead.
  const room = new URLSearchParams(location.search).get("replay");
  if (room !== null) {
    say(T("replayLoading"));
    const refuse = (message) => {
      say(message);
      againButton.hidden = false;
      againButton.focus({ preventScroll: true });
      return false;
    };
    host.firstRun = !/^[0-9a-f]{16}$/.test(room)
      ? Promise.resolve(refuse(T("replayUnknown", { room: room.slice(0, 32) })))
      : fetch("replay/" + room, { cache: "no-store" })
          .then((response) => {
            if (response.status === 404) return refuse(T("replayUnknown", { room }));
            if (!response.ok) return refuse(T("replayFetchFailed", { what: String(response.status) }));
            return response.text().then((script) => {
              pending = { script, source: room };
              return true;
            });
          })
          .catch((error) => refuse(T("replayFetchFailed", { what: error.message || String(error) })));
  }
})();
