// The page's words in Finnish and in English, by name, and the language they are taken from: ?lang=fi|en,
// else the one last chosen on this browser, else Finnish. An element names its words with data-text (its
// content), data-label (its aria-label) or data-title (its title and aria-label); the buttons of the choice
// carry data-language, and the pad's answer keys data-answer (yes or no), whose letters follow the language.
"use strict";

(function () {
  const TEXTS = {
    fi: {
      keys: "Nuolet: liikuta \u00b7 Enter: merkki \u00b7 Esc: tasapeli / lopeta \u00b7 K / E: uusi peli? \u00b7 Alt+Enter: koko näyttö",
      anyKey: "Paina mitä tahansa näppäintä",
      opponent: "Vastustaja:",
      person: "ihminen",
      computer: "tietokone",
      level: "Taso:",
      easy: "helppo",
      normal: "normaali",
      hard: "vaikea",
      master: "mestari",
      thinking: "Tietokone miettii…",
      fullscreen: "Koko näyttö",
      savePicture: "Tallenna kuva",
      again: "Pelaa uudelleen",
      openRecording: "Avaa tallenne",
      replayLoading: "Haetaan ottelun tallennetta...",
      replayPlaying: "Tallenne toistuu: näppäimet odottavat sen loppua.",
      replayEnded: "Tallenne päättyi.",
      replayUnknown: "Ottelua {room} ei löytynyt tai se ei ole vielä päättynyt.",
      replayFetchFailed: "Tallenteen haku epäonnistui: {what}",
      replayBad: "Tallenne ei kelpaa: {what}",
      online: "Pelaa verkossa",
      onlineLink: "Linkki toiselle pelaajalle",
      copyLink: "Kopioi linkki",
      left: "vasemmalle",
      up: "ylös",
      down: "alas",
      right: "oikealle",
      languages: "Kieli",
      failed: "Viivaruutu 2 ei käynnistynyt: {what}",
      // Online.
      seat1: "Pelaaja 1 (risti)",
      seat2: "Pelaaja 2 (nolla)",
      waitingForOther: "{me}. Odotetaan toista pelaajaa.",
      otherAway: "{me}. Toinen pelaaja on poissa.",
      otherLeft: "{me}. Toinen pelaaja lähti.",
      seated: "{me}.",
      onlineEnded: "Verkkopeli päättyi: {reason}",
      gameEnded: "peli päättyi",
      matchEnded: "ottelu päättyi",
      badPicture: "virheellinen kuva: {what}",
      connectionLost: "yhteys katkesi",
      reconnecting: "Yhteys katkesi, yritetään uudelleen...",
      connected: "Yhdistetty.",
      connecting: "Yhdistetään...",
      badRoomReason: "virheellinen huoneen koodi",
      badRoom: "Virheellinen huoneen koodi.",
      // The server's reasons for a close, by their codes (docs/protocol.md), and one of a code not known here.
      reason_no_such_room: "huonetta ei ole, tai sen ottelu on jo päättynyt",
      reason_room_full: "huone on täynnä",
      reason_seat_kept: "paikka odottaa pelaajaansa, joka voi vielä palata",
      reason_bad_token: "tämän selaimen paikkaa ei ole tässä huoneessa",
      reason_seat_given_up: "tämän selaimen paikka luovutettiin",
      reason_joined_elsewhere: "paikka otettiin toisessa ikkunassa",
      reason_too_large: "viesti oli liian suuri",
      reason_bad_message: "palvelin ei ymmärtänyt viestiä",
      reason_bad_version: "palvelin ei tue tämän sivun versiota",
      reason_handshake_timeout: "yhteyden avaaminen kesti liian kauan",
      reason_not_reading: "sivu ei ehtinyt lukea palvelimen viestejä",
      reason_too_many_matches: "palvelimella on liian monta ottelua, yritä myöhemmin uudelleen",
      reason_too_many_new_matches: "tästä osoitteesta on aloitettu liian monta ottelua, yritä hetken kuluttua uudelleen",
      reason_busy: "palvelin on kiireinen, yritä myöhemmin uudelleen",
      reason_cannot_start: "palvelin ei voinut aloittaa ottelua",
      reason_shutting_down: "palvelin sammuu",
      reason_match_over: "ottelu päättyi",
      reason_match_idle: "kukaan ei painanut näppäintä pitkään aikaan",
      reason_match_failed: "ottelu keskeytyi palvelimella",
      reason_left: "poistuit ottelusta",
      reason_restarting: "palvelin käynnistyy uudelleen",
      reason_resuming: "ottelua jatketaan",
      reason_other_server: "ottelu on toisella palvelimella",
      reason_replay_mismatch: "tallennettu ottelu ei toistu tällä versiolla",
      reason_not_stored: "ottelua ei voi tallentaa",
      unknownReason: "palvelin sulki yhteyden",
      // The screen reader.
      markNames: "tyhjä|risti|nolla",
      markPlaced: "|ristin|nollan",
      directions: "|ylöspäin|oikealle|yläoikealle|ylävasemmalle",
      around: "ylhäällä|yläoikealla|oikealla|alaoikealla|alhaalla|alavasemmalla|vasemmalla|ylävasemmalla",
      scores: "Pisteet: pelaaja 1: {one}, pelaaja 2: {two}.",
      newGame: "Uusi peli. {scores} Aloittaa pelaaja {mover}.",
      placed: "Pelaaja {player} merkitsi {mark}: sarake {column}, rivi {row}.",
      fiveInARow: "Viisi suorassa, sarakkeesta {column} rivistä {row} {direction}. Pelaaja {player} voitti. Paina Enter.",
      turn: "Vuorossa pelaaja {mover}.",
      draw: "Tasapeli.",
      winner: "Voittaja on pelaaja {winner}.",
      question: "{result} {scores} Haluatko uuden pelin? K tai E.",
      cursor: "Kursori: sarake {column}, rivi {row}, {mark}.",
      neighbours: "Ympärillä: {marks}.",
      noNeighbours: "Ympärillä ei merkkejä.",
    },
    en: {
      keys: "Arrows: move \u00b7 Enter: mark \u00b7 Esc: draw / quit \u00b7 Y / N: play again? \u00b7 Alt+Enter: fullscreen",
      anyKey: "Press any key",
      opponent: "Opponent:",
      person: "person",
      computer: "computer",
      level: "Level:",
      easy: "easy",
      normal: "normal",
      hard: "hard",
      master: "master",
      thinking: "The computer is thinking…",
      fullscreen: "Fullscreen",
      savePicture: "Save the picture",
      again: "Play again",
      openRecording: "Open a recording",
      replayLoading: "Fetching the match's recording...",
      replayPlaying: "The recording plays: the keys wait for its end.",
      replayEnded: "The recording has ended.",
      replayUnknown: "The match {room} was not found, or it has not finished yet.",
      replayFetchFailed: "The recording could not be fetched: {what}",
      replayBad: "The recording cannot be played: {what}",
      online: "Play online",
      onlineLink: "Link for the other player",
      copyLink: "Copy the link",
      left: "left",
      up: "up",
      down: "down",
      right: "right",
      languages: "Language",
      failed: "Viivaruutu 2 did not start: {what}",
      seat1: "Player 1 (cross)",
      seat2: "Player 2 (nought)",
      waitingForOther: "{me}. Waiting for the other player.",
      otherAway: "{me}. The other player is away.",
      otherLeft: "{me}. The other player left.",
      seated: "{me}.",
      onlineEnded: "The online match ended: {reason}",
      gameEnded: "the game ended",
      matchEnded: "the match ended",
      badPicture: "a broken picture: {what}",
      connectionLost: "the connection was lost",
      reconnecting: "The connection was lost, trying again...",
      connected: "Connected.",
      connecting: "Connecting...",
      badRoomReason: "no such room code",
      badRoom: "No such room code.",
      reason_no_such_room: "there is no such room, or its match has ended",
      reason_room_full: "the room is full",
      reason_seat_kept: "the seat is kept for its player, who may still come back",
      reason_bad_token: "this browser has no seat in this room",
      reason_seat_given_up: "this browser's seat was given up",
      reason_joined_elsewhere: "the seat was taken in another window",
      reason_too_large: "a message was too large",
      reason_bad_message: "the server did not understand a message",
      reason_bad_version: "the server does not support this page's version",
      reason_handshake_timeout: "opening the connection took too long",
      reason_not_reading: "the page did not read the server's messages in time",
      reason_too_many_matches: "the server has too many matches, try again later",
      reason_too_many_new_matches: "too many matches were started from this address, try again in a while",
      reason_busy: "the server is busy, try again later",
      reason_cannot_start: "the server could not start the match",
      reason_shutting_down: "the server is shutting down",
      reason_match_over: "the match ended",
      reason_match_idle: "no one pressed a key for a long time",
      reason_match_failed: "the match broke off on the server",
      reason_left: "you left the match",
      reason_restarting: "the server is restarting",
      reason_resuming: "the match is being resumed",
      reason_other_server: "the match is on another server",
      reason_replay_mismatch: "the stored match does not replay on this version",
      reason_not_stored: "the match cannot be stored",
      unknownReason: "the server closed the connection",
      markNames: "empty|cross|nought",
      markPlaced: "|a cross|a nought",
      directions: "|upwards|to the right|up and to the right|up and to the left",
      around: "above|above right|right|below right|below|below left|left|above left",
      scores: "Score: player 1: {one}, player 2: {two}.",
      newGame: "New game. {scores} Player {mover} starts.",
      placed: "Player {player} placed {mark}: column {column}, row {row}.",
      fiveInARow: "Five in a row, from column {column} row {row} {direction}. Player {player} won. Press Enter.",
      turn: "Player {mover} to move.",
      draw: "Draw.",
      winner: "Won by player {winner}.",
      question: "{result} {scores} Play again? Y or N.",
      cursor: "Cursor: column {column}, row {row}, {mark}.",
      neighbours: "Around: {marks}.",
      noNeighbours: "No marks around.",
    },
  };
  // The question's answers, as the game takes them in each language.
  const ANSWERS = { fi: { yes: "K", no: "E" }, en: { yes: "Y", no: "N" } };
  const STORED = "viivaruutu-language";

  function stored() {
    try {
      return localStorage.getItem(STORED);
    } catch {
      return null;
    }
  }

  const asked = new URLSearchParams(location.search).get("lang");
  let language = asked in TEXTS ? asked : stored() in TEXTS ? stored() : "fi";
  const listeners = [];
  // The language of the game whose question the pad answers, when it is not the page's (an online match).
  let answers = null;

  // The words of that name in the language, each {name} in them filled from values.
  function text(name, values = {}) {
    return TEXTS[language][name].replace(/\{(\w+)\}/g, (_, key) => String(values[key]));
  }

  // A list of words kept as one text, split at "|".
  const list = (name) => TEXTS[language][name].split("|");

  function apply() {
    document.documentElement.lang = language;
    for (const e of document.querySelectorAll("[data-text]")) e.textContent = text(e.dataset.text);
    for (const e of document.querySelectorAll("[data-label]")) e.setAttribute("aria-label", text(e.dataset.label));
    for (const e of document.querySelectorAll("[data-title]")) {
      e.title = text(e.dataset.title);
      e.setAttribute("aria-label", e.title);
    }
    for (const e of document.querySelectorAll("[data-language]")) {
      e.setAttribute("aria-pressed", String(e.dataset.language === language));
    }
    for (const e of document.querySelectorAll("[data-answer]")) {
      const letter = ANSWERS[answers || language][e.dataset.answer];
      e.textContent = letter;
      e.dataset.char = letter;
      e.dataset.code = "Key" + letter;
    }
  }

  // Takes another language: the page's words at once, the game's from its next screen. The choice is
  // remembered, and a URL that names a language names this one.
  function choose(next) {
    if (!(next in TEXTS) || next === language) return;
    language = next;
    try {
      localStorage.setItem(STORED, next);
    } catch {
      // A browser that keeps nothing still shows the choice.
    }
    const params = new URLSearchParams(location.search);
    if (params.has("lang")) {
      params.set("lang", next);
      history.replaceState(null, "", "?" + params.toString());
    }
    apply();
    for (const listener of listeners) listener(language);
  }

  window.viivaruutuTexts = {
    text,
    list,
    // Whether there are words of that name.
    has: (name) => Object.hasOwn(TEXTS[language], name),
    get language() {
      return language;
    },
    choose,
    // The pad's answer keys for a game in that language (null: the page's own).
    answerIn(game) {
      answers = game;
      apply();
    },
    // Calls listener(language) at each change.
    onChange(listener) {
      listeners.push(listener);
    },
  };

  for (const e of document.querySelectorAll("[data-language]")) {
    e.addEventListener("click", () => choose(e.dataset.language));
  }
  apply();
})();
