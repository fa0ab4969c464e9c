// Soak benchmark page, one of the soak shell's own documents. The main
// window runs it as the coordinator, three worker windows (opened by the
// main page) as workers; every window takes its share of each load at the
// same time. The main page hands out each phase as an event aimed at each
// window ("soak:run") and waits for each window's "soak:done".
//
// Lines for the runner (bench/soak.js), on the console:
//   MARK <name>     the shell is idle: the runner reads its memory now
//   PHASE <name>    a load starts: the runner samples its memory until the next MARK
//   RESULT {json}   the figures and checks of one phase
//   DONE / FAILED <text>
(function () {
  'use strict';
  const bridge = window.__BRIDGE__;
  const internals = window.__BRIDGE_INTERNALS__;
  const me = internals.metadata.currentWindow.label;
  const WORKERS = ['charts_soak', 'laps_soak', 'map_soak'];
  const WINDOWS = ['main'].concat(WORKERS);
  // This worker calls by message passing: its custom-scheme requests are
  // made to fail, as a page with the scheme blocked does.
  const MESSAGE_PASSING = 'map_soak';
  // How long the shell is left idle before each MARK, for the engine's
  // collectors and allocators to give back what the load left; the runner
  // may set it, and the loads to run, in HOME/soak-options.json.
  let SETTLE_MS = 8000;
  const TARGET_KINDS = ['Any', 'AnyLabel', 'Window', 'Webview', 'WebviewWindow', 'App'];

  // The loads, shared among the four windows (the windows phase runs in the
  // main window alone). Each runs twice: once before the start mark, which
  // brings what the allocators and the engine keep to its high-water mark,
  // and once measured. Memory a load leaks grows again in the second round;
  // memory an allocator keeps for the next burst does not.
  const LOADS = {
    calls: { n: 25000, inFlight: 16 },
    channels: { count: 1250 },
    windows: { count: 200, concurrency: 4 },
    events: { subscriptions: 250, names: 5, emissions: 100 },
    downloads: { count: 250, inFlight: 4 },
  };
  // The warm-up round's windows and files have names of their own.
  const ROUNDS = { warmup: 'warm', full: 'soak' };
  const loadsOf = (round) => ({
    calls: LOADS.calls,
    channels: LOADS.channels,
    windows: Object.assign({ prefix: 'pro_' + ROUNDS[round] }, LOADS.windows),
    events: LOADS.events,
    downloads: Object.assign({ prefix: ROUNDS[round] }, LOADS.downloads),
  });
  const JSON_SIZES = [60, 9000, 700, 30000, 200, 8191, 8192];
  const RAW_SIZES = [40, 1500, 800, 5000, 1023, 1024];
  const DOWNLOAD_SIZES = [1024, 32 * 1024, 256 * 1024, 3000];

  const invoke = (cmd, args, options) => internals.invoke(cmd, args, options);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const logElement = document.getElementById('log');
  function say(line) {
    console.log(line);
    if (logElement) logElement.textContent += '\n' + line;
  }
  const errorText = (e) => String((e && e.message) || e);
  function within(promise, ms, what) {
    let timer;
    const timeout = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('timed out after ' + ms + ' ms: ' + what)), ms);
    });
    return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
  }
  async function until(what, condition, ms) {
    const deadline = performance.now() + ms;
    while (!condition()) {
      if (performance.now() > deadline) throw new Error('timed out after ' + ms + ' ms waiting for ' + what);
      await sleep(10);
    }
  }

  function blockCustomScheme() {
    const isIpc = (u) => String(u && u.url !== undefined ? u.url : u).startsWith('ipc:');
    const realFetch = window.fetch;
    window.fetch = function (input, init) {
      return isIpc(input) ? Promise.reject(new TypeError('custom scheme blocked by the soak')) : realFetch.call(this, input, init);
    };
  }

  // ------------------------------------------------------------- calls --

  // Mostly small calls, every tenth 4 KiB, every hundredth 64 KiB.
  function callPayload(i) {
    const size = i % 100 === 0 ? 65536 : i % 10 === 0 ? 4096 : 100;
    return { id: i, from: me, text: 'c'.repeat(size) };
  }

  // Callbacks of the page's table made since `before` (a set of ids) and
  // still there: a call not answered, or answered without its twin
  // callback going too.
  const callbacksLeft = (before) => Array.from(internals.callbacks.keys()).filter((id) => !before.has(id)).length;

  async function calls({ n, inFlight }) {
    const callbacksBefore = new Set(internals.callbacks.keys());
    const answered = new Uint8Array(n);
    let mismatches = 0;
    let failures = 0;
    let firstFailure;
    let next = 0;
    async function lane() {
      while (next < n) {
        const i = next++;
        const payload = callPayload(i);
        try {
          const answer = await invoke('plugin:test|echo', payload);
          if (!answer || answer.id !== i || answer.text.length !== payload.text.length) mismatches++;
          answered[i]++;
        } catch (e) {
          failures++;
          firstFailure = firstFailure || errorText(e);
        }
      }
    }
    const t0 = performance.now();
    await Promise.all(Array.from({ length: inFlight }, lane));
    const ms = performance.now() - t0;
    let once = 0;
    for (const count of answered) once += count === 1;
    return {
      calls: n, in_flight: inFlight, ms: ms, answered_once: once, mismatches: mismatches, failures: failures,
      first_failure: firstFailure, callbacks_left: callbacksLeft(callbacksBefore),
    };
  }

  // ---------------------------------------------------------- channels --

  // One channel of `count` messages whose sizes cycle through `sizes`:
  // inline and parked messages mixed, so that parked ones (fetched later)
  // must be put back in order by the page half.
  async function oneChannel(count, sizes, raw) {
    let delivered = 0;
    let outOfOrder = 0;
    let corrupt = 0;
    let bytes = 0;
    const channel = new bridge.core.Channel((message) => {
      const i = delivered++;
      const size = sizes[i % sizes.length];
      if (raw) {
        const data = new Uint8Array(message);
        bytes += data.length;
        if (data.length !== size) corrupt++;
        else if (size > 0 && data[0] !== (i & 255)) outOfOrder++;
        else if (size > 1 && data[size - 1] !== (size - 1) % 251) corrupt++;
      } else {
        bytes += typeof message === 'string' ? message.length + 2 : 0;
        const index = typeof message === 'string' ? Number(message.slice(0, message.indexOf(':'))) : NaN;
        if (typeof message !== 'string' || message.length !== Math.max(size - 2, String(i).length + 1)) corrupt++;
        else if (index !== i) outOfOrder++;
      }
    });
    const answer = await invoke('plugin:test|stream', { onMessage: channel, count: count, size: 0, raw: raw, sizes: sizes });
    // The end marker drops the page's callback once every message is in.
    let ended = true;
    try {
      await until('the end of a channel', () => !internals.callbacks.has(channel.id), 60000);
    } catch (e) {
      ended = false;
    }
    return { answer: answer, delivered: delivered, outOfOrder: outOfOrder, corrupt: corrupt, bytes: bytes, ended: ended };
  }

  async function channels({ count }) {
    const t0 = performance.now();
    const results = await Promise.all([oneChannel(count, JSON_SIZES, false), oneChannel(count, RAW_SIZES, true)]);
    const ms = performance.now() - t0;
    const sum = (key) => results.reduce((total, r) => total + r[key], 0);
    return {
      messages: 2 * count, ms: ms, delivered: sum('delivered'), out_of_order: sum('outOfOrder'), corrupt: sum('corrupt'),
      bytes: sum('bytes'), all_ended: results.every((r) => r.ended && r.answer === count),
    };
  }

  // ----------------------------------------------------------- windows --

  // Opens `count` windows, `concurrency` at a time, each on a page that
  // makes a few calls and a subscription; closes each once its page says it
  // is ready, and waits for its "destroyed" event.
  async function windows({ count, concurrency, prefix }) {
    const ready = new Map();
    const stopReady = await bridge.event.listen('soak:child-ready', (event) => {
      const resolve = ready.get(event.payload.label);
      if (resolve) resolve();
    }, { target: { kind: 'Window', label: 'main' } });
    let next = 0;
    let opened = 0;
    let closed = 0;
    let failures = 0;
    let firstFailure;
    async function lane() {
      while (next < count) {
        const label = prefix + next++;
        let destroyed;
        const gone = new Promise((resolve) => (destroyed = resolve));
        const isReady = new Promise((resolve) => ready.set(label, resolve));
        const stopDestroyed = await bridge.event.listen('bridge://destroyed', () => destroyed(), { target: { kind: 'Window', label: label } });
        try {
          await invoke('open_window', { label: label, title: label, route: '/child', width: 420, height: 300 });
          opened++;
          await within(isReady, 30000, label + ' to be ready');
          await invoke('plugin:window|close', { label: label });
          await within(gone, 30000, label + ' to be destroyed');
          closed++;
        } catch (e) {
          failures++;
          firstFailure = firstFailure || errorText(e);
        } finally {
          ready.delete(label);
          await stopDestroyed();
        }
      }
    }
    const t0 = performance.now();
    await Promise.all(Array.from({ length: concurrency }, lane));
    const ms = performance.now() - t0;
    await stopReady();
    return { windows: count, ms: ms, opened: opened, closed: closed, failures: failures, first_failure: firstFailure };
  }

  // ------------------------------------------------------------ events --

  // Whether an emission aimed at `emission` reaches a subscription with
  // target `subscription` (the labels are the windows').
  const SELECTS = {
    AnyLabel: ['AnyLabel', 'Window', 'Webview', 'WebviewWindow'],
    Window: ['AnyLabel', 'Window'],
    Webview: ['AnyLabel', 'Webview'],
    WebviewWindow: ['AnyLabel', 'WebviewWindow'],
    App: ['App'],
  };
  const labelled = (kind) => kind !== 'Any' && kind !== 'App';
  function selects(emission, subscription) {
    if (!emission || subscription.kind === 'Any' || emission.kind === 'Any') return true;
    if (SELECTS[emission.kind].indexOf(subscription.kind) === -1) return false;
    return !(labelled(emission.kind) && labelled(subscription.kind)) || emission.label === subscription.label;
  }
  // The plan every window follows, so that each can work out what the
  // others subscribed and emitted.
  function subscriptionPlan(label, { subscriptions, names }) {
    return Array.from({ length: subscriptions }, (_, s) => {
      const kind = TARGET_KINDS[Math.floor(s / names) % TARGET_KINDS.length];
      return { name: 'soak:e' + (s % names), target: labelled(kind) ? { kind: kind, label: label } : { kind: kind } };
    });
  }
  function emissionPlan(label, { emissions, names }) {
    const w = WINDOWS.indexOf(label);
    return Array.from({ length: emissions }, (_, k) => {
      const choice = k % (TARGET_KINDS.length + 1);
      const kind = TARGET_KINDS[choice - 1];
      const target = choice === 0 ? null : labelled(kind) ? { kind: kind, label: WINDOWS[(w + 1 + k) % WINDOWS.length] } : { kind: kind };
      return { seq: w * 100000 + k, name: 'soak:e' + (k % names), target: target, pad: k % 3 === 0 ? 2000 : 20 };
    });
  }
  // How many deliveries window `label` should see of each sequence number.
  function expectedDeliveries(label, load) {
    const mine = subscriptionPlan(label, load);
    const expected = {};
    for (const emitter of WINDOWS) {
      for (const emission of emissionPlan(emitter, load)) {
        expected[emission.seq] = mine.filter((s) => s.name === emission.name && selects(emission.target, s.target)).length;
      }
    }
    return expected;
  }

  const eventState = { stops: [], received: {}, strays: 0 };
  // A delivery of another name than the handler's, or of no emission of
  // the plan, is a stray.
  function onDelivery(name) {
    return (event) => {
      const seq = event.payload && event.payload.seq;
      if (event.event !== name || typeof seq !== 'number') eventState.strays++;
      eventState.received[seq] = (eventState.received[seq] || 0) + 1;
    };
  }
  async function eventsSubscribe(load) {
    countAfresh();
    const t0 = performance.now();
    for (const { name, target } of subscriptionPlan(me, load)) {
      eventState.stops.push(await bridge.event.listen(name, onDelivery(name), { target: target }));
    }
    return { subscriptions: eventState.stops.length, ms: performance.now() - t0 };
  }
  // What the page received is counted afresh from each subscribing or
  // unsubscribing phase on: another window may already be emitting when
  // this one starts its own emissions.
  function countAfresh() {
    eventState.received = {};
    eventState.strays = 0;
  }
  async function eventsEmit(load) {
    const t0 = performance.now();
    for (const { seq, name, target, pad } of emissionPlan(me, load)) {
      const payload = { seq: seq, from: me, pad: 'e'.repeat(pad) };
      if (target) await bridge.event.emitTo(target, name, payload);
      else await bridge.event.emit(name, payload);
    }
    return { emissions: load.emissions, ms: performance.now() - t0 };
  }
  // Runs after every window's emissions were answered; the deliveries to
  // this page were evaluated before this phase's own event.
  function eventsReport({ load, unsubscribed }) {
    const expected = unsubscribed ? {} : expectedDeliveries(me, load);
    let deliveries = 0;
    let wrong = 0;
    const seqs = new Set(Object.keys(expected).concat(Object.keys(eventState.received)));
    for (const seq of seqs) {
      const got = eventState.received[seq] || 0;
      deliveries += got;
      if (got !== (expected[seq] || 0)) wrong++;
    }
    let wanted = 0;
    for (const seq in expected) wanted += expected[seq];
    return { deliveries: deliveries, expected: wanted, wrong_counts: wrong, strays: eventState.strays };
  }
  async function eventsUnlisten() {
    const t0 = performance.now();
    const stops = eventState.stops;
    eventState.stops = [];
    for (const stop of stops) await stop();
    countAfresh();
    return { unsubscribed: stops.length, ms: performance.now() - t0 };
  }

  // --------------------------------------------------------- downloads --

  // The file's bytes: its name on a line, then (k + i) % 251.
  function downloadBytes(name, i, size) {
    const bytes = new Uint8Array(size);
    const head = new TextEncoder().encode(name + '\n');
    for (let k = 0; k < size; k++) bytes[k] = (k + i) % 251;
    bytes.set(head.subarray(0, size));
    return bytes;
  }

  async function downloads({ count, inFlight, prefix }) {
    const fs = bridge.fs;
    let next = 0;
    let saved = 0;
    let failures = 0;
    let firstFailure;
    let bytes = 0;
    const inDownloads = (name) => fs.exists(name, { baseDir: fs.BaseDirectory.Download });
    // A download starts as a navigation of the page, and the engine drops a
    // navigation that another one overtakes before its response: one link
    // is clicked at a time, the next once the shell made the download's
    // partial file (or the whole file, for a quick one).
    let clicking = Promise.resolve();
    async function lane() {
      while (next < count) {
        const i = next++;
        const name = prefix + '-' + me + '-' + i + '.bin';
        const size = DOWNLOAD_SIZES[i % DOWNLOAD_SIZES.length];
        const url = URL.createObjectURL(new Blob([downloadBytes(name, i, size)], { type: 'application/octet-stream' }));
        try {
          const deadline = performance.now() + 60000;
          const waitFor = async (what, condition) => {
            while (!(await condition())) {
              if (performance.now() > deadline) throw new Error(name + ': ' + what + ' within 60 s');
              await sleep(10);
            }
          };
          const clicked = clicking.then(async () => {
            const link = document.createElement('a');
            link.href = url;
            link.download = name;
            document.body.appendChild(link);
            link.click();
            link.remove();
            await waitFor('no download started', async () => (await inDownloads(name + '.part')) || (await inDownloads(name)));
          });
          clicking = clicked.catch(() => {});
          await clicked;
          // The file takes its name once it is complete.
          await waitFor('not complete', () => inDownloads(name));
          saved++;
          bytes += size;
        } catch (e) {
          failures++;
          firstFailure = firstFailure || errorText(e);
        } finally {
          URL.revokeObjectURL(url);
        }
      }
    }
    const t0 = performance.now();
    await Promise.all(Array.from({ length: inFlight }, lane));
    return { downloads: count, ms: performance.now() - t0, saved: saved, bytes: bytes, failures: failures, first_failure: firstFailure };
  }

  // ------------------------------------------------------- the phases --

  const PHASES = {
    calls: calls,
    channels: channels,
    windows: windows,
    'events-subscribe': eventsSubscribe,
    'events-emit': eventsEmit,
    'events-report': eventsReport,
    'events-unlisten': eventsUnlisten,
    downloads: downloads,
  };

  async function runPhase(phase, options) {
    try {
      return await PHASES[phase](options);
    } catch (e) {
      return { error: errorText(e) };
    }
  }

  // Every window, the main one included, takes its phases as events.
  async function serve() {
    if (me === MESSAGE_PASSING) blockCustomScheme();
    await bridge.event.listen('soak:run', async (event) => {
      const { phase, options, round } = event.payload;
      const result = await runPhase(phase, options);
      await bridge.event.emitTo({ kind: 'Window', label: 'main' }, 'soak:done', { label: me, phase: phase, round: round, result: result });
    }, { target: { kind: 'Window', label: me } });
  }

  // ------------------------------------------------- the coordinator --

  const done = new Map(); // round -> { results by label, resolve }
  let round = 0;
  // Runs `phase` in `labels` at once; resolves with each window's result.
  // The main window hears of it last, so that the coordinator's own calls
  // are answered before its share of the load starts.
  async function everywhere(phase, options, labels = WORKERS.concat(['main'])) {
    const r = ++round;
    const finished = new Promise((resolve) => done.set(r, { results: {}, left: labels.length, resolve: resolve }));
    for (const label of labels) {
      await bridge.event.emitTo({ kind: 'Window', label: label }, 'soak:run', { phase: phase, options: options, round: r });
    }
    const results = await within(finished, 600000, phase + ' in ' + labels.join(', '));
    done.delete(r);
    for (const [label, result] of Object.entries(results)) {
      if (result.error) throw new Error(phase + ' in ' + label + ': ' + result.error);
    }
    return results;
  }

  const total = (results, key) => Object.values(results).reduce((sum, r) => sum + (r[key] || 0), 0);
  const slowest = (results) => Math.max.apply(null, Object.values(results).map((r) => r.ms));
  const firstOf = (results, key) => Object.values(results).map((r) => r[key]).find((v) => v !== undefined);
  const rate = (count, ms) => +((count / ms) * 1000).toFixed(1);

  // Each load: its figures and its checks, summed over the windows.
  const LOAD_RUNS = {
    async calls(load) {
      const r = await everywhere('calls', load.calls);
      const n = total(r, 'calls');
      return {
        calls: n, in_flight: total(r, 'in_flight'), calls_per_s: rate(n, slowest(r)), answered_once: total(r, 'answered_once'),
        mismatches: total(r, 'mismatches'), failures: total(r, 'failures'), first_failure: firstOf(r, 'first_failure'),
        callbacks_left: total(r, 'callbacks_left'), ok: total(r, 'answered_once') === n && !total(r, 'mismatches') && !total(r, 'callbacks_left'),
      };
    },
    async channels(load) {
      const r = await everywhere('channels', load.channels);
      const n = total(r, 'messages');
      const ms = slowest(r);
      return {
        messages: n, messages_per_s: rate(n, ms), MB_per_s: +(total(r, 'bytes') / 1e6 / (ms / 1000)).toFixed(1),
        delivered: total(r, 'delivered'), out_of_order: total(r, 'out_of_order'), corrupt: total(r, 'corrupt'),
        all_ended: Object.values(r).every((x) => x.all_ended),
        ok: total(r, 'delivered') === n && !total(r, 'out_of_order') && !total(r, 'corrupt') && Object.values(r).every((x) => x.all_ended),
      };
    },
    async windows(load) {
      const r = (await everywhere('windows', load.windows, ['main'])).main;
      return {
        windows: r.windows, ms_per_window: +(r.ms / r.windows).toFixed(1), opened: r.opened, closed: r.closed,
        failures: r.failures, first_failure: r.first_failure, ok: r.closed === r.windows,
      };
    },
    async events(load) {
      const subscribed = await everywhere('events-subscribe', load.events);
      const emitted = await everywhere('events-emit', load.events);
      const reported = await everywhere('events-report', { load: load.events });
      await everywhere('events-unlisten', {});
      // Emitted again after every subscription went: nothing may arrive.
      await everywhere('events-emit', load.events);
      const after = await everywhere('events-report', { load: load.events, unsubscribed: true });
      const deliveries = total(reported, 'deliveries');
      return {
        subscriptions: total(subscribed, 'subscriptions'), subscriptions_per_s: rate(total(subscribed, 'subscriptions'), slowest(subscribed)),
        emissions: total(emitted, 'emissions'), emissions_per_s: rate(total(emitted, 'emissions'), slowest(emitted)),
        deliveries: deliveries, expected: total(reported, 'expected'), wrong_counts: total(reported, 'wrong_counts'),
        strays: total(reported, 'strays'), after_unlisten: total(after, 'deliveries'),
        ok: deliveries === total(reported, 'expected') && !total(reported, 'wrong_counts') && !total(reported, 'strays') && !total(after, 'deliveries'),
      };
    },
    async downloads(load) {
      const r = await everywhere('downloads', load.downloads);
      const n = total(r, 'downloads');
      const ms = slowest(r);
      return {
        downloads: n, downloads_per_s: rate(n, ms), MB_per_s: +(total(r, 'bytes') / 1e6 / (ms / 1000)).toFixed(1),
        saved: total(r, 'saved'), failures: total(r, 'failures'), first_failure: firstOf(r, 'first_failure'), ok: total(r, 'saved') === n,
      };
    },
  };

  async function coordinate() {
    const readyWorkers = new Set();
    await bridge.event.listen('soak:done', (event) => {
      const { label, round: r, result } = event.payload;
      const waiting = done.get(r);
      if (!waiting || label in waiting.results) return;
      waiting.results[label] = result;
      if (--waiting.left === 0) waiting.resolve(waiting.results);
    }, { target: { kind: 'Window', label: 'main' } });
    await bridge.event.listen('soak:ready', (event) => readyWorkers.add(event.payload.label), { target: { kind: 'Window', label: 'main' } });
    for (const label of WORKERS) {
      await invoke('open_window', { label: label, title: label, route: '/worker', width: 480, height: 360 });
    }
    await until('the worker windows', () => readyWorkers.size === WORKERS.length, 60000);

    let options = {};
    try {
      options = JSON.parse(await bridge.fs.readTextFile('soak-options.json', { baseDir: bridge.fs.BaseDirectory.Home }));
    } catch (e) {} // none: every load, the default rest
    const only = options.only || [];
    if (options.settle) SETTLE_MS = options.settle;
    // Named loads run in the order given, a load named twice twice.
    const loads = only.length ? only.filter((name) => name in LOAD_RUNS) : Object.keys(LOAD_RUNS);
    say('PHASE warmup');
    for (const name of loads) await LOAD_RUNS[name](loadsOf('warmup'));
    await sleep(SETTLE_MS);
    say('MARK start');
    for (const name of loads) {
      say('PHASE ' + name);
      const result = await LOAD_RUNS[name](loadsOf('full'));
      say('RESULT ' + JSON.stringify(Object.assign({ metric: name }, result)));
      await sleep(SETTLE_MS);
      say('MARK after-' + name);
    }
    // A longer rest before the last reading.
    await sleep(2 * SETTLE_MS);
    say('MARK end');
  }

  async function main() {
    try {
      await serve();
      if (me === 'main') {
        await coordinate();
        say('DONE');
      } else {
        await bridge.event.emitTo({ kind: 'Window', label: 'main' }, 'soak:ready', { label: me });
      }
    } catch (e) {
      say('FAILED ' + errorText(e));
    }
  }

  if (document.readyState === 'complete') setTimeout(main, 0);
  else window.addEventListener('load', () => setTimeout(main, 0));
})();
