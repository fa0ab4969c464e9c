// Windows of the web application share one web process, and each keeps its
// own label, page scripts and bridge; a page that leaves for another site
// gets a process of its own.
'use strict';
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { webProcesses } = require('./lib/processes');
const { Session } = require('./lib/session');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);
const ANALYSIS = ['map_share012', 'charts_share012', 'laps_share012'];

describe('one web process for the windows of the web application', () => {
  let session;
  let shell;
  before(async () => {
    session = await Session.start({ http: [HTTP_PORT] });
    shell = session.launch(env.KAVRO_E2E_SHELL_LOCAL);
    await shell.page('main').waitReady({ timeout: 30000 });
    const opened = await shell.page('main').eval(`
      return window.__BRIDGE_INTERNALS__.invoke('open_multi_display', { sessionId: 'share0123456789' })
        .then(() => 'opened', (e) => String(e))`);
    assert.equal(opened, 'opened');
    for (const label of ANALYSIS) await shell.page(label).waitReady({ timeout: 30000 });
  });
  after(() => session?.stop());

  const processCount = () => webProcesses(shell.pid).length;

  test('the main window and the three analysis windows run in one web process, each with its own label and bridge', { timeout: 60000 }, async () => {
    assert.equal(processCount(), 1, 'web processes of the shell');
    for (const label of ['main', ...ANALYSIS]) {
      const seen = await shell.page(label).eval(`
        const internals = window.__BRIDGE_INTERNALS__;
        return {
          window: internals.metadata.currentWindow.label,
          webview: internals.metadata.currentWebview.label,
          echo: await internals.invoke('plugin:test|echo', { from: ${JSON.stringify(label)} }),
        };`);
      assert.deepEqual(seen, { window: label, webview: label, echo: { from: label } }, `the page of window "${label}"`);
    }
  });

  test('a window that navigates to another site moves to a web process of its own and keeps its label', { timeout: 60000 }, async () => {
    const [label] = ANALYSIS;
    const away = `http://127.0.0.1:${HTTP_PORT}/app`;
    await shell.page(label).eval(`setTimeout(() => { location.href = ${JSON.stringify(away)}; }, 0);`);
    await shell.page(label).waitReady({ href: /^http:\/\/127\.0\.0\.1:/, timeout: 30000 });
    await shell.waitFor('a second web process', () => processCount() === 2, { timeout: 15000, describe: () => `${processCount()} web processes` });
    assert.equal(await shell.page(label).eval('return window.__BRIDGE_INTERNALS__.metadata.currentWindow.label'), label);
    // The others still answer from the shared process.
    assert.equal(await shell.page('main').eval('return location.origin'), 'bridge://localhost');
  });
});
