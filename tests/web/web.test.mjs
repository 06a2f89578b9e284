// The browser tests, one group after another in one process: the retrace clock is measured with nothing
// else running in the browser.
import "./page.mjs";
import "./keys.mjs";
import "./match.mjs";
import "./computer.mjs";
import "./edges.mjs";
import "./online.mjs";
import "./closes.mjs";
import "./touch.mjs";
import "./pictures.mjs";
import "./reader.mjs";
import "./english.mjs";
import "./replay.mjs";
import "./reconnect.mjs";
