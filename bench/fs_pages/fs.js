// File-read benchmark page, one of the benchmark shell's own documents:
// reads the files the runner put in HOME with fs.readFile and reports the
// throughput as "RESULT {json}" lines. "MARK <name>" lines, each followed by
// a pause, let the runner sample the shell's peak memory between phases.
(function () {
  'use strict';
  const PAUSE_MS = 1500;
  const PHASES = [
    { name: 'read_1MiB', file: 'bench-1MiB.bin', bytes: 1024 * 1024, reps: 40 },
    { name: 'read_100MiB', file: 'bench-100MiB.bin', bytes: 100 * 1024 * 1024, reps: 3 },
  ];
  const fs = window.__BRIDGE__.fs;
  const log = document.getElementById('log');
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const median = (xs) => {
    const s = xs.slice().sort((a, b) => a - b);
    return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  };
  function say(line) {
    console.log(line);
    log.textContent += '\n' + line;
  }

  async function phase({ name, file, bytes, reps }) {
    const rates = [];
    let errors = 0;
    for (let r = 0; r < reps; r++) {
      const a = performance.now();
      const data = await fs.readFile(file, { baseDir: fs.BaseDirectory.Home });
      const ms = performance.now() - a;
      if (data.length !== bytes || data[bytes - 1] !== (bytes - 1) % 251) errors++;
      rates.push(bytes / 1e6 / (ms / 1000));
    }
    say('RESULT ' + JSON.stringify({ metric: name, reps: reps, median_MB_per_s: +median(rates).toFixed(1), errors: errors }));
  }

  async function main() {
    try {
      say('MARK baseline');
      await sleep(PAUSE_MS);
      for (const p of PHASES) {
        await phase(p);
        say('MARK ' + p.name);
        await sleep(PAUSE_MS);
      }
    } catch (e) {
      say('RESULT ' + JSON.stringify({ metric: 'error', error: String((e && e.message) || e) }));
    }
    console.log('DONE');
  }

  if (document.readyState === 'complete') setTimeout(main, 0);
  else window.addEventListener('load', () => setTimeout(main, 0));
})();
