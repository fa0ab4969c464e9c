#!/usr/bin/env node
// `make soak`: heavy loads on the shell from local pages in four windows at
// once, with the resident memory of every process of the shell's tree read
// before, during and after each load.
//
//   node bench/soak.js BUILD_DIR   (env: SOAK_ONLY=calls,channels,windows,events,downloads
//                                   runs those loads alone, in that order, a load named
//                                   twice twice; SOAK_SETTLE_MS, default 8000;
//                                   SOAK_WRAPPER=heaptrack runs the shell under that
//                                   program, to find what a load leaves behind;
//                                   SOAK_VERBOSE=1 prints the page's other console lines)
//
// The page (bench/soak_pages/soak.js) runs the loads and checks what it
// received. Every load runs twice: a first round from the cold start, which
// brings what the allocators and the engine keep to its high-water mark,
// then the "start" mark, then the measured round. This runner reads memory
// (VmRSS and PSS of each process) at every "MARK" the page prints while the
// shell is idle, samples it every 500 ms during each load for the peak,
// checks the files the downloads left and counts answers that found no
// callback (an answer given twice, or to a page that was gone). It fails
// when a check fails or when the tree's resident memory at the end is more
// than 5% above the start.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { NotificationService } = require('../tests/e2e/lib/notifications');
const { processTree } = require('../tests/e2e/lib/processes');
const { Session } = require('../tests/e2e/lib/session');
const { waitFor } = require('../tests/e2e/lib/wait');

const buildDir = path.resolve(process.argv[2] || 'build');
const binary = path.join(buildDir, 'bench/kavro-desktop-bench-soak');
const SAMPLE_MS = 500;
const LEAK_BOUND = 0.05; // the end may lie at most 5% above the start
const STRAY_ANSWER = /no callback with id/;

const kindOf = (pid, root) => {
  if (pid === root) return 'shell';
  try {
    const comm = fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    if (comm.startsWith('WebKitWebProces')) return 'web';
    if (comm.startsWith('WebKitNetworkPr')) return 'network';
    return comm;
  } catch {
    return 'gone';
  }
};

// VmRSS and PSS (KiB) of each process of the tree.
function readMemory(root) {
  const processes = [];
  for (const pid of processTree(root)) {
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const rss = Number(status.match(/^VmRSS:\s+(\d+)/m)[1]);
      const pss = Number(rollup.match(/^Pss:\s+(\d+)/m)[1]);
      processes.push({ pid, kind: kindOf(pid, root), rss, pss });
    } catch {} // gone meanwhile
  }
  const sum = (key) => processes.reduce((total, p) => total + p[key], 0);
  return { processes, rss: sum('rss'), pss: sum('pss') };
}

const mib = (kib) => (kib / 1024).toFixed(1);
const pct = (now, then) => (then ? `${now >= then ? '+' : ''}${(((now - then) / then) * 100).toFixed(1)}%` : '-');

// The downloads' files, of both rounds: every one there with its bytes, none
// renamed (each name was new), no partial file left.
function checkDownloads(folder, results) {
  const names = fs.existsSync(folder) ? fs.readdirSync(folder) : [];
  const ours = names.filter((n) => /^(warm|soak)-.+-\d+\.bin$/.test(n));
  let wrong = 0;
  for (const name of ours) {
    const i = Number(name.match(/-(\d+)\.bin$/)[1]);
    const data = fs.readFileSync(path.join(folder, name));
    const head = Buffer.from(`${name}\n`);
    const expected = Buffer.alloc(data.length);
    for (let k = 0; k < data.length; k++) expected[k] = (k + i) % 251;
    head.copy(expected, 0, 0, Math.min(head.length, data.length));
    if (!data.equals(expected)) wrong++;
  }
  return {
    files: ours.length,
    expected: results.downloads ? 2 * results.downloads.downloads : 0,
    wrong,
    partial: names.filter((n) => n.endsWith('.part')).length,
    renamed: names.filter((n) => / \(\d+\)\.bin$/.test(n)).length,
  };
}

async function main() {
  if (!fs.existsSync(binary)) throw new Error(`${binary} is not built (cmake --build ${buildDir} --target kavro-desktop-bench-soak)`);
  const session = await Session.start();
  let failed = false;
  try {
    const notifications = await NotificationService.start(session);
    const downloadsFolder = path.join(session.env.HOME, 'Downloads');
    // The page reads its options from HOME (the shell takes no arguments).
    const options = {};
    if (process.env.SOAK_ONLY) options.only = process.env.SOAK_ONLY.split(',');
    if (process.env.SOAK_SETTLE_MS) options.settle = Number(process.env.SOAK_SETTLE_MS);
    fs.writeFileSync(path.join(session.env.HOME, 'soak-options.json'), JSON.stringify(options));
    // Under a wrapper (a heap profiler) the tree's root is the wrapper; the
    // memory figures are then the profiler's too.
    const wrapper = process.env.SOAK_WRAPPER;
    const shell = wrapper ? session.launch(wrapper, { args: [binary] }) : session.launch(binary);
    const marks = [];
    const phases = [];
    let phase = null;
    const results = {};
    let read = 0;
    let finished = null;
    const readConsole = () => {
      const messages = shell.consoleMessages();
      for (const { message } of messages.slice(read)) {
        let m;
        if ((m = message.match(/^MARK (\S+)$/))) {
          const memory = readMemory(shell.pid);
          marks.push({ name: m[1], memory });
          if (phase) phase.after = memory;
          phase = null;
        } else if ((m = message.match(/^PHASE (\S+)$/))) {
          phase = { name: m[1], before: marks.length ? marks[marks.length - 1].memory : readMemory(shell.pid), peak: { rss: 0, pss: 0, processes: {} } };
          phases.push(phase);
        } else if (message.startsWith('RESULT ')) {
          const result = JSON.parse(message.slice(7));
          results[result.metric] = result;
          console.log(`${result.metric}: ${JSON.stringify(result)}`);
        } else if (message === 'DONE') {
          finished = { ok: true };
        } else if (message.startsWith('FAILED ')) {
          finished = { ok: false, error: message.slice(7) };
        } else if (process.env.SOAK_VERBOSE) {
          console.log(`page: ${message}`);
        }
      }
      read = messages.length;
      return finished;
    };
    const sampler = setInterval(() => {
      if (!phase || !shell.running) return;
      const memory = readMemory(shell.pid);
      phase.peak.rss = Math.max(phase.peak.rss, memory.rss);
      phase.peak.pss = Math.max(phase.peak.pss, memory.pss);
      for (const p of memory.processes) {
        const peak = (phase.peak.processes[p.kind] = phase.peak.processes[p.kind] || { rss: 0, pss: 0 });
        peak.rss = Math.max(peak.rss, p.rss);
        peak.pss = Math.max(peak.pss, p.pss);
      }
    }, SAMPLE_MS);
    try {
      await waitFor('the soak to finish', readConsole, { timeout: 3600000, interval: 50, abort: () => !readConsole() && shell.gone() });
    } finally {
      clearInterval(sampler);
    }
    const strays = shell.consoleMessages().filter((m) => STRAY_ANSWER.test(m.message)).length;
    const errors = shell.consoleMessages().filter((m) => m.level === 'ERROR').map((m) => m.message);
    const files = checkDownloads(downloadsFolder, results);
    // Every download ends in one "Download complete" notification, the
    // warm-up's too; the stand-in service may still be working through them.
    const downloadsStarted = fs.existsSync(downloadsFolder) ? fs.readdirSync(downloadsFolder).filter((n) => n.endsWith('.bin')).length : 0;
    const announced = () => notifications.shown().filter((n) => n.summary === 'Download complete').length;
    if (results.downloads) await waitFor('every download announced', () => announced() >= downloadsStarted, { timeout: 120000, interval: 500 }).catch(() => {});
    const shown = announced();
    // What the shell wrote, for a closer look at a failed run.
    const logFile = path.join(buildDir, 'bench', 'soak-shell.log');
    fs.writeFileSync(logFile, `${shell.stdout}\n---- stderr\n${shell.stderr}`);
    if (wrapper) {
      // The shell ends as on Quit; the profiler then writes its record.
      const shellPid = processTree(shell.pid).find((pid) => {
        try {
          return fs.readlinkSync(`/proc/${pid}/exe`) === binary;
        } catch {
          return false;
        }
      });
      if (shellPid) process.kill(shellPid, 'SIGTERM');
      await shell.waitForExit(600000);
    }
    await shell.kill();
    await notifications.stop();

    // Per load: the tree and each kind of process, before it, at the most
    // during it and after the rest that follows it.
    const byKind = (memory, kind) => memory.processes.filter((p) => p.kind === kind).reduce((sum, p) => ({ rss: sum.rss + p.rss, pss: sum.pss + p.pss }), { rss: 0, pss: 0 });
    const kinds = ['shell', 'web', 'network'];
    const cell = (m) => `${mib(m.rss).padStart(7)} / ${mib(m.pss).padStart(6)}`;
    console.log("\nSoak: memory of the shell's tree, RSS / PSS in MiB: before each load, at the most during it, and after the rest that follows it");
    console.log(`${'load'.padEnd(10)} ${'process'.padEnd(8)} ${'before'.padStart(16)} ${'peak'.padStart(16)} ${'after'.padStart(16)}  RSS after`);
    for (const p of phases) {
      const rows = [['tree', p.before, p.peak, p.after]].concat(kinds.map((k) => [k, byKind(p.before, k), p.peak.processes[k] || { rss: 0, pss: 0 }, p.after && byKind(p.after, k)]));
      for (const [kind, before, peak, after] of rows) {
        console.log(`${(kind === 'tree' ? p.name : '').padEnd(10)} ${kind.padEnd(8)} ${cell(before).padStart(16)} ${cell(peak).padStart(16)} ${after ? cell(after).padStart(16) : '-'.padStart(16)}  ${after ? pct(after.rss, before.rss) : ''}`);
      }
    }
    const start = marks.find((m) => m.name === 'start');
    const end = marks.find((m) => m.name === 'end');
    if (!finished.ok) {
      failed = true;
      console.log(`\nthe soak page failed: ${finished.error}`);
    }
    if (start && end) {
      console.log('\nEach process, start -> end (RSS / PSS, MiB)');
      for (const p of start.memory.processes) {
        const later = end.memory.processes.find((q) => q.pid === p.pid);
        console.log(`  ${p.kind.padEnd(10)} pid ${String(p.pid).padEnd(8)} ${mib(p.rss)} / ${mib(p.pss)} -> ${later ? `${mib(later.rss)} / ${mib(later.pss)} (${pct(later.rss, p.rss)} RSS, ${pct(later.pss, p.pss)} PSS)` : 'gone'}`);
      }
      for (const p of end.memory.processes) {
        if (!start.memory.processes.some((q) => q.pid === p.pid)) console.log(`  ${p.kind.padEnd(10)} pid ${String(p.pid).padEnd(8)} new -> ${mib(p.rss)} / ${mib(p.pss)}`);
      }
      const within = (now, then) => now <= then * (1 + LEAK_BOUND);
      // Judged on the resident size; PSS also moves with what other
      // programs map of the same libraries.
      const treeOk = within(end.memory.rss, start.memory.rss);
      console.log(`  the tree   ${mib(start.memory.rss)} / ${mib(start.memory.pss)} -> ${mib(end.memory.rss)} / ${mib(end.memory.pss)} (${pct(end.memory.rss, start.memory.rss)} RSS, ${pct(end.memory.pss, start.memory.pss)} PSS): ${treeOk ? 'ok' : 'MISSED'} (RSS within +5%)`);
      if (!treeOk) failed = true;
    }
    console.log('\nChecks');
    for (const [name, result] of Object.entries(results)) {
      console.log(`  ${name.padEnd(10)} ${result.ok ? 'ok' : 'FAILED'}`);
      if (!result.ok) failed = true;
    }
    console.log(`  answers that found no callback: ${strays}${strays ? ' FAILED' : ''}`);
    if (strays) failed = true;
    if (results.downloads) {
      const ok = files.files === files.expected && !files.wrong && !files.partial && !files.renamed && shown === downloadsStarted;
      console.log(`  downloads on disk: ${files.files} of ${files.expected}, ${files.wrong} with wrong bytes, ${files.partial} partial, ${files.renamed} renamed; "Download complete" shown ${shown} times for ${downloadsStarted} downloads (both rounds): ${ok ? 'ok' : 'FAILED'}`);
      if (!ok) failed = true;
    }
    if (errors.length) console.log(`  page console errors: ${errors.length} (first: ${errors[0]})`);
    console.log(`  the shell's output: ${logFile}`);
  } finally {
    await session.stop();
  }
  process.exitCode = failed ? 1 : 0;
}

main().catch((e) => {
  console.error(`soak: ${e.message}`);
  process.exit(1);
});
