// Pages that cannot be shown: the web application unreachable, and a page
// whose web process ended. The window stays, shows the shell's own page
// saying what happened, and brings the page back.
'use strict';
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { webProcesses } = require('./lib/processes');
const { Session } = require('./lib/session');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);
const APP = `http://127.0.0.1:${HTTP_PORT}/app`;
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
const UNREACHABLE = new RegExp(`^Cannot reach Kavro Racing Analytics — The server is not answering\\. It may be down or restarting\\. ${escape(APP)}$`);
const TOO_SLOW = new RegExp(`^Cannot reach Kavro Racing Analytics — The server took too long to answer\\. ${escape(APP)}$`);
const TRYING_AGAIN = new RegExp(`^Trying again: ${escape(APP)}$`);

describe('pages that cannot be shown', () => {
  const session = Session.shared({ http: [HTTP_PORT] }, {
    afterEach: async () => {
      session.server.release();
      if (!session.server.servers.length) await session.server.start();
    },
  });

  const count = (shell, pattern) => shell.consoleMessages().filter((m) => pattern.test(m.message)).length;

  test('with the web application down the window says so, and shows the application once it is back', { timeout: 60000 }, async () => {
    await session.server.stop();
    const shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    const main = await shell.waitForWindow({ role: 'main' });
    await shell.waitForLog(UNREACHABLE);
    assert.equal(main.title, 'Kavro — Kavrolytics');

    await session.server.start();
    // The automatic retry, a few seconds later.
    await shell.page('main').waitReady({ timeout: 30000 });
    assert.equal(await shell.page('main').eval('return location.href'), APP);
    assert.equal(count(shell, TRYING_AGAIN), 0, 'nobody pressed Try again');
  });

  test('a server that takes the request and never answers is shown as too slow, and the page comes once it answers', { timeout: 60000 }, async () => {
    session.server.hold('/app');
    const shell = session.launch(env.KAVRO_E2E_SHELL_IMPATIENT);  // waits 3 s for an answer
    const main = await shell.waitForWindow({ role: 'main' });
    await shell.waitForLog(TOO_SLOW, { timeout: 20000 });
    assert.equal(main.title, 'Kavro — Kavrolytics');
    // Still held: the automatic retry waits and gives up again.
    await shell.waitFor('the retry to be shown as too slow again', () => count(shell, TOO_SLOW) >= 2, { timeout: 20000 });

    session.server.release();
    await shell.page('main').waitReady({ timeout: 30000 });
    assert.equal(await shell.page('main').eval('return location.href'), APP);
  });

  test('Enter on the page tries again at once', { timeout: 60000 }, async () => {
    await session.server.stop();
    const shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    const main = await shell.waitForWindow({ role: 'main' });
    await shell.waitForLog(UNREACHABLE);

    // Still down: Enter tries, and the page comes back saying so.
    await main.key('Return');
    await shell.waitForLog(TRYING_AGAIN);
    await shell.waitFor('the page to say again that the server is not answering', () => count(shell, UNREACHABLE) >= 2);

    await session.server.start();
    const tries = count(shell, TRYING_AGAIN);
    await main.key('Return');
    await shell.waitFor('Try again to be pressed a second time', () => count(shell, TRYING_AGAIN) > tries);
    await shell.page('main').waitReady({ timeout: 30000 });
  });

  test('a crashed page process leaves the window saying so, and Try again reloads the page with a working bridge', { timeout: 60000 }, async () => {
    const shell = session.launch(env.KAVRO_E2E_SHELL_LOCAL);
    const main = await shell.waitForWindow({ role: 'main' });
    await shell.page('main').waitReady();
    // An address with a fragment: Try again must load it, not jump to the fragment.
    await shell.page('main').eval('location.hash = "lap3"');
    const href = await shell.page('main').eval('return location.href');
    assert.match(href, /#lap3$/);
    const crashedPage = session.server.agents.get('main').page;
    const victims = webProcesses(shell.pid);
    assert.ok(victims.length > 0, 'the shell has a web process');
    for (const pid of victims) process.kill(pid, 'SIGKILL');

    await shell.waitForLog(new RegExp(`^The page stopped unexpectedly — The page's process ended unexpectedly\\. ${escape(href)}$`));
    assert.ok(shell.running, 'the shell is still running');
    assert.deepEqual((await shell.windows()).map((w) => w.role), ['main'], 'the window is still there');

    await main.key('Return');
    await shell.waitForLog(new RegExp(`^Trying again: ${escape(href)}$`));
    await shell.waitFor('the page to come back', () => session.server.agents.get('main')?.page !== crashedPage);
    const info = await shell.page('main').eval('return await window.__BRIDGE__.core.invoke("get_platform_info")');
    assert.equal(info.app_version, '1.0.3');
  });

  test('windows that shared a web process share one again once Try again has brought each back after it crashed', { timeout: 120000 }, async () => {
    const shell = session.launch(env.KAVRO_E2E_SHELL_LOCAL);
    await shell.page('main').waitReady();
    const opened = await shell.page('main').eval(`
      return window.__BRIDGE_INTERNALS__.invoke('open_multi_display', { sessionId: 'crash0123456789' })
        .then(() => 'opened', (e) => String(e))`);
    assert.equal(opened, 'opened');
    const labels = ['main', 'map_crash012', 'charts_crash012', 'laps_crash012'];
    const pages = new Map();
    for (const label of labels) {
      await shell.page(label).waitReady({ timeout: 30000 });
      pages.set(label, { href: await shell.page(label).eval('return location.href'), agent: session.server.agents.get(label).page });
    }
    const processes = () => webProcesses(shell.pid);
    assert.equal(processes().length, 1, 'one web process for the four windows');
    process.kill(processes()[0], 'SIGKILL');

    for (const { href } of pages.values())
      await shell.waitForLog(new RegExp(`^The page stopped unexpectedly — The page's process ended unexpectedly\\. ${escape(href)}$`));
    for (const win of await shell.windows()) {
      const { href, agent } = pages.get(win.role);
      await win.key('Return');
      await shell.waitForLog(new RegExp(`^Trying again: ${escape(href)}$`));
      await shell.waitFor(`the page of "${win.role}" to come back`, () => session.server.agents.get(win.role)?.page !== agent, { timeout: 30000 });
      await shell.page(win.role).waitReady();
    }
    for (const label of labels) {
      const echo = await shell.page(label).eval(`return window.__BRIDGE_INTERNALS__.invoke('plugin:test|echo', { back: ${JSON.stringify(label)} })`);
      assert.deepEqual(echo, { back: label }, `the bridge of "${label}"`);
    }
    // The killed process may linger a moment until it is reaped.
    await shell.waitFor('the four windows to be in one web process again', () => processes().length === 1, {
      timeout: 10000,
      describe: () => `${processes().length} web processes: ${processes().join(', ')}`,
    });
  });
});
