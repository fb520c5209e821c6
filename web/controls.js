// The page's own controls: the file chooser and drops, PLAX's switches and
// the machine's settings, Run, paging, the Z-100's keys and the keyboard, and
// a picture named in the address. They drive the runs through the script
// interface (plax.js), as a script would.
import {focusScreen, screen, setStatus, setWarnings} from "./console.js";
import {beginShow, current, currentShow, key, page, plaxName, runAll, running, showCommand,
        showWords, slideshowSeconds} from "./plax.js";

const pagingButtons = document.querySelectorAll("[data-page]");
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
  const show = currentShow();
  const from = fromShown && show && show.pictures.length === chosen.length &&
               show.pictures.every((picture, i) => picture.name === chosen[i].name) ? show.index : 0;
  const options = {...chosenOptions(), slideshow: controls.slideshow.value.trim(),
                   loop: controls.loop.checked};
  beginShow(chosen, chosenSwitches(), options, from, chosenNote)
    .catch((error) => setStatus(`The ${error.message}.`));
  focusScreen();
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
    setWarnings(notShown ? notShown + "\n" : "");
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
    focusScreen();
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
  link.download = `${currentShow() ? plaxName(current().name) : "z100"}-screen.png`;
  link.click();
});
for (const button of document.querySelectorAll("[data-key]")) {
  button.addEventListener("click", () => {
    key(button.dataset.key === "Escape" ? "\x1b" : button.dataset.key === "Enter" ? "\r"
                                                                                : button.dataset.key);
    focusScreen();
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
    if (currentShow()) {
      event.preventDefault();
      page(where);
    }
    return;
  }
  if (!running()) return;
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
