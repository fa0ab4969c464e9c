// A 1 GiB download streams to disk: the remote end-to-end shell downloads a
// 1 GiB attachment from the test server into its Downloads folder while the
// shell process's resident memory is sampled; prints the peak and the rate.
// Not part of `make test` or `make bench`:
//
//   node bench/download_bench.js [BUILD_DIR]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { Session } = require('../tests/e2e/lib/session');
const { waitFor } = require('../tests/e2e/lib/wait');

const GiB = 1024 * 1024 * 1024;
const CHUNK = Buffer.alloc(1024 * 1024, 0x5a);

const buildDir = path.resolve(process.argv[2] || 'build');
const cache = fs.readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
const port = Number(cache.match(/^KAVRO_E2E_HTTP_PORT:[A-Z]*=(.*)$/m)[1]);
const shellBinary = path.join(buildDir, 'tests/e2e/kavro-desktop-e2e-remote');

// VmRSS and VmHWM of one process, in MiB.
function memory(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+)`, 'm'))[1]);
  return { rss: kib('VmRSS') / 1024, hwm: kib('VmHWM') / 1024 };
}

async function main() {
  if (!fs.existsSync(shellBinary)) throw new Error(`${shellBinary} is not built`);
  const session = await Session.start({ http: [port] });
  try {
    // 1 GiB, written as fast as the connection takes it.
    session.server.route('/bench/big.bin', (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Disposition': 'attachment; filename="big.bin"', 'Content-Length': String(GiB) });
      let sent = 0;
      const pump = () => {
        while (sent < GiB) {
          sent += CHUNK.length;
          if (!res.write(CHUNK)) return void res.once('drain', pump);
        }
        res.end();
      };
      pump();
    });
    const shell = session.launch(shellBinary);
    await shell.page('main').waitReady({ timeout: 60000 });
    const before = memory(shell.pid);
    const file = path.join(session.env.HOME, 'Downloads', 'big.bin');
    const started = Date.now();
    await shell.page('main').eval(`location.href = '/bench/big.bin';`).catch(() => {});
    let peak = before.rss;
    await waitFor('the 1 GiB download to complete', () => {
      peak = Math.max(peak, memory(shell.pid).rss);
      return fs.existsSync(file) && fs.statSync(file).size === GiB;
    }, { timeout: 600000, interval: 50, abort: () => shell.gone() });
    const seconds = (Date.now() - started) / 1000;
    const after = memory(shell.pid);
    console.log(`shell process resident memory: ${before.rss.toFixed(1)} MiB before, ${peak.toFixed(1)} MiB at the most during the 1 GiB download (sampled), peak (VmHWM) ${after.hwm.toFixed(1)} MiB`);
    console.log(`1 GiB in ${seconds.toFixed(1)} s (${(GiB / 1e6 / seconds).toFixed(0)} MB/s)`);
    fs.rmSync(file);
  } finally {
    await session.stop();
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
