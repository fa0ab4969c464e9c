#!/usr/bin/env node
// `make bench`: the shell side by side with the floor shell of
// ../shared/bench (a bare GTK + WebKit window), in one X session, measured
// the same way, printed as ratios against the targets.
//
//   node bench/bench.js BUILD_DIR        (env: RUNS, default 5; SKIP_BRIDGE=1; SKIP_FS=1)
//
// (a) start-up and memory: exec to the page's load event (the page reports
//     it to this process, which also took the exec time), then the PSS of
//     the whole process tree 1 s later; the same stand-in page for both.
// (b) the bridge, from a page of the shell's own (bench/pages): sequential
//     round trips over the custom scheme and over message passing, calls/s
//     with 8 in flight, 16 MiB raw-byte answers.
// (c) read_file of 1 MiB and 100 MiB files from a page of the shell's own
//     (bench/fs_pages) and the shell's peak memory (bench/fs_bench.js).
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { Session } = require('../tests/e2e/lib/session');
const standin = require('../standin/server.js');
const fsBench = require('./fs_bench');
const { sleep, waitFor } = require('../tests/e2e/lib/wait');

const buildDir = path.resolve(process.argv[2] || 'build');
const RUNS = Number(process.env.RUNS || 5);
const PAGES = path.join(__dirname, 'pages');
const binaries = {
  kavro: path.join(buildDir, 'src/main/kavro-desktop'),
  kavroBench: path.join(buildDir, 'bench/kavro-desktop-bench'),
  kavroFs: path.join(buildDir, 'bench/kavro-desktop-bench-fs'),
  floor: path.join(buildDir, 'tests/e2e/kavro-floor-shell'),
};
const cache = fs.readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
const baseUrl = new URL(cache.match(/^KAVRO_BASE_URL:[A-Z]*=(.*)$/m)[1]);
const LOADED = '<script>addEventListener("load", () => fetch("/bench/loaded", { method: "POST" }));</script>';

// Serves the stand-in at the product's base URL (with a load beacon) and the
// bridge page for the floor (cross-origin isolated, so its timer is fine).
function startServer(port) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/bench/loaded') {
      server.emit('loaded', process.hrtime.bigint());
      res.writeHead(204);
      return res.end();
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
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

function send(res, file, type, headers) {
  res.writeHead(200, { 'Content-Type': type, ...headers });
  res.end(fs.readFileSync(file));
}

// PSS (KiB) summed over `pid` and all its descendants.
function treePss(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  let total = 0;
  for (const p of tree) {
    try {
      total += Number(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]);
    } catch {}
  }
  return { pssKiB: total, processes: tree.length };
}

async function startupRun(session, server, side) {
  session.newHome();
  const loaded = new Promise((resolve) => server.once('loaded', resolve));
  const t0 = process.hrtime.bigint();
  const shell =
    side === 'floor' ? session.launch(binaries.floor, { args: [new URL('/app', baseUrl).href] }) : session.launch(binaries.kavro);
  const t1 = await Promise.race([loaded, sleep(30000).then(() => null)]);
  if (!t1) throw new Error(`${side}: the page did not load within 30 s; stderr: ${shell.stderr}`);
  await sleep(1000);
  const mem = treePss(shell.pid);
  await shell.kill();
  return { startupMs: Number(t1 - t0) / 1e6, pssMiB: mem.pssKiB / 1024, processes: mem.processes };
}

async function bridgeRun(session, side) {
  session.newHome();
  const shell =
    side === 'floor'
      ? session.launch(binaries.floor, { args: [`${baseUrl.origin}/bridge/app`] })
      : session.launch(binaries.kavroBench);
  const done = () => shell.consoleMessages().some((m) => m.message === 'DONE');
  await waitFor(`the ${side} bridge page to finish`, done, {
    timeout: 600000,
    interval: 500,
    abort: () => !done() && shell.gone(),
  });
  const results = shell.consoleMessages()
    .filter((m) => m.message.startsWith('RESULT '))
    .map((m) => JSON.parse(m.message.slice(7)));
  const fellBack = shell.consoleMessages().some((m) => m.level === 'WARN' || m.level === 'WARNING');
  await shell.kill();
  return { results: Object.fromEntries(results.map((r) => [r.metric, r])), fellBack };
}

const median = (xs) => {
  const s = xs.filter((x) => x !== undefined && !Number.isNaN(x)).sort((a, b) => a - b);
  if (!s.length) return undefined;
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (v, digits = 1) => (v === undefined ? '-' : v.toFixed(digits));

function row(label, floor, kavro, target) {
  const ratio = floor !== undefined && kavro !== undefined ? kavro / floor : undefined;
  const verdict = target && ratio !== undefined ? (target(floor, kavro) ? 'ok' : 'MISSED') : '';
  console.log(`${label.padEnd(44)} ${fmt(floor).padStart(10)} ${fmt(kavro).padStart(10)} ${fmt(ratio, 2).padStart(7)}  ${verdict}`);
}

function header(title) {
  console.log(`\n${title}\n${'metric'.padEnd(44)} ${'floor'.padStart(10)} ${'kavro'.padStart(10)} ${'ratio'.padStart(7)}`);
}

async function main() {
  for (const [name, file] of Object.entries(binaries)) if (!fs.existsSync(file)) throw new Error(`${name}: ${file} is not built`);
  const session = await Session.start();
  const server = await startServer(Number(baseUrl.port));
  let failed = false;
  try {
    const runs = { floor: [], kavro: [] };
    for (let i = 1; i <= RUNS; i++) {
      for (const side of ['floor', 'kavro']) {
        const r = await startupRun(session, server, side);
        runs[side].push(r);
        console.log(`run ${i}/${RUNS} ${side.padEnd(5)} startup ${r.startupMs.toFixed(1)} ms, PSS ${r.pssMiB.toFixed(1)} MiB (${r.processes} processes)`);
      }
    }
    const m = (side, key) => median(runs[side].map((r) => r[key]));
    header(`(a) start-up and memory, medians of ${RUNS} runs`);
    row('exec -> page loaded (ms), target <= 1.10x', m('floor', 'startupMs'), m('kavro', 'startupMs'), (f, k) => k <= 1.1 * f);
    row('PSS of the tree 1 s after load (MiB), <= +8', m('floor', 'pssMiB'), m('kavro', 'pssMiB'), (f, k) => k <= f + 8);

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
