// PLAX runs on the emulated Z-100, one at a time, in a worker. Every run
// starts from the program-start state (PLAX restores it, and the machine is
// new); the page reuses a worker whose run has ended, so the program's code is
// warm, and ends one that still runs or waits.
//
// From the page:  {type: "run", words, name, bytes, wasm, slideshow, pagingUrl}
//                 then  {type: "keys", codes}  and  {type: "page"}
// To the page:    {type: "screen", height, first, count, rgba}
//                 {type: "output", bytes}   {type: "console", bytes}
//                 {type: "bell"}   {type: "warning", text}
//                 {type: "waiting", keysTaken}   PLAX waits, no key is left
//                 {type: "ended", code, milliseconds}   {type: "failed", message}
//
// "page": the user wants another picture. PLAX's wait for a key in progress
// and every later one get Escape, so the run ends as Escape ends it. A paced
// build-up keeps this worker busy, so the message waits until PLAX does; the
// page therefore also revokes pagingUrl (a blob: address), which this worker
// can look at without giving control back, and the build-up stops being paced.
// slideshow: milliseconds after which a wait for a key with no key typed gets
// Escape (null: it waits).
"use strict";

// In a scope of its own: the program's script (importScripts) defines globals
// of its own, such as run.
(function () {
  const KEY_ESCAPE = 0x1b;
  const keys = [];       // typed on the page, not yet taken by PLAX
  let keysTaken = 0;     // all keys PLAX has taken from the page so far
  let keyArrived = null; // ends the wait for a key with one, while PLAX waits
  let paging = false;    // the run's waits get Escape
  let pagingUrl = null;  // revoked when the page asks for another picture
  let slideshow = null;  // milliseconds a wait lasts, or null

  // Whether the blob at `url` can still be read: a synchronous look that
  // does not give the worker back to the browser.
  function readable(url) {
    try {
      const request = new XMLHttpRequest();
      request.open("GET", url, false);
      request.send();
      return true;
    } catch (error) {
      return false;
    }
  }

  // Whether this browser lets a worker read blob: addresses at all; if not,
  // only the "page" message counts.
  let canReadBlobs = null;
  function blobsReadable() {
    if (canReadBlobs === null) {
      const url = URL.createObjectURL(new Blob([]));
      canReadBlobs = readable(url);
      URL.revokeObjectURL(url);
    }
    return canReadBlobs;
  }

  function pagingAsked() {
    if (!paging && pagingUrl !== null && !readable(pagingUrl)) paging = true;
    return paging;
  }

  function endWait(key) {
    if (!keyArrived) return;
    const arrived = keyArrived;
    keyArrived = null;
    arrived(key);
  }

  self.plaxWorker = {
    showLines(height, first, count, rgbaBytes) {
      const rgba = new Uint8ClampedArray(rgbaBytes.buffer);
      postMessage({type: "screen", height, first, count, rgba}, [rgba.buffer]);
    },
    showOutput(bytes) {
      postMessage({type: "output", bytes}, [bytes.buffer]);
    },
    // The console's text: the output as the machine's terminal shows it.
    showConsole(bytes) {
      postMessage({type: "console", bytes}, [bytes.buffer]);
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
      if (pagingAsked()) return Promise.resolve(KEY_ESCAPE);
      if (keys.length > 0) return Promise.resolve(this.typedKey());
      postMessage({type: "waiting", keysTaken});
      return new Promise((resolve) => {
        // Each wait is a slideshow's full time: a redraw starts it again.
        const timer = slideshow === null ? null : setTimeout(() => endWait(KEY_ESCAPE), slideshow);
        keyArrived = (key) => {
          clearTimeout(timer);
          // Escape from paging or the slideshow is no key of the page's.
          resolve(key === undefined ? this.typedKey() : key);
        };
      });
    },
    // Polled while a paced build-up runs.
    paging() {
      return pagingAsked();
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

  // The program, loaded on the first run.
  let loaded = null;

  function load(wasm) {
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
    return ready;
  }

  let runs = 0;

  async function runPlax(message) {
    // The page compiles the program once and hands it to every worker.
    if (!loaded) {
      loaded = load(message.wasm || await WebAssembly.compileStreaming(fetch("plax_web.wasm")));
    }
    await loaded;
    const FS = self.Module.FS;
    // Each run in a folder of its own, removed after it: a run after another in
    // this worker sees none of its files. The picture lies where its name says.
    const folder = `/run-${++runs}`;
    FS.mkdir(folder);
    FS.chdir(folder);
    if (message.bytes && message.name !== null) {
      try {
        const slash = message.name.lastIndexOf("/");
        if (slash > 0) FS.mkdirTree(`${folder}/${message.name.slice(0, slash)}`);  // from the root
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
    FS.chdir("/");
    removeTree(FS, folder);
    postMessage({type: "ended", code, milliseconds});
  }

  function removeTree(FS, path) {
    for (const name of FS.readdir(path)) {
      if (name === "." || name === "..") continue;
      const child = `${path}/${name}`;
      if (FS.isDir(FS.stat(child).mode)) removeTree(FS, child);
      else FS.unlink(child);
    }
    FS.rmdir(path);
  }

  self.onmessage = (event) => {
    const message = event.data;
    if (message.type === "run") {
      // Set before the program loads: a "page" message may come meanwhile.
      keys.length = 0;
      keysTaken = 0;
      paging = false;
      slideshow = message.slideshow ?? null;
      pagingUrl = message.pagingUrl && blobsReadable() ? message.pagingUrl : null;
      pagingAsked();  // revoked already: asked before the run began
      runPlax(message).catch((error) => postMessage({type: "failed", message: String(error)}));
    } else if (message.type === "keys") {
      keys.push(...message.codes);
      if (keys.length > 0) endWait();
    } else if (message.type === "page") {
      paging = true;
      keys.length = 0;
      endWait(KEY_ESCAPE);
    }
  };
})();
