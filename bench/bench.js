#!/usr/bin/env node
// `make bench`: the shell side by side with the floor shell of
// ../shared/bench (a bare GTK + WebKit window), in one X session, measured
// the same way, printed as ratios against the targets.
//
//   node bench/bench.js BUILD_DIR   (env: RUNS, default 5; SKIP_STARTUP=1,
//                                   SKIP_WINDOWS=1, SKIP_BRIDGE=1, SKIP_FS=1,
//                                   SKIP_RESOURCES=1)
//
// (a) start-up and memory: exec to the page's load event (the page reports
//     it to this process, which also took the exec time), then the PSS of
//     the whole process tree 3 s later; the same stand-in page for both.
// (b) the bridge, from a page of the shell's own (bench/pages): sequential
//     round trips over the custom scheme and over message passing (and the
//     CPU each costs the host's and the web process's main threads), calls/s
//     with 8 in flight, 16 MiB raw-byte answers.
// (c) read_file of 1 MiB and 100 MiB files from a page of the shell's own
//     (bench/fs_pages) and the shell's peak memory (bench/fs_bench.js).
// (d) the cost of extra windows: the PSS of the tree with the main window,
//     then with the three analysis windows open too (`open_multi_display`,
//     called from the main page); the floor opens one bare view, then four
//     related views (floor_views.c) on the analysis page, each settled for
//     as long.
// (e) 10,000 create/close cycles of images, menus and tray entries from a
//     page of the shell's own (bench/resources_pages): the shell's resident
//     memory after them against before (bench/resources_bench.js).
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { processTree, isWebProcess } = require('../tests/e2e/lib/processes');
const { Session } = require('../tests/e2e/lib/session');
const standin = require('../standin/server.js');
const fsBench = require('./fs_bench');
const resourcesBench = require('./resources_bench');
const { sleep, waitFor } = require('../tests/e2e/lib/wait');

const buildDir = path.resolve(process.argv[2] || 'build');
const RUNS = Number(process.env.RUNS || 5);
const PAGES = path.join(__dirname, 'pages');
const binaries = {
  kavro: path.join(buildDir, 'src/main/kavro-desktop'),
  kavroBench: path.join(buildDir, 'bench/kavro-desktop-bench'),
  kavroWindows: path.join(buildDir, 'bench/kavro-desktop-bench-windows'),
  kavroFs: path.join(buildDir, 'bench/kavro-desktop-bench-fs'),
  kavroResources: path.join(buildDir, 'bench/kavro-desktop-bench-resources'),
  floor: path.join(buildDir, 'tests/e2e/kavro-floor-shell'),
  floorViews: path.join(buildDir, 'bench/kavro-floor-views'),
};
// How long the tree settles after its pages loaded before its PSS is read.
const SETTLE_MS = 3000;
const SESSION_ID = 'bench0123456789a';
const cache = fs.readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
const baseUrl = new URL(cache.match(/^KAVRO_BASE_URL:[A-Z]*=(.*)$/m)[1]);
// Every stand-in page reports its load; the main page then asks which
// command to call (none, except in a run that opens the analysis windows).
const LOADED = `<script>addEventListener("load", () => {
  fetch("/bench/loaded", { method: "POST", body: location.pathname + location.search });
  if (location.pathname === "/app") fetch("/bench/command").then((r) => r.text()).then((command) => {
    if (command) window.__BRIDGE__.core.invoke(command, { sessionId: ${JSON.stringify(SESSION_ID)} });
  });
});</script>`;

// Serves the stand-in at the product's base URL (with a load beacon) and the
// bridge page for the floor (cross-origin isolated, so its timer is fine).
// `server.holdCommands()` keeps the main pages' command requests waiting
// until `server.release(command)`.
function startServer(port) {
  let held = null;
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/bench/loaded') {
      const at = process.hrtime.bigint();
      let page = '';
      req.on('data', (d) => (page += d));
      req.on('end', () => {
        server.emit('loaded', at, page);
        res.writeHead(204).end();
      });
      return;
    }
    if (url.pathname === '/bench/command') {
      if (held) return held.push(res);
      return res.writeHead(204).end();
    }
    const isolated = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp', 'Cache-Control': 'no-store' };
    if (url.pathname === '/bridge/app') return send(res, path.join(PAGES, 'app/index.html'), 'text/html', isolated);
    if (url.pathname === '/bridge.js') return send(res, path.join(PAGES, 'bridge.js'), 'text/javascript', isolated);
    const found = standin.route(url.pathname);
    if (!found) return res.writeHead(404).end();
    let body = fs.readFileSync(found.file, 'utf8');
    if (found.type.startsWith('text/html')) body = body.replace('</head>', LOADED + '</head>');
    res.writeHead(200, { 'Content-Type': found.type, 'Cache-Control': 'no-store' });
    res.end(body);
  });
  server.holdCommands = () => (held = []);
  server.release = (command) => {
    for (const res of held || []) res.writeHead(200, { 'Content-Type': 'text/plain' }).end(command);
    held = null;
  };
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

// Resolves with the time of the `count`-th load of a page whose path and
// query match `pattern`; fails after 30 s or when `shell` is gone.
function loads(server, shell, count, pattern = /^/) {
  return new Promise((resolve, reject) => {
    let seen = 0;
    const done = (error, at) => {
      clearInterval(watch);
      server.off('loaded', onLoaded);
      error ? reject(error) : resolve(at);
    };
    const started = Date.now();
    const watch = setInterval(() => {
      if (shell.gone()) done(new Error(`${shell.name}: ${shell.gone()}`));
      else if (Date.now() - started > 30000) done(new Error(`${shell.name}: ${seen} of ${count} pages loaded within 30 s; stderr: ${shell.stderr}`));
    }, 100);
    const onLoaded = (at, page) => pattern.test(page) && ++seen === count && done(null, at);
    server.on('loaded', onLoaded);
  });
}

function send(res, file, type, headers) {
  res.writeHead(200, { 'Content-Type': type, ...headers });
  res.end(fs.readFileSync(file));
}

// PSS and USS (private pages; unlike PSS, not lowered by other programs
// mapping the same libraries) in KiB, summed over `pid` and all its
// descendants, and how many of them are web processes.
function treePss(pid) {
  const tree = processTree(pid);
  let total = 0;
  let privateTotal = 0;
  let webProcesses = 0;
  const ussByKind = { host: 0, web: 0, other: 0 };
  for (const p of tree) {
    try {
      const rollup = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))[1]);
      const web = isWebProcess(p);
      const uss = field('Private_Clean') + field('Private_Dirty');
      total += field('Pss');
      privateTotal += uss;
      ussByKind[p === pid ? 'host' : web ? 'web' : 'other'] += uss;
      if (web) webProcesses++;
    } catch {}
  }
  return { pssKiB: total, ussKiB: privateTotal, ussByKind, processes: tree.length, webProcesses };
}

async function startupRun(session, server, side) {
  session.newHome();
  const t0 = process.hrtime.bigint();
  const shell =
    side === 'floor' ? session.launch(binaries.floor, { args: [new URL('/app', baseUrl).href] }) : session.launch(binaries.kavro);
  const t1 = await loads(server, shell, 1);
  await sleep(SETTLE_MS);
  const mem = treePss(shell.pid);
  await shell.kill();
  return { startupMs: Number(t1 - t0) / 1e6, pssMiB: mem.pssKiB / 1024, processes: mem.processes };
}

// One run of (d): the tree's PSS (MiB) and web processes before and after
// three more windows.
async function windowsRun(session, server, side) {
  const settled = async (shell) => {
    await sleep(SETTLE_MS);
    const mem = treePss(shell.pid);
    return { pssMiB: mem.pssKiB / 1024, ussMiB: mem.ussKiB / 1024, ussByKind: mem.ussByKind, webProcesses: mem.webProcesses };
  };
  session.newHome();
  if (side === 'floor') {
    // floor_views opens all its views at once, on one page: one run with
    // one view, one with four related views, on the analysis windows' page.
    const page = new URL(`/pro?session=${SESSION_ID}&view=charts`, baseUrl).href;
    const measure = async (views) => {
      const shell = session.launch(binaries.floorViews, { args: [page, String(views), '1'] });
      await loads(server, shell, views);
      const mem = await settled(shell);
      await shell.kill();
      return mem;
    };
    return { before: await measure(1), after: await measure(4) };
  }
  server.holdCommands();
  try {
    const shell = session.launch(binaries.kavroWindows);
    await loads(server, shell, 1, /^\/app/);
    const before = await settled(shell);
    const analysis = loads(server, shell, 3, /^\/pro/);
    server.release('open_multi_display');
    await analysis;
    const after = await settled(shell);
    await shell.kill();
    return { before, after };
  } finally {
    server.release('');
  }
}

const CLOCK_TICKS_PER_S = Number(require('node:child_process').execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// CPU time (clock ticks) of the host's main thread and of the web
// processes' main threads (summed: only the page's own process works during
// a phase). Round trips swing from run to run on a shared machine; the CPU a
// call costs on each thread holds steadier and says where a gap lies.
function mainThreadTicks(pid) {
  const ticks = (p) => {
    const stat = fs.readFileSync(`/proc/${p}/task/${p}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]); // utime + stime
  };
  let web = 0;
  for (const p of processTree(pid)) {
    if (p === pid || !isWebProcess(p)) continue;
    try {
      web += ticks(p);
    } catch {} // gone meanwhile
  }
  return { host: ticks(pid), web };
}

async function bridgeRun(session, side) {
  session.newHome();
  const shell =
    side === 'floor'
      ? session.launch(binaries.floor, { args: [`${baseUrl.origin}/bridge/app`] })
      : session.launch(binaries.kavroBench);
  // The page says "PHASE <metric> <calls>" before a measured phase and
  // reports its result after it; the main threads' CPU is read at both.
  const phases = {};
  let read = 0; // console messages already looked at
  let finished = false;
  const readConsole = () => {
    const messages = shell.consoleMessages();
    for (const { message } of messages.slice(read)) {
      const start = message.match(/^PHASE (\w+) (\d+)$/);
      if (start) phases[start[1]] = { calls: Number(start[2]), start: mainThreadTicks(shell.pid) };
      const metric = message.startsWith('RESULT ') && JSON.parse(message.slice(7)).metric;
      if (metric && phases[metric]) phases[metric].end = mainThreadTicks(shell.pid);
      if (message === 'DONE') finished = true;
    }
    read = messages.length;
    return finished;
  };
  await waitFor(`the ${side} bridge page to finish`, readConsole, {
    timeout: 600000,
    interval: 10,
    abort: () => !readConsole() && shell.gone(),
  });
  const results = shell.consoleMessages()
    .filter((m) => m.message.startsWith('RESULT '))
    .map((m) => JSON.parse(m.message.slice(7)));
  for (const result of results) {
    const phase = phases[result.metric];
    if (!phase || !phase.end) continue;
    const perCall = (thread) => ((phase.end[thread] - phase.start[thread]) / CLOCK_TICKS_PER_S / phase.calls) * 1e6;
    result.host_cpu_us = perCall('host');
    result.web_cpu_us = perCall('web');
  }
  const fellBack = shell.consoleMessages().some((m) => m.level === 'WARN' || m.level === 'WARNING');
  await shell.kill();
  return { results: Object.fromEntries(results.map((r) => [r.metric, r])), fellBack };
}

const median = (xs) => {
  const s = xs.filter((x) => x !== undefined && !Number.isNaN(x)).sort((a, b) => a - b);
  if (!s.length) return undefined;
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const max = (xs) => (xs.length ? Math.max(...xs) : undefined);
const signed = (v) => (v >= 0 ? '+' : '') + fmt(v);
const fmt = (v, digits = 1) => (v === undefined ? '-' : v.toFixed(digits));

function row(label, floor, kavro, target) {
  const ratio = floor !== undefined && kavro !== undefined ? kavro / floor : undefined;
  const verdict = target && ratio !== undefined ? (target(floor, kavro) ? 'ok' : 'MISSED') : '';
  console.log(`${label.padEnd(44)} ${fmt(floor).padStart(10)} ${fmt(kavro).padStart(10)} ${fmt(ratio, 2).padStart(7)}  ${verdict}`);
}

function header(title) {
  console.log(`\n${title}\n${'metric'.padEnd(44)} ${'floor'.padStart(10)} ${'kavro'.padStart(10)} ${'ratio'.padStart(7)}`);
}

// Side by side, run by run: (a) and (d) compare each run of the shell with
// the floor's run just before it, as the floor's own size moves between runs.
async function startupSection(session, server) {
  const runs = { floor: [], kavro: [] };
  for (let i = 1; i <= RUNS; i++) {
    for (const side of ['floor', 'kavro']) {
      const r = await startupRun(session, server, side);
      runs[side].push(r);
      console.log(`run ${i}/${RUNS} ${side.padEnd(5)} startup ${r.startupMs.toFixed(1)} ms, PSS ${r.pssMiB.toFixed(1)} MiB (${r.processes} processes)`);
    }
  }
  const m = (side, key) => median(runs[side].map((r) => r[key]));
  const worst = (f) => max(runs.kavro.map((k, i) => f(runs.floor[i], k)));
  header(`(a) start-up and memory, medians of ${RUNS} runs`);
  row('exec -> page loaded (ms), target <= 1.10x', m('floor', 'startupMs'), m('kavro', 'startupMs'), (f, k) => k <= 1.1 * f);
  row('PSS of the tree 3 s after load (MiB), <= +8', m('floor', 'pssMiB'), m('kavro', 'pssMiB'), (f, k) => k <= f + 8);
  console.log(`  worst run: start-up ${fmt(worst((f, k) => k.startupMs / f.startupMs), 2)}x (<= 1.10x), PSS ${fmt(worst((f, k) => k.pssMiB - f.pssMiB))} MiB over the floor (<= +8)`);
}

async function windowsSection(session, server) {
  const runs = { floor: [], kavro: [] };
  const each = (key) => (r) => (r.after[key] - r.before[key]) / 3;
  for (let i = 1; i <= RUNS; i++) {
    for (const side of ['floor', 'kavro']) {
      const r = await windowsRun(session, server, side);
      runs[side].push(r);
      const byKind = Object.keys(r.after.ussByKind).map((k) => `${k} ${signed((r.after.ussByKind[k] - r.before.ussByKind[k]) / 3072)}`);
      console.log(
        `run ${i}/${RUNS} ${side.padEnd(5)} windows: PSS ${fmt(r.before.pssMiB)} -> ${fmt(r.after.pssMiB)} MiB ` +
          `(${signed(each('pssMiB')(r))} MiB a window; USS ${signed(each('ussMiB')(r))}: ${byKind.join(', ')}; ` +
          `web processes ${r.before.webProcesses} -> ${r.after.webProcesses})`,
      );
    }
  }
  const m = (side, f) => median(runs[side].map(f));
  header(`(d) three more windows, medians of ${RUNS} runs (floor: related bare views)`);
  row('PSS of the tree, one window (MiB)', m('floor', (r) => r.before.pssMiB), m('kavro', (r) => r.before.pssMiB));
  row('PSS of the tree, four windows (MiB)', m('floor', (r) => r.after.pssMiB), m('kavro', (r) => r.after.pssMiB));
  row('PSS of each extra window (MiB), <= 30', m('floor', each('pssMiB')), m('kavro', each('pssMiB')), (f, k) => k <= 30);
  row('USS of each extra window (MiB)', m('floor', each('ussMiB')), m('kavro', each('ussMiB')));
  row('web processes, four windows', m('floor', (r) => r.after.webProcesses), m('kavro', (r) => r.after.webProcesses));
  console.log(`  worst run: ${fmt(max(runs.kavro.map(each('pssMiB'))))} MiB of PSS a window (<= 30)`);
}

async function main() {
  for (const [name, file] of Object.entries(binaries)) if (!fs.existsSync(file)) throw new Error(`${name}: ${file} is not built`);
  const session = await Session.start();
  const server = await startServer(Number(baseUrl.port));
  let failed = false;
  try {
    if (process.env.SKIP_STARTUP !== '1') await startupSection(session, server);
    if (process.env.SKIP_WINDOWS !== '1') await windowsSection(session, server);

    if (process.env.SKIP_BRIDGE !== '1') {
      const floor = await bridgeRun(session, 'floor');
      const kavro = await bridgeRun(session, 'kavro');
      const get = (side, metric, key) => side.results[metric] && side.results[metric][key];
      header('(b) the bridge (RTT medians over batches of 100 calls)');
      const rtt = (f, k) => k <= 1.3 * f;
      row('custom scheme RTT median (us), <= 1.3x', get(floor, 'seq_scheme', 'median_us'), get(kavro, 'seq_scheme', 'median_us'), rtt);
      row('custom scheme RTT mean (us), <= 1.3x', get(floor, 'seq_scheme', 'mean_us'), get(kavro, 'seq_scheme', 'mean_us'), rtt);
      row('message passing RTT median (us), <= 1.3x', get(floor, 'seq_message', 'median_us'), get(kavro, 'seq_message', 'median_us'), rtt);
      row('message passing RTT mean (us), <= 1.3x', get(floor, 'seq_message', 'mean_us'), get(kavro, 'seq_message', 'mean_us'), rtt);
      for (const [metric, transport] of [['seq_scheme', 'custom scheme'], ['seq_message', 'message passing']]) {
        row(`${transport} CPU a call, host main (us)`, get(floor, metric, 'host_cpu_us'), get(kavro, metric, 'host_cpu_us'));
        row(`${transport} CPU a call, web main (us)`, get(floor, metric, 'web_cpu_us'), get(kavro, metric, 'web_cpu_us'));
      }
      row('calls/s, 8 in flight (custom scheme)', get(floor, 'conc8_scheme', 'calls_per_s'), get(kavro, 'conc8_scheme', 'calls_per_s'));
      row('16 MiB raw answer (MB/s), >= 0.8x', get(floor, 'blob_16MiB', 'median_MB_per_s'), get(kavro, 'blob_16MiB', 'median_MB_per_s'), (f, k) => k >= 0.8 * f);
      for (const [side, r] of Object.entries({ floor, kavro })) {
        for (const res of Object.values(r.results)) {
          if (res.metric === 'error' || res.mismatches || res.errors) {
            failed = true;
            console.log(`problem (${side}): ${JSON.stringify(res)}`);
          }
        }
      }
      if (!kavro.fellBack) console.log('note: no console warning seen from the shell page: was message passing really used?');
    }
    if (process.env.SKIP_FS !== '1') failed = (await fsBench.run(session, { binaries, baseUrl, header, row })) || failed;
    if (process.env.SKIP_RESOURCES !== '1') failed = (await resourcesBench.run(session, { binaries })) || failed;
  } finally {
    server.close();
    await session.stop();
  }
  process.exitCode = failed ? 1 : 0;
}

main().catch((e) => {
  console.error(`bench: ${e.message}`);
  process.exit(1);
});
