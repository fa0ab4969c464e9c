// (e) 10,000 create/close cycles of each kind of resource a page holds
// (images, menus, tray entries) from a page of the shell's own
// (bench/resources_pages): the shell process's resident memory after the
// cycles against before them (target: within 5%), and the time a cycle
// takes. Runs alone as `node bench/resources_bench.js [BUILD_DIR]`.
'use strict';
const path = require('node:path');
const { runPage } = require('./fs_bench');

async function run(session, { binaries }) {
  session.newHome();
  const { results, marks } = await runPage(session, 'resources', () => session.launch(binaries.kavroResources));
  console.log('\n(e) 10,000 create/close cycles of each resource from a local page: shell RSS after against before');
  let failed = false;
  for (const result of Object.values(results)) {
    const kind = result.metric;
    if (kind === 'error') {
      failed = true;
      console.log(`problem: ${result.error}`);
      continue;
    }
    if (result.skipped) {
      console.log(`${kind.padEnd(18)} skipped: ${result.skipped}`);
      continue;
    }
    const start = marks[`${kind}-start`], end = marks[`${kind}-end`];
    if (!start || !end) {
      failed = true;
      console.log(`problem: memory marks of ${kind} missing`);
      continue;
    }
    const ratio = end.rssMiB / start.rssMiB;
    console.log(
      `${kind.padEnd(18)} ${start.rssMiB.toFixed(1)} MiB -> ${end.rssMiB.toFixed(1)} MiB (${ratio.toFixed(3)}x, ` +
        `target <= 1.05x) ${ratio <= 1.05 ? 'ok' : 'MISSED'}; ${result.us_per_cycle} us a cycle`,
    );
  }
  return failed;
}

module.exports = { run };

if (require.main === module) {
  const { Session } = require('../tests/e2e/lib/session');
  const buildDir = path.resolve(process.argv[2] || 'build');
  const binaries = { kavroResources: path.join(buildDir, 'bench/kavro-desktop-bench-resources') };
  (async () => {
    const session = await Session.start();
    try {
      process.exitCode = (await run(session, { binaries })) ? 1 : 0;
    } finally {
      await session.stop();
    }
  })().catch((e) => {
    console.error(`bench: ${e.message}`);
    process.exit(1);
  });
}
