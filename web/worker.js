// One PLAX run on the emulated Z-100, in a worker of its own: the page starts
// a new worker for every run, so each starts from the program-start state.
//
// From the page:  {type: "run", words, name, bytes, wasm}  then  {type: "keys", codes}
// To the page:    {type: "screen", height, first, count, rgba}
//                 {type: "output", bytes}   {type: "bell"}   {type: "warning", text}
//                 {type: "waiting", keysTaken}   PLAX waits, no key is left
//                 {type: "ended", code, milliseconds}   {type: "failed", message}
"use strict";

const keys = [];       // typed on the page, not yet taken by PLAX
let keysTaken = 0;     // all keys PLAX has taken from the page so far
let keyArrived = null; // resolves the wait for a key, while PLAX waits

self.plaxWorker = {
  showLines(height, first, count, rgbaBytes) {
    const rgba = new Uint8ClampedArray(rgbaBytes.buffer);
    postMessage({type: "screen", height, first, count, rgba}, [rgba.buffer]);
  },
  showOutput(bytes) {
    postMessage({type: "output", bytes}, [bytes.buffer]);
  },
  ringBell() {
    postMessage({type: "bell"});
  },
  typedKey() {
    if (keys.length === 0) return -1;
    keysTaken++;
    return keys.shift();
  },
  waitKey() {
    if (keys.length > 0) return Promise.resolve(this.typedKey());
    postMessage({type: "waiting", keysTaken});
    return new Promise((resolve) => {
      keyArrived = () => resolve(this.typedKey());
    });
  },
};

// The words as the program takes them: each UTF-8 encoded and ended by a zero.
function encodeWords(words) {
  const encoder = new TextEncoder();
  const parts = words.map((word) => encoder.encode(word));
  const all = new Uint8Array(parts.reduce((sum, part) => sum + part.length + 1, 0));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length + 1;
  }
  return all;
}

async function run(message) {
  // The page compiles the program once and hands it to every run.
  const wasm = message.wasm || await WebAssembly.compileStreaming(fetch("plax_web.wasm"));
  self.Module = {
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm));
      return {};
    },
    print: () => {},
    // The launcher's own lines on stderr (warnings) are the page's too.
    printErr: (text) => postMessage({type: "warning", text}),
  };
  const ready = new Promise((resolve) => { self.Module.onRuntimeInitialized = resolve; });
  importScripts("plax_web.js");
  await ready;
  const FS = self.Module.FS;
  // The picture lies where its name says, from the current folder.
  if (message.bytes && message.name !== null) {
    try {
      const slash = message.name.lastIndexOf("/");
      if (slash > 0) FS.mkdirTree(message.name.slice(0, slash));
      FS.writeFile(message.name, new Uint8Array(message.bytes));
    } catch (error) {
      // A name the file system refuses: PLAX says "bad file" itself.
    }
  }
  const words = encodeWords(message.words);
  const at = self.Module._malloc(Math.max(words.length, 1));
  self.Module.HEAPU8.set(words, at);
  const start = performance.now();
  const code = await self.Module.ccall("plax_web_run", "number", ["number", "number"],
                                       [at, words.length], {async: true});
  const milliseconds = performance.now() - start;
  self.Module._free(at);
  postMessage({type: "ended", code, milliseconds});
}

self.onmessage = (event) => {
  const message = event.data;
  if (message.type === "run") {
    run(message).catch((error) => postMessage({type: "failed", message: String(error)}));
  } else if (message.type === "keys") {
    keys.push(...message.codes);
    if (keyArrived && keys.length > 0) {
      const arrived = keyArrived;
      keyArrived = null;
      arrived();
    }
  }
};
