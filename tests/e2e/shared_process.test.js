// Windows of the web application share one web process, and each keeps its
// own label, page scripts and bridge; a page that leaves for another site
// gets a process of its own; a crash leaves every window able to come back.
'use strict';
const assert = require('node:assert/strict');
const { before, describe, test } = require('node:test');
const { HTTP_PORT, localShell } = require('./lib/local_shell');
const { webProcesses } = require('./lib/processes');

const ANALYSIS = ['map_share012', 'charts_share012', 'laps_share012'];
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');

describe('one web process for the windows of the web application', () => {
  const local = localShell();
  let session;
  let shell;
  before(async () => {
    ({ session, shell } = local);
    const opened = await shell.page('main').eval(`
      return window.__BRIDGE_INTERNALS__.invoke('open_multi_display', { sessionId: 'share0123456789' })
        .then(() => 'opened', (e) => String(e))`);
    assert.equal(opened, 'opened');
    for (const label of ANALYSIS) await shell.page(label).waitReady({ timeout: 30000 });
  });

  const processCount = () => webProcesses(shell.pid).length;
  let shared;

  test('the main window and the three analysis windows run in one web process, each with its own label and bridge', { timeout: 60000 }, async () => {
    [shared] = webProcesses(shell.pid);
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
    // At least two: the engine may also start a spare process for the next
    // swap. The crash test below shows this page really left the shared one.
    await shell.waitFor('a second web process', () => processCount() >= 2, { timeout: 15000, describe: () => `${processCount()} web processes` });
    assert.equal(await shell.page(label).eval('return window.__BRIDGE_INTERNALS__.metadata.currentWindow.label'), label);
    // The others still answer from the shared process.
    assert.equal(await shell.page('main').eval('return location.origin'), 'bridge://localhost');
  });

  test('a crash of the shared process leaves every window in it saying so, and Try again brings each page back with its bridge', { timeout: 120000 }, async () => {
    // The window that left for another site has a process of its own.
    const labels = ['main', ...ANALYSIS.slice(1)];
    const pages = new Map();
    for (const label of labels) {
      const href = await shell.page(label).eval('return location.href');
      pages.set(label, { href, agent: session.server.agents.get(label).page });
    }
    process.kill(shared, 'SIGKILL');

    for (const { href } of pages.values())
      await shell.waitForLog(new RegExp(`^The page stopped unexpectedly — The page's process ended unexpectedly\\. ${escape(href)}$`));
    assert.deepEqual((await shell.windows()).map((w) => w.role).sort(), ['main', ...ANALYSIS].sort(), 'every window is still there');
    // The window that left for another site never saw the crash.
    assert.equal(await shell.page(ANALYSIS[0]).eval('return location.origin'), `http://127.0.0.1:${HTTP_PORT}`, 'the page in its own process');

    for (const win of (await shell.windows()).filter((w) => labels.includes(w.role))) {
      const { href, agent } = pages.get(win.role);
      await win.key('Return');
      await shell.waitForLog(new RegExp(`^Trying again: ${escape(href)}$`));
      await shell.waitFor(`the page of "${win.role}" to come back`, () => {
        const now = session.server.agents.get(win.role);
        return now && now.page !== agent;
      }, { timeout: 30000 });
      const echo = await shell.page(win.role).eval(`return window.__BRIDGE_INTERNALS__.invoke('plugin:test|echo', { again: ${JSON.stringify(win.role)} })`);
      assert.deepEqual(echo, { again: win.role }, `the bridge of "${win.role}" after the crash`);
    }
  });
});
