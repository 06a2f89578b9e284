// Online matches in the page: "Pelaa verkossa" makes a match on the server the page came from and shows the
// link to send; opening the link (?room=...) joins it. The game then runs on the server: the page sends its
// keys, clicks and taps, shows the pictures and the text screen it is sent, and says the screen reader's words
// it is sent (docs/protocol.md). The page's own game stays asleep meanwhile; its module still turns key events
// into the PC's codes.
"use strict";

(function () {
  const host = window.viivaruutu;
  const VIDEO = 320 * 200;
  const SCREEN = VIDEO + 768;
  const VERSION = 1;
  const HELLO = 0x01, KEY = 0x02, CLICK = 0x04;
  const WELCOME = 0x81, PICTURE = 0x82, TEXT = 0x83, SEATS = 0x84, END = 0x85, SAY = 0x86;
  const DEFLATED = 1, WAITING = 2;
  const SEAT_EMPTY = 0, SEAT_AWAY = 2, SEAT_LEFT = 3;
  const REJOIN_MS = 5 * 60 * 1000;
  const OUTBOX = 64; // keys kept until the game has taken them; beyond, the oldest go
  // Keys typed while away go back at most this many a second (after as many at once): the server drops a
  // player's keys beyond its own limit a second.
  const BACKLOG_PER_SECOND = 25;

  // A close frame's reason in the page's words, by the code before its English words ("room_full: room is
  // full"); without a reason, the connection was lost.
  function reasonWords(reason) {
    if (!reason) return T("connectionLost");
    const code = reason.match(/^([a-z_]+): /);
    return code && window.viivaruutuTexts.has("reason_" + code[1]) ? T("reason_" + code[1]) : T("unknownReason");
  }

  const button = document.getElementById("online");
  const panel = document.getElementById("online-panel");
  const linkField = document.getElementById("online-link");
  const copyButton = document.getElementById("online-copy");
  const status = document.getElementById("online-status");
  const againButton = document.getElementById("again");
  const T = window.viivaruutuTexts.text;
  let matchServer = false; // the page came from the match server: it can make matches

  // What the tests see of the match, as at the start of each.
  const state = {};
  const fresh = () => ({
    room: null,
    seat: 0,
    link: null,
    pictures: 0,
    waiting: false, // the game waits for this player's key
    sent: 0, // keys sent, and the last of them the game has taken
    acknowledged: 0,
    seats: [SEAT_EMPTY, SEAT_EMPTY],
    ended: null, // the reason, once the match is over for this page
    closeReason: null, // the server's reason for the close, as it came
    text: null, // the text screen's lines, once it is shown
  });
  Object.assign(state, fresh());
  window.viivaruutuOnline = state;

  const screenCopy = new Uint8Array(SCREEN);
  const rgba = new Uint8ClampedArray(VIDEO * 4);
  let socket = null;
  let sequence = 0;
  // The numbered keys and clicks the game has not taken yet, oldest first, sent again on coming back.
  let outbox = [];
  let written = 0; // the last number written on this connection
  let backlogEnd = 0; // numbers up to here were typed before this connection's WELCOME
  let budget = 0;
  let paced = null;
  let shownMode = 0;
  let lostAt = 0;
  let pictures = Promise.resolve(); // changes are applied in the order they came

  function say(text) {
    status.textContent = text;
  }

  function tokenKey(room) {
    return "viivaruutu-seat-" + room;
  }

  function storedToken(room) {
    const hex = room ? localStorage.getItem(tokenKey(room)) : null;
    const token = new Uint8Array(16);
    if (hex && /^[0-9a-f]{32}$/.test(hex)) for (let i = 0; i < 16; ++i) token[i] = parseInt(hex.substr(i * 2, 2), 16);
    return token;
  }

  function saveToken(room, token) {
    try {
      localStorage.setItem(tokenKey(room), Array.from(token, (b) => b.toString(16).padStart(2, "0")).join(""));
    } catch (e) {
      // Without storage the seat can still be taken back by the link while the other player is here.
    }
  }

  async function inflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  function applySpans(spans) {
    let pos = 0;
    for (let at = 0; at < spans.length; ) {
      if (spans.length - at < 4) throw new Error("cut-off span");
      const skip = spans[at] | (spans[at + 1] << 8);
      const length = spans[at + 2] | (spans[at + 3] << 8);
      at += 4;
      if (spans.length - at < length || pos + skip + length > SCREEN) throw new Error("span past the end");
      pos += skip;
      screenCopy.set(spans.subarray(at, at + length), pos);
      pos += length;
      at += length;
    }
  }

  function showPicture() {
    if (shownMode !== 0x13) {
      shownMode = 0x13;
      host.setMode(0x13);
    }
    const expand = (v) => ((v << 2) | (v >> 4)) & 255;
    for (let i = 0; i < VIDEO; ++i) {
      const e = VIDEO + screenCopy[i] * 3;
      rgba[i * 4] = expand(screenCopy[e]);
      rgba[i * 4 + 1] = expand(screenCopy[e + 1]);
      rgba[i * 4 + 2] = expand(screenCopy[e + 2]);
      rgba[i * 4 + 3] = 255;
    }
    host.showPicture(rgba, screenCopy);
  }

  // The text screen the game ends on, written on the page's module's console as the window writes it on its
  // own: the page shows it in the VGA's font, as a local game's farewell.
  function showText(bytes) {
    const codes = host.codes;
    const lines = [""];
    let open = false;
    codes._vv_text_clear();
    for (let i = 1; i + 1 < bytes.length; i += 2) {
      if (bytes[i] === 255) {
        codes._vv_text_new_line();
        lines.push("");
        open = false;
        continue;
      }
      codes._vv_text_put(bytes[i], bytes[i + 1]);
      lines[lines.length - 1] += String.fromCodePoint(codes._vv_cp437_unicode(bytes[i + 1]));
      open = true;
    }
    if (open) codes._vv_text_new_line();
    codes._vv_text_show();
    shownMode = 3;
    state.text = lines;
  }

  // A line of text on a text screen of its own, for a match that ends without the game's farewell.
  function showLine(line) {
    const codes = host.codes;
    codes._vv_text_clear();
    for (const ch of line) {
      const code = codes._vv_cp437(ch.codePointAt(0));
      codes._vv_text_put(7, code < 0 ? 63 : code);
    }
    codes._vv_text_new_line();
    codes._vv_text_show();
    shownMode = 3;
  }

  function describeSeats() {
    const other = state.seats[state.seat === 1 ? 1 : 0];
    const me = T(state.seat === 1 ? "seat1" : "seat2");
    if (other === SEAT_EMPTY) return T("waitingForOther", { me });
    if (other === SEAT_AWAY) return T("otherAway", { me });
    if (other === SEAT_LEFT) return T("otherLeft", { me });
    return T("seated", { me });
  }

  function onMessage(data) {
    const bytes = new Uint8Array(data);
    switch (bytes[0]) {
      case WELCOME: {
        state.seat = bytes[2];
        state.room = String.fromCharCode(...bytes.subarray(3, 19));
        saveToken(state.room, bytes.subarray(19, 35));
        // After a reload the keys number on from the seat's last one, which the server would take for a key sent again.
        const lastKey = new DataView(bytes.buffer).getUint32(35, true);
        sequence = Math.max(sequence, lastKey);
        state.sent = sequence;
        taken(lastKey);
        written = lastKey;
        backlogEnd = sequence;
        budget = BACKLOG_PER_SECOND;
        flush();
        state.link = location.origin + location.pathname + "?room=" + state.room;
        linkField.value = state.link;
        panel.hidden = false;
        if (!location.search.includes(state.room)) history.replaceState(null, "", "?room=" + state.room);
        say(describeSeats());
        break;
      }
      case PICTURE: {
        const flags = bytes[1];
        taken(new DataView(bytes.buffer).getUint32(2, true));
        const changes = bytes.subarray(6);
        pictures = pictures
          .then(() => ((flags & DEFLATED) !== 0 ? inflate(changes) : changes))
          .then((spans) => {
            applySpans(spans);
            state.waiting = (flags & WAITING) !== 0;
            state.acknowledged = new DataView(bytes.buffer).getUint32(2, true);
            state.pictures += 1;
            showPicture();
          })
          .catch((error) => end(T("badPicture", { what: error.message })));
        break;
      }
      case TEXT:
        pictures = pictures.then(() => showText(bytes));
        break;
      case SEATS:
        state.seats = [bytes[1], bytes[2]];
        say(describeSeats());
        break;
      case END:
        state.ended = T(bytes[1] === 0 ? "gameEnded" : "matchEnded");
        break;
      case SAY:
        if (host.reader) host.reader.say(new TextDecoder().decode(bytes.subarray(1)));
        break;
    }
  }

  // The match is over for this page: the farewell stays (or the reason shows on the text screen), and the
  // page offers to play again, here or in a new online match.
  function finish(line) {
    say(line);
    pictures = pictures.then(() => {
      if (!state.text) showLine(line);
      host.matchOver();
      if (matchServer) button.hidden = false;
    });
  }

  function end(reason) {
    state.ended = state.ended || reason;
    if (socket) {
      socket.onclose = null;
      socket.close();
    }
    socket = null;
    finish(T("onlineEnded", { reason: state.ended }));
  }

  // A connection lost without a farewell is tried again with the seat's token while the seat is kept.
  function onClose(event) {
    socket = null;
    state.closeReason = event.reason;
    if (state.ended) {
      finish(T("onlineEnded", { reason: event.reason ? reasonWords(event.reason) : state.ended }));
      return;
    }
    if (event.code === 1008 || event.code === 1009 || event.code === 1003 || !state.room) {
      end(reasonWords(event.reason));
      return;
    }
    if (!lostAt) lostAt = Date.now();
    if (Date.now() - lostAt > REJOIN_MS) {
      end(T("connectionLost"));
      return;
    }
    say(T("reconnecting"));
    setTimeout(() => connect(state.room), 1000);
  }

  function connect(room) {
    clearTimeout(paced);
    paced = null;
    written = Infinity; // nothing is written before the seat is given back
    const scheme = location.protocol === "https:" ? "wss://" : "ws://";
    socket = new WebSocket(scheme + location.host + (room ? "/ws/" + room : "/ws"));
    socket.binaryType = "arraybuffer";
    socket.onopen = () => {
      lostAt = 0;
      const hello = new Uint8Array(18);
      hello[0] = HELLO;
      hello[1] = VERSION;
      hello.set(storedToken(room), 2);
      socket.send(hello);
      say(T("connected"));
    };
    socket.onmessage = (event) => onMessage(event.data);
    socket.onclose = onClose;
  }

  // The game has taken every key up to number: they need not be sent again.
  function taken(number) {
    outbox = outbox.filter((entry) => entry.number > number);
  }

  // Writes the outbox's entries this connection has not had, in order; those typed while away are paced once
  // the first burst is spent.
  function flush() {
    if (!socket || socket.readyState !== WebSocket.OPEN || paced) return;
    for (const entry of outbox) {
      if (entry.number <= written) continue;
      if (entry.number <= backlogEnd && budget < 1) {
        paced = setTimeout(() => {
          paced = null;
          budget = 1;
          flush();
        }, 1000 / BACKLOG_PER_SECOND);
        return;
      }
      if (entry.number <= backlogEnd) budget -= 1;
      socket.send(entry.message);
      written = entry.number;
    }
  }

  // A message of the keys' sequence: its type, the next number, then the body. It waits in the outbox until
  // the game has taken it, and goes out now if the seat is here, or on coming back.
  function sendInSequence(type, size, fill) {
    if (state.ended !== null) return;
    const message = new Uint8Array(size);
    const view = new DataView(message.buffer);
    sequence = (sequence + 1) >>> 0;
    message[0] = type;
    view.setUint32(1, sequence, true);
    fill(message, view);
    outbox.push({ number: sequence, message });
    if (outbox.length > OUTBOX) outbox.shift();
    state.sent = sequence;
    flush();
  }

  // The page's key handler gives the keys here while the match is on.
  function sendKey(key) {
    sendInSequence(KEY, 7, (message) => message.set(key, 5));
  }

  // A click on the picture at its pixel (x, y); a finger's tap is marked so, for the match's touch rule.
  function sendClick(x, y, tap) {
    sendInSequence(CLICK, tap ? 10 : 9, (message, view) => {
      view.setUint16(5, x, true);
      view.setUint16(7, y, true);
      if (tap) message[9] = 1;
    });
  }

  function goOnline(room) {
    if (host.online) return;
    host.online = { key: sendKey, click: sendClick };
    Object.assign(state, fresh());
    screenCopy.fill(0);
    sequence = 0;
    outbox = [];
    shownMode = 0;
    lostAt = 0;
    button.hidden = true;
    againButton.hidden = true;
    panel.hidden = true;
    // The local game's keys and choices mean nothing to the match; the link and who is there take their place.
    for (const element of document.querySelectorAll("#opponents, #help")) element.hidden = true;
    // The match's game is the server's, in Finnish: the pad answers its question with K and E.
    window.viivaruutuTexts.answerIn("fi");
    say(T("connecting"));
    connect(room);
  }

  // The page's module must be there first: it knows the PC's keys and code page 437.
  function whenModuleReady(then) {
    if (host.codes) then();
    else setTimeout(() => whenModuleReady(then), 20);
  }

  // The match server marks the files it serves (docs/protocol.md); elsewhere the button stays hidden. A file
  // of the page's own answers on any server, so that the question leaves nothing in the console.
  // The page shows once this has answered (web/page.js), with the button in its caption's layout.
  host.onlineAnswered = fetch("manifest.webmanifest", { cache: "no-store" })
    .then((response) => {
      matchServer = response.ok && response.headers.get("Viivaruutu-Online") === "1";
      if (matchServer && !host.online) {
        button.hidden = false;
        host.layOut();
      }
    })
    .catch(() => {});
  button.addEventListener("click", () => whenModuleReady(() => goOnline(null)));
  // Playing again here after a match: the page's own game, with its keys and choices, and no room in the URL.
  againButton.addEventListener("click", () => {
    if (state.ended === null && !host.online) return;
    for (const element of document.querySelectorAll("#opponents, #help")) element.hidden = false;
    window.viivaruutuTexts.answerIn(null);
    panel.hidden = true;
    say("");
    if (matchServer) button.hidden = false;
    const params = new URLSearchParams(location.search);
    params.delete("room");
    const query = params.toString();
    history.replaceState(null, "", location.pathname + (query ? "?" + query : ""));
  });
  copyButton.addEventListener("click", () => {
    linkField.select();
    if (navigator.clipboard) navigator.clipboard.writeText(linkField.value).catch(() => {});
  });
  const room = new URLSearchParams(location.search).get("room");
  if (room !== null) {
    if (/^[0-9a-f]{16}$/.test(room)) whenModuleReady(() => goOnline(room));
    else whenModuleReady(() => {
      host.online = { key: () => {}, click: () => {} };
      state.ended = T("badRoomReason");
      for (const element of document.querySelectorAll("#opponents, #help")) element.hidden = true;
      finish(T("badRoom"));
    });
  }
})();
