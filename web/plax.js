// PLAX on an emulated Zenith Z-100, on a web page: the script interface and
// the runs behind it, each in a worker (worker.js). The pictures stay in the
// browser: they go from the file chooser (or a drop) to a worker, nowhere else.
// What a run shows is console.js's; the page's own controls are controls.js's.
//
// Script interface (window.plax), for scripts and tests driving the page:
//   plax.run(bytes, args, options)  runs PLAX on a new machine. bytes: the
//       picture's file (Uint8Array, ArrayBuffer or array of numbers; null for
//       none); args: PLAX's command line as typed on the Z-100, the picture's
//       name first, which names the bytes' file as the desktop's z100 takes
//       it (["pic", "/D8"] runs them as pic.gif with /D8; "pic.gif" names the
//       same file), or one string;
//       options: {keys, typeahead, config, monitor, heap, pace} as the z100
//       program's options take them ("3\\r", "0B", "mono", 655360, 3);
//       without keys the page's keyboard types; with pace the build-up takes
//       about that many seconds (0.1 to 3600), the screen shown as it goes.
//       Resolves with {waiting, exitCode} when PLAX waits for a key with none
//       left, or when the run has ended.
//   plax.runAll(pictures, switches, options)  shows several pictures in turn,
//       each one run of PLAX as run makes it, the next starting when one ends
//       (after the last the page stops). pictures: [{name, bytes}], name the
//       file's ("pic.gif"); switches: PLAX's, after each picture's name, the
//       same for all; options: run's, and slideshow (seconds, 0.1 to 3600:
//       a run ends that long after PLAX's latest wait for a key began, as if
//       Escape were typed; keys still work meanwhile) and loop (true: after
//       the last picture comes the first). With keys, each run takes them
//       from the start, and a wait once they are used up gets Escape at once.
//       Resolves as run does, for the first picture; rejects a bad slideshow.
//   plax.page(where)   "next", "previous", "first" or "last": ends the current
//       run as Escape ends it (a paced build-up no longer paced) and runs that
//       picture; with loop, next on the last is the first and previous on the
//       first the last. Without loop, previous on the first and next on the
//       last do nothing, as on the desktop. Resolves as run does, for the
//       picture then shown.
//   plax.current()     {index, count, name} of the picture shown (null: none)
//   plax.key(text)     types keys ("\r" Enter, "\x1b" Escape); resolves as run.
//   plax.screen()      the monitor's frame as a PNG data URL (null: no lines)
//   plax.output()      everything PLAX wrote to its standard output
//   plax.exitCode()    PLAX's exit code, null while it runs
//   plax.waiting()     whether PLAX waits for a key, every key sent taken
//   plax.commandLine() the z100 command line of the run, as the desktop takes it
//   plax.runMilliseconds() how long the last run took in its worker, from
//                      PLAX's start to its end (waits for keys included)
// The window gets a "plax-ended" event (detail: {index, count, name,
// exitCode}) as each run of runAll's pictures ends, before the next starts:
// plax.screen() and plax.output() are still that run's.
import {addWarning, clearForRun, consoleWrite, flashBell, screen, setStatus, showLines} from "./console.js";

const OPTION_NAMES = ["keys", "typeahead", "config", "monitor", "heap", "pace"];

const plaxCommandText = document.getElementById("plax-command");
const commandText = document.getElementById("command");
const pictureNameText = document.getElementById("picture-name");
const pagingButtons = document.querySelectorAll("[data-page]");
const TITLE = document.title;

// Compiled once, handed to the worker of every run.
const wasmModule = WebAssembly.compileStreaming(fetch("plax_web.wasm"));
wasmModule.catch(() => {});  // said when a run needs it

let worker = null;      // the current run's
let idleWorker = null;  // one whose run has ended, for the next run
let runs = 0;       // runs started, so a run that a later one replaced starts no worker
let output = "";
let exitCode = null;
let runMilliseconds = null;
let waiting = false;
let keysSent = 0;
let commandLine = "";
let pagingUrl = null;  // the current run's, revoked to ask for another picture
let posted = false;    // whether the current run's worker has it
let settlers = [];  // pending run and key promises: {keys, resolve}

function settle(done) {
  settlers = settlers.filter((settler) => {
    if (!done(settler)) return true;
    settler.resolve({waiting, exitCode});
    return false;
  });
}

function onMessage(event) {
  const message = event.data;
  switch (message.type) {
    case "screen":
      showLines(message);
      break;
    case "output":
      output += bytesToText(message.bytes);
      break;
    case "console":
      consoleWrite(bytesToText(message.bytes));
      break;
    case "warning":
      addWarning(message.text);
      break;
    case "bell":
      flashBell();
      break;
    case "waiting":
      // PLAX waits; for the page's keys too once it has taken all sent.
      waiting = message.keysTaken >= keysSent;
      if (show) show.waited = true;
      if (waiting && !(show && show.target !== null)) {
        setStatus(show && show.slideshow !== null
                    ? `PLAX waits for a key; the next picture comes in ${show.slideshow} s.`
                    : "PLAX waits for a key.");
      }
      settle((settler) => message.keysTaken >= settler.keys);
      break;
    case "ended":
      exitCode = message.code;
      runMilliseconds = message.milliseconds;
      waiting = false;
      setStatus(`PLAX ended with exit code ${message.code}.`);
      idleWorker = worker;  // its code warm for the next run
      worker = null;
      settle(() => true);
      if (show) showRunEnded(message.code);
      break;
    case "failed":
      exitCode = null;
      waiting = false;
      setStatus(`The run failed: ${message.message}`);
      endWorker();
      settle(() => true);
      endShow();
      break;
  }
}

// Whether a run's worker is there to take keys.
export function running() {
  return worker !== null;
}

// The show under way (null: none), for the controls to read.
export function currentShow() {
  return show;
}

function endWorker() {
  if (worker) worker.terminate();
  worker = null;
}

// Bytes as characters of the same codes (0 to 255).
function bytesToText(bytes) {
  let text = "";
  for (let at = 0; at < bytes.length; at += 8192) {
    text += String.fromCharCode(...bytes.subarray(at, at + 8192));
  }
  return text;
}

function toBytes(bytes) {
  if (bytes === null || bytes === undefined) return null;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes.slice(0));
  return Uint8Array.from(bytes);
}

function optionWords(options) {
  const words = [];
  for (const name of OPTION_NAMES) {
    if (options[name] !== undefined && options[name] !== null) {
      words.push(`--${name}=${options[name]}`);
    }
  }
  return words;
}

// The command line as typed on the Z-100, and the same run on the desktop:
// there, desktopArgs (every picture of a show) and the show's options.
export function showCommand(args, options, desktopArgs = args, showWords = []) {
  plaxCommandText.textContent = ["PLAX", ...args].join(" ");
  const desktop = ["z100", ...optionWords(options), ...showWords, "--", ...desktopArgs]
                    .map(shellWord).join(" ");
  commandText.textContent = desktop;
  return desktop;
}

// A word as a shell would need it written, for the command line shown.
function shellWord(word) {
  return /^[A-Za-z0-9_\-./=:,+%@]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`;
}

function words(args) {
  if (typeof args === "string") args = args.split(/\s+/).filter((word) => word !== "");
  return (args || []).map(String);
}

// PLAX's name for a file: without .gif, as on the Z-100.
export function plaxName(fileName) {
  return fileName.replace(/\.gif$/i, "") || "picture";
}

// One run of PLAX; `command` is the desktop's command line shown for it.
async function start(bytes, args, options, command, slideshow = null) {
  const thisRun = ++runs;
  posted = false;
  let wasm;
  try {
    wasm = await wasmModule;
  } catch (error) {
    setStatus(`The program cannot be loaded: ${error}`);
    return {waiting: false, exitCode: null};
  }
  if (thisRun !== runs) return {waiting: false, exitCode: null};  // a later run came first
  endWorker();
  settle(() => true);
  const picture = toBytes(bytes);
  const words = [...optionWords(options), "--", ...args];
  commandLine = command;
  output = "";
  exitCode = null;
  runMilliseconds = null;
  waiting = false;
  keysSent = 0;
  // A show's own note (files it could not show) heads every run's warnings.
  clearForRun(show && show.live && show.note ? show.note : "");
  setStatus("PLAX runs.");
  // The file is named as the first word names it, with ".gif" where that
  // has none; a first word that begins with a slash is a switch.
  const first = args.length > 0 && !args[0].startsWith("/") ? args[0] : null;
  const name = first === null ? null : /\.gif$/i.test(first) ? first : `${first}.gif`;
  const current = idleWorker || new Worker("worker.js");
  idleWorker = null;
  worker = current;
  // Only the current run's worker is heard: an ended one may still have
  // messages on their way.
  current.onmessage = (event) => {
    if (worker === current) onMessage(event);
  };
  current.onerror = (event) => {
    if (worker === current) onMessage({data: {type: "failed", message: event.message}});
  };
  // Revoked when another picture is asked for: the worker looks at it while
  // a paced build-up keeps it from hearing messages.
  if (pagingUrl !== null) URL.revokeObjectURL(pagingUrl);
  pagingUrl = URL.createObjectURL(new Blob([]));
  const done = new Promise((resolve) => settlers.push({keys: 0, resolve}));
  worker.postMessage({type: "run", words, name, bytes: picture && picture.buffer, wasm,
                      slideshow: slideshow === null ? null : Math.round(slideshow * 1000),
                      pagingUrl},
                     picture ? [picture.buffer] : []);
  posted = true;
  if (show && show.target !== null) endForPaging();  // asked for before the run began
  return done;
}

export function run(bytes, args, options = {}) {
  endShow();
  args = words(args);
  return start(bytes, args, options, showCommand(args, options));
}

// ---- Several pictures: a show ------------------------------------------

// {pictures: [{name, bytes}], switches, options, slideshow, loop, index,
//  target: the index asked for while the run ends (STOP: none), waited:
//  whether a run of this round waited for a key, paged: resolvers of
//  page()'s promises, live: whether the current picture's run goes on}
let show = null;
const STOP = -1;

export function slideshowSeconds(value) {
  if (value === undefined || value === null || value === "") return null;
  const seconds = Number(value);
  if (!(seconds >= 0.1 && seconds <= 3600)) {
    throw new RangeError(`slideshow: ${value} is not a number of seconds from 0.1 to 3600`);
  }
  return seconds;
}

export function showWords(slideshow, loop) {
  return [...(slideshow === null ? [] : [`--slideshow=${slideshow}`]), ...(loop ? ["--loop"] : [])];
}

export function runAll(pictures, switches, options = {}) {
  return beginShow(pictures, switches, options, 0);
}

export function beginShow(pictures, switches, options, from, note = "") {
  const {slideshow: slideshowValue, loop, ...runOptions} = options;
  let slideshow;
  try {
    slideshow = slideshowSeconds(slideshowValue);
  } catch (error) {
    return Promise.reject(error);
  }
  if (!pictures || pictures.length === 0) return Promise.reject(new RangeError("no pictures"));
  endShow();
  show = {
    pictures: Array.from(pictures, (picture) => ({name: String(picture.name), bytes: toBytes(picture.bytes)})),
    switches: words(switches), options: runOptions, slideshow, loop: Boolean(loop),
    index: 0, target: null, waited: false, paged: [], live: false, note,
  };
  return runPicture(from);
}

function runPicture(index) {
  show.index = index;
  show.target = null;
  show.live = true;
  if (index === 0) show.waited = false;
  const picture = show.pictures[index];
  const args = [plaxName(picture.name), ...show.switches];
  const desktopArgs = [...show.pictures.map((each) => plaxName(each.name)), ...show.switches];
  const command = showCommand(args, show.options, desktopArgs, showWords(show.slideshow, show.loop));
  const done = start(picture.bytes && picture.bytes.slice(0), args, show.options, command,
                     show.slideshow);
  showCurrent();
  settlePaged(done);
  return done;
}

function settlePaged(result) {
  for (const resolve of show.paged) resolve(result);
  show.paged = [];
}

function endShow() {
  if (show) settlePaged({waiting, exitCode});
  show = null;
  showCurrent();
}

function showRunEnded(code) {
  show.live = false;
  const {index, pictures} = show;
  window.dispatchEvent(new CustomEvent("plax-ended", {
    detail: {index, count: pictures.length, name: pictures[index].name, exitCode: code}}));
  if (show === null || show.live) return;  // a listener started something else
  let next = show.target;
  if (next === null) {
    next = index + 1;
    if (next === pictures.length) {
      // A round in which no picture waited for a key would only go round
      // again at once.
      next = show.loop && show.waited ? 0 : STOP;
    }
  }
  if (next === STOP) {
    show.target = null;
    if (pictures.length > 1) {
      setStatus(`PLAX ended with exit code ${code}; that was the last picture.`);
    }
    settlePaged({waiting, exitCode});
    showCurrent();
    return;
  }
  runPicture(next);
}

export function page(where) {
  if (!show) return Promise.resolve({waiting, exitCode});
  const count = show.pictures.length;
  const from = show.target !== null && show.target !== STOP ? show.target : show.index;
  let target;
  switch (where) {
    case "first": target = 0; break;
    case "last": target = count - 1; break;
    case "next":
      target = from + 1 < count ? from + 1 : show.loop ? 0 : null;
      break;
    case "previous":
      target = from > 0 ? from - 1 : show.loop ? count - 1 : null;
      break;
    default:
      return Promise.reject(new RangeError(`page: "${where}" is not first, previous, next or last`));
  }
  // Nothing to do: previous on the first, the picture already shown, or
  // the end once the show has ended.
  if (target === null || (!show.live && target === STOP) ||
      (show.live && show.target === null && target === show.index)) {
    return Promise.resolve({waiting, exitCode});
  }
  const done = new Promise((resolve) => show.paged.push(resolve));
  if (!show.live) {
    runPicture(target);
    return done;
  }
  const asked = show.target !== null;
  show.target = target;
  if (!asked && posted) endForPaging();
  return done;
}

// The run ends as Escape ends it, the worker answering PLAX's waits.
function endForPaging() {
  URL.revokeObjectURL(pagingUrl);
  worker.postMessage({type: "page"});
  setStatus("PLAX ends for another picture.");
}

export function current() {
  if (!show) return null;
  return {index: show.index, count: show.pictures.length, name: show.pictures[show.index].name};
}

// The picture's name, "(3 of 12)" beside it when there are several.
function showCurrent() {
  const now = current();
  const text = now === null ? null
             : now.count > 1 ? `${now.name} (${now.index + 1} of ${now.count})` : now.name;
  if (text !== null) pictureNameText.textContent = text;
  document.title = text === null ? TITLE : `${TITLE} — ${text}`;
  for (const button of pagingButtons) button.disabled = now === null || now.count < 2;
}

export function key(text) {
  const codes = [];
  for (const character of String(text)) {
    const code = character.codePointAt(0);
    if (code < 256) codes.push(code);
  }
  // Once another picture is asked for, the run's waits get Escape only.
  const ending = show !== null && show.target !== null;
  if (!worker || codes.length === 0 || ending) return Promise.resolve({waiting, exitCode});
  keysSent += codes.length;
  waiting = false;
  setStatus("PLAX runs.");
  const done = new Promise((resolve) => settlers.push({keys: keysSent, resolve}));
  worker.postMessage({type: "keys", codes});
  return done;
}

window.plax = {
  run,
  runAll,
  page,
  current,
  key,
  screen,
  output: () => output,
  exitCode: () => exitCode,
  waiting: () => waiting,
  commandLine: () => commandLine,
  runMilliseconds: () => runMilliseconds,
};
