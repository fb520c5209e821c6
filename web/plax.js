// PLAX on an emulated Zenith Z-100, on a web page. The pictures stay in the
// browser: they go from the file chooser (or a drop) to a worker, nowhere else.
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
"use strict";

(function () {
  const SCREEN_WIDTH = 640;
  const OPTION_NAMES = ["keys", "typeahead", "config", "monitor", "heap", "pace"];

  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d");
  const screenBox = document.getElementById("screen-box");
  const consoleText = document.getElementById("console");
  const plaxCommandText = document.getElementById("plax-command");
  const commandText = document.getElementById("command");
  const statusText = document.getElementById("status");
  const warningText = document.getElementById("warning");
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
  let terminalState = "text";

  function settle(done) {
    settlers = settlers.filter((settler) => {
      if (!done(settler)) return true;
      settler.resolve({waiting, exitCode});
      return false;
    });
  }

  function setStatus(text) {
    statusText.textContent = text;
  }

  // The console as the Z-100's terminal shows PLAX's output: text and line
  // ends; escape sequences act, they are not shown; the bell flashes the
  // screen (the worker tells when it rings).
  function consoleWrite(bytes) {
    let text = "";
    for (const byte of bytes) {
      switch (terminalState) {
        case "text":
          if (byte === 0x1b) terminalState = "escape";
          else if (byte === 0x0a || byte === 0x09 || byte >= 0x20) text += String.fromCharCode(byte);
          break;
        case "escape":
          terminalState = "xyi".includes(String.fromCharCode(byte)) ? "parameter"
                        : byte === 0x59 ? "row" : "text";
          break;
        case "row":
          terminalState = "parameter";
          break;
        default:
          terminalState = "text";
      }
    }
    consoleText.textContent += text;
    consoleText.scrollTop = consoleText.scrollHeight;
  }

  function flashBell() {
    screenBox.classList.remove("bell");
    void screenBox.offsetWidth;  // restarts the flash
    screenBox.classList.add("bell");
  }

  function showLines(message) {
    if (canvas.height !== message.height) {
      canvas.height = message.height;
      canvas.classList.toggle("blank", message.height === 0);
    }
    if (message.count > 0) {
      context.putImageData(new ImageData(message.rgba, SCREEN_WIDTH, message.count), 0,
                           message.first);
    }
  }

  function onMessage(event) {
    const message = event.data;
    switch (message.type) {
      case "screen":
        showLines(message);
        break;
      case "output":
        output += bytesToText(message.bytes);
        consoleWrite(message.bytes);
        break;
      case "warning":
        warningText.textContent += `${message.text}\n`;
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
  function showCommand(args, options, desktopArgs = args, showWords = []) {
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
  function plaxName(fileName) {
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
    terminalState = "text";
    consoleText.textContent = "";
    // A show's own note (files it could not show) heads every run's warnings.
    warningText.textContent = show && show.live && show.note ? show.note : "";
    canvas.height = 0;
    canvas.classList.add("blank");
    screenBox.classList.remove("bell");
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

  function run(bytes, args, options = {}) {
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

  function slideshowSeconds(value) {
    if (value === undefined || value === null || value === "") return null;
    const seconds = Number(value);
    if (!(seconds >= 0.1 && seconds <= 3600)) {
      throw new RangeError(`slideshow: ${value} is not a number of seconds from 0.1 to 3600`);
    }
    return seconds;
  }

  function showWords(slideshow, loop) {
    return [...(slideshow === null ? [] : [`--slideshow=${slideshow}`]), ...(loop ? ["--loop"] : [])];
  }

  function runAll(pictures, switches, options = {}) {
    return beginShow(pictures, switches, options, 0);
  }

  function beginShow(pictures, switches, options, from, note = "") {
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

  function page(where) {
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

  function current() {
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

  function key(text) {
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

  function screen() {
    return canvas.height > 0 ? canvas.toDataURL("image/png") : null;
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

  // ---- The page's controls ----------------------------------------------

  const fileInput = document.getElementById("file");
  const dropZone = document.body;
  const controls = {
    dither: document.getElementById("dither"),
    mono: document.getElementById("switch-m"),
    onePlane: document.getElementById("switch-1"),
    noInterlace: document.getElementById("switch-i"),
    quick: document.getElementById("switch-q"),
    report: document.getElementById("switch-report"),
    config: document.getElementById("config"),
    monitor: document.getElementById("monitor"),
    heap: document.getElementById("heap"),
    pace: document.getElementById("pace"),
    slideshow: document.getElementById("slideshow"),
    loop: document.getElementById("loop"),
  };
  let chosen = [];  // [{name, bytes}], in the order shown
  let chosenNote = "";  // what of the chosen files is not shown, and why

  function chosenSwitches() {
    const switches = [];
    if (controls.dither.value) switches.push(`/D${controls.dither.value}`);
    if (controls.mono.checked) switches.push("/M");
    if (controls.onePlane.checked) switches.push("/1");
    if (controls.noInterlace.checked) switches.push("/I");
    if (controls.quick.checked) switches.push("/Q");
    if (controls.report.checked) switches.push("/?");
    return switches;
  }

  function chosenOptions() {
    const options = {config: controls.config.value, monitor: controls.monitor.value,
                     heap: controls.heap.value};
    // An empty field is no pace; anything else is the program's to judge.
    if (controls.pace.value.trim() !== "") options.pace = controls.pace.value.trim();
    return options;
  }

  // The show's options; a bad slideshow is none (and is said when a run starts).
  function chosenShow() {
    let slideshow = null;
    try {
      slideshow = slideshowSeconds(controls.slideshow.value.trim());
    } catch (error) {
      // said by runChosen
    }
    return {slideshow, loop: controls.loop.checked};
  }

  function showChosenCommand() {
    const names = chosen.length > 0 ? chosen.map((picture) => plaxName(picture.name)) : ["PICTURE"];
    const switches = chosenSwitches();
    const {slideshow, loop} = chosenShow();
    showCommand([names[0], ...switches], chosenOptions(), [...names, ...switches],
                showWords(slideshow, loop));
  }

  // Run redoes the picture in view with the switches as they are, when the
  // show is of the chosen files; newly chosen files start from the first.
  function runChosen(fromShown = true) {
    if (chosen.length === 0) {
      setStatus("Choose or drop a GIF first.");
      return;
    }
    const from = fromShown && show && show.pictures.length === chosen.length &&
                 show.pictures.every((picture, i) => picture.name === chosen[i].name) ? show.index : 0;
    const options = {...chosenOptions(), slideshow: controls.slideshow.value.trim(),
                     loop: controls.loop.checked};
    beginShow(chosen, chosenSwitches(), options, from, chosenNote)
      .catch((error) => setStatus(`The ${error.message}.`));
    canvas.focus();
  }

  // Names in natural order (pic2 before pic10): the order a chooser or a
  // drop hands them over says nothing.
  const naturalOrder = new Intl.Collator(undefined, {numeric: true, sensitivity: "base"});

  // The kind of picture other than a GIF that the first bytes say, as the
  // desktop tells them; null for a GIF or for bytes of no known kind, which
  // PLAX is given as they are.
  function otherKind(bytes) {
    const text = (start, end) => String.fromCharCode(...bytes.subarray(start, end));
    if (text(0, 8) === "\x89PNG\r\n\x1a\n") return "a PNG picture";
    if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return "a JPEG picture";
    if (text(0, 4) === "RIFF" && text(8, 12) === "WEBP") return "a WebP picture";
    if (text(0, 4) === "II*\0" || text(0, 4) === "MM\0*") return "a TIFF picture";
    if (text(4, 8) === "ftyp") return /avi[fs]/.test(text(8, 12)) ? "an AVIF picture" : "an HEIC picture";
    return null;
  }

  async function choose(files) {
    const read = [];
    const unreadable = [];
    const others = [];
    for (const file of files) {
      try {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const kind = otherKind(bytes);
        if (kind) {
          others.push(`${file.name} is ${kind}`);
        } else {
          read.push({name: file.name, bytes});
        }
      } catch (error) {
        unreadable.push(file.name);  // a folder, or a file gone meanwhile
      }
    }
    // The desktop turns other kinds into GIFs; the page shows GIFs only.
    const notShown = others.length > 0
      ? `${others.join(", ")}: only GIFs are shown on this page (plax and z100 on the desktop show the others).`
      : "";
    if (read.length === 0) {
      setStatus(notShown || `Cannot read ${unreadable.join(", ")}: choose or drop GIF files.`);
      warningText.textContent = notShown ? notShown + "\n" : "";
      return;
    }
    read.sort((a, b) => naturalOrder.compare(a.name, b.name));
    chosen = read;
    const warnings = [];
    if (unreadable.length > 0) warnings.push(`Not read: ${unreadable.join(", ")}`);
    if (notShown) warnings.push(notShown);
    chosenNote = warnings.length > 0 ? warnings.join("\n") + "\n" : "";
    runChosen(false);
  }

  fileInput.addEventListener("change", () => {
    if (fileInput.files.length > 0) choose(Array.from(fileInput.files));
  });
  dropZone.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  dropZone.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
  dropZone.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    if (event.dataTransfer.files.length > 0) choose(Array.from(event.dataTransfer.files));
  });
  for (const control of Object.values(controls)) {
    control.addEventListener("change", showChosenCommand);
    control.addEventListener("input", showChosenCommand);
  }
  document.getElementById("run").addEventListener("click", () => runChosen());
  for (const button of pagingButtons) {
    button.addEventListener("click", () => {
      page(button.dataset.page);
      canvas.focus();
    });
  }
  document.getElementById("save").addEventListener("click", () => {
    const url = screen();
    if (!url) {
      setStatus("The screen has no lines to save.");
      return;
    }
    const link = document.createElement("a");
    link.href = url;
    link.download = `${show ? plaxName(current().name) : "z100"}-screen.png`;
    link.click();
  });
  for (const button of document.querySelectorAll("[data-key]")) {
    button.addEventListener("click", () => {
      key(button.dataset.key === "Escape" ? "\x1b" : button.dataset.key === "Enter" ? "\r"
                                                                                  : button.dataset.key);
      canvas.focus();
    });
  }
  // Keys the Z-100's keyboard does not have page through the pictures; they
  // never reach PLAX.
  const PAGING_KEYS = {PageDown: "next", ArrowRight: "next", PageUp: "previous",
                       ArrowLeft: "previous", Home: "first", End: "last"};
  // Keys typed on the page are the Z-100's keyboard, as in the desktop
  // window: printable ASCII characters, Enter, Escape and Backspace; other
  // keys send nothing.
  document.addEventListener("keydown", (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) {
      return;
    }
    const where = PAGING_KEYS[event.key];
    if (where !== undefined) {
      if (show) {
        event.preventDefault();
        page(where);
      }
      return;
    }
    if (!worker) return;
    let text = null;
    if (event.key === "Enter") text = "\r";
    else if (event.key === "Escape") text = "\x1b";
    else if (event.key === "Backspace") text = "\b";
    else if (/^[\x20-\x7e]$/.test(event.key)) text = event.key;  // ASCII, as the Z-100 has
    if (text === null) return;
    event.preventDefault();
    key(text);
  });

  // A link may name a picture beside the page and PLAX's switches:
  // index.html?gif=pic.gif&args=/D8%20/M
  async function runFromAddress() {
    const query = new URLSearchParams(location.search);
    const gif = query.get("gif");
    if (gif === null) return;
    if (!/^[^/\\:?#]+$/.test(gif) || gif.includes("..")) {
      setStatus(`The address names "${gif}": only a plain file name beside the page can be shown.`);
      return;
    }
    const response = await fetch(encodeURIComponent(gif));
    if (!response.ok) {
      setStatus(`Cannot load ${gif}: ${response.status} ${response.statusText}`);
      return;
    }
    chosen = [{name: gif, bytes: new Uint8Array(await response.arrayBuffer())}];
    const switches = (query.get("args") || "").split(/\s+/).filter((word) => word !== "");
    runAll(chosen, switches, chosenOptions());
  }

  showChosenCommand();
  runFromAddress();
})();
