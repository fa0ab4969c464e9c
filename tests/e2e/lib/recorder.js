// Stand-in programs that record each start: installed on a folder of the
// shell's search path (as `xdg-open`, say), each appends one JSON line per
// start, { program, args }, to the record file, which `recordedStarts` reads back.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const script = (record) => `#!/usr/bin/env node
require('fs').appendFileSync(${JSON.stringify(record)},
  JSON.stringify({ program: require('path').basename(process.argv[1]), args: process.argv.slice(2) }) + '\\n');
`;

// Writes a recorder under each of `names` in `bin`.
function installRecorders(bin, names, record) {
  for (const name of names) fs.writeFileSync(path.join(bin, name), script(record), { mode: 0o755 });
}

// The starts recorded so far, in order.
function recordedStarts(record) {
  if (!fs.existsSync(record)) return [];
  return fs.readFileSync(record, 'utf8').trim().split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

module.exports = { installRecorders, recordedStarts };
