// Bridge benchmark page. The same page runs in the shell (as one of its own
// documents, calling commands through the page API) and in the floor shell
// (served over http, calling its bare echo and blob handlers), and measures
// both the same way. Results go to the console as "RESULT {json}" lines,
// then "DONE".
(function () {
  'use strict';
  const N = 2000;
  const WARMUP = 100;
  const IN_FLIGHT = 8;
  const BATCH = 100; // medians are taken over batches: timers may be 1 ms coarse
  const BLOB_BYTES = 16 * 1024 * 1024;
  const BLOB_REPS = 5;
  // Commands of the test service linked into the benchmark build only.
  const ECHO_COMMAND = 'plugin:test|echo';
  const BLOB_COMMAND = 'plugin:test|blob';

  const core = window.__BRIDGE__ && window.__BRIDGE__.core;
  const side = core ? 'kavro' : 'floor';
  const log = document.getElementById('log');

  function emit(result) {
    const line = 'RESULT ' + JSON.stringify(Object.assign({ side: side }, result));
    console.log(line);
    log.textContent += '\n' + line;
  }

  function payload(i) {
    const o = { cmd: 'echo', id: i, text: '' };
    o.text = 'x'.repeat(Math.max(0, 100 - JSON.stringify(o).length));
    return o;
  }

  // ---- the two sides' calls ----
  let floorPending = null;
  window.__floorReply = (o) => {
    const p = floorPending;
    floorPending = null;
    if (p) p(o);
  };
  const floorCalls = {
    scheme: async (o) => JSON.parse(await (await fetch('ipc://localhost/echo', { method: 'POST', body: JSON.stringify(o) })).text()),
    message: (o) =>
      new Promise((resolve) => {
        floorPending = resolve;
        window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(o));
      }),
    blob: async (n) => (await fetch('ipc://localhost/blob?n=' + n)).arrayBuffer(),
  };
  const kavroCalls = {
    scheme: (o) => core.invoke(ECHO_COMMAND, o),
    message: (o) => core.invoke(ECHO_COMMAND, o),
    blob: (n) => core.invoke(BLOB_COMMAND, { n: n }),
  };
  const calls = core ? kavroCalls : floorCalls;

  // The page half falls back to message passing for good once a custom-scheme
  // request fails; make them fail.
  function blockCustomScheme() {
    const isIpc = (u) => String(u && u.url !== undefined ? u.url : u).startsWith('ipc:');
    const realFetch = window.fetch;
    window.fetch = function (input, init) {
      return isIpc(input) ? Promise.reject(new TypeError('custom scheme blocked by the benchmark')) : realFetch.call(this, input, init);
    };
    const realOpen = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function (method, url) {
      if (isIpc(url)) throw new TypeError('custom scheme blocked by the benchmark');
      return realOpen.apply(this, arguments);
    };
  }

  // ---- measurements ----
  const median = (xs) => {
    const s = xs.slice().sort((a, b) => a - b);
    const n = s.length;
    return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  };
  const us = (ms) => +(ms * 1000).toFixed(1);

  async function sequential(metric, call) {
    let mismatches = 0;
    const check = (i, answer) => {
      if (!answer || answer.id !== i) mismatches++;
    };
    for (let i = 0; i < WARMUP; i++) check(-1 - i, await call(payload(-1 - i)));
    // The benchmark reads each process's CPU time between this line and the
    // result.
    console.log('PHASE ' + metric + ' ' + N);
    const batches = [];
    const t0 = performance.now();
    for (let b = 0; b < N / BATCH; b++) {
      const a = performance.now();
      for (let k = 0; k < BATCH; k++) {
        const i = b * BATCH + k;
        check(i, await call(payload(i)));
      }
      batches.push((performance.now() - a) / BATCH);
    }
    const wall = performance.now() - t0;
    emit({ metric: metric, n: N, median_us: us(median(batches)), mean_us: us(wall / N), calls_per_s: +((N / wall) * 1000).toFixed(1), mismatches: mismatches });
  }

  async function concurrent(metric, call) {
    let next = 0;
    let mismatches = 0;
    async function worker() {
      while (next < N) {
        const i = next++;
        const answer = await call(payload(i));
        if (!answer || answer.id !== i) mismatches++;
      }
    }
    await Promise.all(Array.from({ length: IN_FLIGHT }, (_, k) => call(payload(-1 - k))));
    const t0 = performance.now();
    await Promise.all(Array.from({ length: IN_FLIGHT }, worker));
    const wall = performance.now() - t0;
    emit({ metric: metric, n: N, in_flight: IN_FLIGHT, calls_per_s: +((N / wall) * 1000).toFixed(1), mismatches: mismatches });
  }

  async function blob(call) {
    const rates = [];
    let errors = 0;
    for (let r = 0; r < BLOB_REPS; r++) {
      const a = performance.now();
      const buffer = await call(BLOB_BYTES);
      const ms = performance.now() - a;
      if (!(buffer instanceof ArrayBuffer) || buffer.byteLength !== BLOB_BYTES) errors++;
      rates.push(BLOB_BYTES / 1e6 / (ms / 1000));
    }
    emit({ metric: 'blob_16MiB', reps: BLOB_REPS, median_MB_per_s: +median(rates).toFixed(1), errors: errors });
  }

  async function main() {
    try {
      // "?only=blob": the raw-answer measurement alone, as the file-read
      // benchmark's reference.
      if (new URLSearchParams(location.search).get('only') === 'blob') {
        await blob(calls.blob);
        console.log('DONE');
        return;
      }
      await sequential('seq_scheme', calls.scheme);
      await concurrent('conc8_scheme', calls.scheme);
      await blob(calls.blob);
      if (core) blockCustomScheme();
      await sequential('seq_message', calls.message);
    } catch (e) {
      emit({ metric: 'error', error: String((e && e.message) || e) });
    }
    console.log('DONE');
  }

  if (document.readyState === 'complete') setTimeout(main, 0);
  else window.addEventListener('load', () => setTimeout(main, 0));
})();
