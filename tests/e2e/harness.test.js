// Checks the harness itself against the floor shell (a bare GTK + WebKit
// window, built from ../shared/bench): when these pass and a shell test
// fails, the fault is the shell's, not the session's.
'use strict';
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { spawn } = require('node:child_process');
const { Session } = require('./lib/session');
const { TestServer } = require('./lib/server');
const { assertExits } = require('./lib/expect');
const { waitFor } = require('./lib/wait');

const FLOOR = process.env.KAVRO_E2E_FLOOR_SHELL;
const PORT = Number(process.env.KAVRO_E2E_HTTP_PORT || 17811);

describe('the end-to-end harness', { skip: !FLOOR && 'the floor shell was not built (no ../shared/bench)' }, () => {
  let session;
  before(async () => {
    session = await Session.start({ http: [PORT] });
  });
  after(() => session?.stop());

  test('drives a page, reads its console and handles its window as a user would', { timeout: 60000 }, async () => {
    const floor = session.launch(FLOOR, { args: [`http://127.0.0.1:${PORT}/app`] });
    const win = await floor.waitForWindow({ title: 'floor_shell' });

    const page = session.server.page('unlabelled');
    assert.equal(await page.eval('return location.pathname'), '/app');
    await assert.rejects(page.eval('throw "refused"'), { pageError: 'refused' });
    await page.eval('console.log("agent " + 6 * 7)');
    await floor.waitForLog(/^agent 42$/);

    const g = await win.geometry();
    assert.deepEqual([g.width, g.height], [1280, 800]);
    assert.deepEqual(g.screen, { width: 1920, height: 1080 });
    assert.ok(g.frame.top > 0, 'openbox decorates the window');

    await win.minimize();
    await floor.waitFor('the window to be minimized', () => win.isMinimized());
    await win.close();
    await assertExits(floor, 0);
  });
});

describe('a test server whose port is taken', () => {
  test('names the port and the process that holds it', { timeout: 30000 }, async () => {
    const taken = PORT + 3;
    const holder = spawn(process.execPath, ['-e', `require('node:net').createServer().listen(${taken}, '127.0.0.1', () => console.log('listening'))`], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    try {
      let out = '';
      holder.stdout.on('data', (d) => (out += d));
      await waitFor(`the holder to listen on ${taken}`, () => out.includes('listening'), { timeout: 10000 });
      const server = new TestServer([{ port: taken }]);
      await assert.rejects(server.start(), (e) => {
        assert.match(e.message, new RegExp(`cannot listen on 127\\.0\\.0\\.1:${taken}: .*EADDRINUSE`));
        assert.match(e.message, new RegExp(`port ${taken} is held \\(LISTEN\\) by pid ${holder.pid} \\(.*node.*createServer`));
        return true;
      });
    } finally {
      holder.kill();
    }
  });
});
