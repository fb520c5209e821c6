// What the page shows of a run: the monitor's canvas, the console's text (as
// the machine's terminal decoded it), the status and warning lines, the bell.

const SCREEN_WIDTH = 640;

const canvas = document.getElementById("screen");
const context = canvas.getContext("2d");
const screenBox = document.getElementById("screen-box");
const consoleText = document.getElementById("console");
const statusText = document.getElementById("status");
const warningText = document.getElementById("warning");

export function setStatus(text) {
  statusText.textContent = text;
}

export function setWarnings(text) {
  warningText.textContent = text;
}

export function addWarning(text) {
  warningText.textContent += `${text}\n`;
}

// The text the terminal showed: escape sequences and control codes already
// acted on by the machine.
export function consoleWrite(text) {
  consoleText.textContent += text;
  consoleText.scrollTop = consoleText.scrollHeight;
}

export function flashBell() {
  screenBox.classList.remove("bell");
  void screenBox.offsetWidth;  // restarts the flash
  screenBox.classList.add("bell");
}

export function showLines(message) {
  if (canvas.height !== message.height) {
    canvas.height = message.height;
    canvas.classList.toggle("blank", message.height === 0);
  }
  if (message.count > 0) {
    context.putImageData(new ImageData(message.rgba, SCREEN_WIDTH, message.count), 0,
                         message.first);
  }
}

// A new run's: no lines, no text, no bell; the warnings as given.
export function clearForRun(warnings) {
  consoleText.textContent = "";
  warningText.textContent = warnings;
  canvas.height = 0;
  canvas.classList.add("blank");
  screenBox.classList.remove("bell");
}

export function screen() {
  return canvas.height > 0 ? canvas.toDataURL("image/png") : null;
}

export function focusScreen() {
  canvas.focus();
}
