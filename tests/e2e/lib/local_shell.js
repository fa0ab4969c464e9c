// The set-up most test files share: a session with the test server on the
// http port, the local-page shell launched in it (the shell's own pages,
// with the "test" service granted), and its main page ready.
//
//   const local = localShell({ windows: ['charts_x'] });
//   let shell;
//   before(() => ({ shell } = local));   // after the fixture's own `before`
//
// Registers the enclosing suite's before/after hooks; the returned object's
// `session`, `shell` and `main` (the main window) are set once the fixture's
// `before` has run.
'use strict';
const nodeTest = require('node:test');
const { Session } = require('./session');

const HTTP_PORT = Number(process.env.KAVRO_E2E_HTTP_PORT || 17811);

// Options: `prepare(session)` runs before the launch and may return
// environment variables for the shell; `windows` are labels of further local
// windows to open (on /app) once the main page is ready; `binary` is another
// local-page shell (one with other grants).
function localShell({ prepare, windows = [], binary = process.env.KAVRO_E2E_SHELL_LOCAL } = {}) {
  const fixture = { session: null, shell: null, main: null };
  nodeTest.before(async () => {
    fixture.session = await Session.start({ http: [HTTP_PORT] });
    const env = (prepare && (await prepare(fixture.session))) || {};
    fixture.shell = fixture.session.launch(binary, { env });
    fixture.main = await fixture.shell.waitForWindow({ role: 'main' });
    // A loaded machine can be slow to start the first web process.
    await fixture.shell.page('main').waitReady({ timeout: 30000 });
    for (const label of windows) await fixture.shell.openLocalWindow(label);
  });
  nodeTest.after(() => fixture.session?.stop());
  return fixture;
}

module.exports = { localShell, HTTP_PORT };
