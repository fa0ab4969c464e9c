// (c) read_file from a page of the shell's own (bench/fs_pages): throughput
// of 1 MiB and 100 MiB files and the shell process's peak resident memory,
// beside the floor's 16 MiB raw answer measured in the same session.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { waitFor } = require('../tests/e2e/lib/wait');

const MiB = 1024 * 1024;
const FILES = { 'bench-1MiB.bin': MiB, 'bench-100MiB.bin': 100 * MiB };

function patternFile(file, bytes) {
  const data = Buffer.alloc(bytes);
  for (let i = 0; i < bytes; i++) data[i] = i % 251;
  fs.writeFileSync(file, data);
}

// VmHWM and VmRSS of one process, in MiB.
function memory(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+)`, 'm'))[1]);
  return { hwmMiB: kib('VmHWM') / 1024, rssMiB: kib('VmRSS') / 1024 };
}

// Runs a benchmark page to its "DONE"; samples memory at each "MARK".
async function runPage(session, what, launch) {
  const shell = launch();
  const marks = {};
  const seen = () => {
    for (const m of shell.consoleMessages()) {
      const mark = /^MARK (\S+)$/.exec(m.message);
      if (mark && !marks[mark[1]]) marks[mark[1]] = memory(shell.pid);
    }
    return shell.consoleMessages().some((m) => m.message === 'DONE');
  };
  await waitFor(`the ${what} page to finish`, seen, { timeout: 600000, interval: 50, abort: () => !seen() && shell.gone() });
  const results = Object.fromEntries(
    shell.consoleMessages()
      .filter((m) => m.message.startsWith('RESULT '))
      .map((m) => JSON.parse(m.message.slice(7)))
      .map((r) => [r.metric, r]),
  );
  await shell.kill();
  return { results, marks };
}

async function run(session, { binaries, baseUrl, header, row }) {
  session.newHome();
  for (const [name, bytes] of Object.entries(FILES)) patternFile(path.join(session.homeEnv.HOME, name), bytes);
  const floor = await runPage(session, 'floor blob', () =>
    session.launch(binaries.floor, { args: [`${baseUrl.origin}/bridge/app?only=blob`] }),
  );
  const kavro = await runPage(session, 'file-read', () => session.launch(binaries.kavroFs));
  const rate = (side, metric) => side.results[metric] && side.results[metric].median_MB_per_s;
  const floorRate = rate(floor, 'blob_16MiB');
  header('(c) read_file from a local page (MB/s, medians), against the floor\'s 16 MiB raw answer');
  const target = (f, k) => k >= 0.8 * f;
  row('read_file 1 MiB, >= 0.8x', floorRate, rate(kavro, 'read_1MiB'), target);
  row('read_file 100 MiB, >= 0.8x', floorRate, rate(kavro, 'read_100MiB'), target);
  const base = kavro.marks.baseline, big = kavro.marks.read_100MiB;
  let failed = false;
  if (base && big) {
    const growth = big.hwmMiB - base.hwmMiB;
    console.log(
      `shell process peak RSS: ${base.hwmMiB.toFixed(1)} MiB before reading, ${big.hwmMiB.toFixed(1)} MiB after the ` +
        `100 MiB reads: +${growth.toFixed(1)} MiB (target <= file size + 32 = 132 MiB) ${growth <= 132 ? 'ok' : 'MISSED'}`,
    );
  } else {
    failed = true;
    console.log(`problem: memory marks missing: ${JSON.stringify(kavro.marks)}`);
  }
  for (const [side, r] of Object.entries({ floor, kavro })) {
    for (const res of Object.values(r.results)) {
      if (res.metric === 'error' || res.errors) {
        failed = true;
        console.log(`problem (${side}): ${JSON.stringify(res)}`);
      }
    }
  }
  return failed;
}

module.exports = { run, runPage };
