// PLAX on an emulated Zenith Z-100, on a web page. The picture stays in the
// browser: it goes from the file chooser (or a drop) to a worker, nowhere else.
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
//   plax.key(text)     types keys ("\r" Enter, "\x1b" Escape); resolves as run.
//   plax.screen()      the monitor's frame as a PNG data URL (null: no lines)
//   plax.output()      everything PLAX wrote to its standard output
//   plax.exitCode()    PLAX's exit code, null while it runs
//   plax.waiting()     whether PLAX waits for a key, every key sent taken
//   plax.commandLine() the z100 command line of the run, as the desktop takes it
//   plax.runMilliseconds() how long the last run took in its worker, from
//                      PLAX's start to its end (waits for keys included)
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
  let command = "";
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
        if (waiting) setStatus("PLAX waits for a key.");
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
        break;
      case "failed":
        exitCode = null;
        waiting = false;
        setStatus(`The run failed: ${message.message}`);
        endWorker();
        settle(() => true);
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

  // The command line as typed on the Z-100, and the same run on the desktop.
  function showCommand(args, options) {
    plaxCommandText.textContent = ["PLAX", ...args].join(" ");
    const desktop = ["z100", ...optionWords(options), "--", ...args].map(shellWord).join(" ");
    commandText.textContent = desktop;
    return desktop;
  }

  // A word as a shell would need it written, for the command line shown.
  function shellWord(word) {
    return /^[A-Za-z0-9_\-./=:,+%@]+$/.test(word) ? word : `'${word.replace(/'/g, "'\\''")}'`;
  }

  async function run(bytes, args, options = {}) {
    const thisRun = ++runs;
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
    if (typeof args === "string") args = args.split(/\s+/).filter((word) => word !== "");
    args = (args || []).map(String);
    const picture = toBytes(bytes);
    const words = [...optionWords(options), "--", ...args];
    command = showCommand(args, options);
    output = "";
    exitCode = null;
    runMilliseconds = null;
    waiting = false;
    keysSent = 0;
    terminalState = "text";
    consoleText.textContent = "";
    warningText.textContent = "";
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
    const done = new Promise((resolve) => settlers.push({keys: 0, resolve}));
    worker.postMessage({type: "run", words, name, bytes: picture && picture.buffer, wasm},
                       picture ? [picture.buffer] : []);
    return done;
  }

  function key(text) {
    const codes = [];
    for (const character of String(text)) {
      const code = character.codePointAt(0);
      if (code < 256) codes.push(code);
    }
    if (!worker || codes.length === 0) return Promise.resolve({waiting, exitCode});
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
    key,
    screen,
    output: () => output,
    exitCode: () => exitCode,
    waiting: () => waiting,
    commandLine: () => command,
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
  };
  let chosen = null;  // {name, bytes}

  // PLAX's name for a file: without .gif, as on the Z-100.
  function plaxName(fileName) {
    return fileName.replace(/\.gif$/i, "") || "picture";
  }

  function chosenArgs() {
    const args = [chosen ? plaxName(chosen.name) : "PICTURE"];
    if (controls.dither.value) args.push(`/D${controls.dither.value}`);
    if (controls.mono.checked) args.push("/M");
    if (controls.onePlane.checked) args.push("/1");
    if (controls.noInterlace.checked) args.push("/I");
    if (controls.quick.checked) args.push("/Q");
    if (controls.report.checked) args.push("/?");
    return args;
  }

  function chosenOptions() {
    const options = {config: controls.config.value, monitor: controls.monitor.value,
                     heap: controls.heap.value};
    // An empty field is no pace; anything else is the program's to judge.
    if (controls.pace.value.trim() !== "") options.pace = controls.pace.value.trim();
    return options;
  }

  function showChosenCommand() {
    showCommand(chosenArgs(), chosenOptions());
  }

  function runChosen() {
    if (!chosen) {
      setStatus("Choose or drop a GIF first.");
      return;
    }
    run(chosen.bytes.slice(0), chosenArgs(), chosenOptions());
    canvas.focus();
  }

  async function choose(file) {
    chosen = {name: file.name, bytes: new Uint8Array(await file.arrayBuffer())};
    document.getElementById("picture-name").textContent = file.name;
    runChosen();
  }

  fileInput.addEventListener("change", () => {
    if (fileInput.files.length > 0) choose(fileInput.files[0]);
  });
  dropZone.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  dropZone.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
  dropZone.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    if (event.dataTransfer.files.length > 0) choose(event.dataTransfer.files[0]);
  });
  for (const control of Object.values(controls)) {
    control.addEventListener("change", showChosenCommand);
    control.addEventListener("input", showChosenCommand);
  }
  document.getElementById("run").addEventListener("click", runChosen);
  document.getElementById("save").addEventListener("click", () => {
    const url = screen();
    if (!url) {
      setStatus("The screen has no lines to save.");
      return;
    }
    const link = document.createElement("a");
    link.href = url;
    link.download = `${chosen ? plaxName(chosen.name) : "z100"}-screen.png`;
    link.click();
  });
  for (const button of document.querySelectorAll("[data-key]")) {
    button.addEventListener("click", () => {
      key(button.dataset.key === "Escape" ? "\x1b" : button.dataset.key === "Enter" ? "\r"
                                                                                  : button.dataset.key);
      canvas.focus();
    });
  }
  // Keys typed on the page are the Z-100's keyboard, as in the desktop
  // window: printable ASCII characters, Enter, Escape and Backspace; other
  // keys send nothing.
  document.addEventListener("keydown", (event) => {
    if (!worker || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) {
      return;
    }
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
    chosen = {name: gif, bytes: new Uint8Array(await response.arrayBuffer())};
    document.getElementById("picture-name").textContent = gif;
    const switches = (query.get("args") || "").split(/\s+/).filter((word) => word !== "");
    run(chosen.bytes.slice(0), [plaxName(gif), ...switches], chosenOptions());
  }

  showChosenCommand();
  runFromAddress();
})();
