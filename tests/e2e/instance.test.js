// One instance per session: a second launch on the same session bus hands
// over to the running shell, which brings its main window forward (or opens
// it again), and ends with status 0.
'use strict';
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { Session } = require('./lib/session');
const { assertExits } = require('./lib/expect');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);

describe('one instance', () => {
  const session = Session.shared({ http: [HTTP_PORT] });

  // Launches the shell again and checks that the launch ended with 0 having
  // shown nothing of its own.
  async function launchAgain() {
    const again = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    await assertExits(again, 0);
    assert.equal(again.stderr, '', 'the second launch says nothing');
    assert.deepEqual(await session.tray.entries(again.pid), [], 'the second launch has no tray entry');
    return again;
  }

  async function start() {
    const shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    const main = await shell.waitForWindow({ role: 'main' });
    await shell.waitForTrayEntries(2);
    return { shell, main };
  }

  test('a second launch brings the minimized main window to the front and ends with status 0', { timeout: 60000 }, async () => {
    const { shell, main } = await start();
    await main.minimize();
    await shell.waitFor('the main window to be minimized', () => main.isMinimized());

    await launchAgain();
    await shell.waitFor('the main window to be shown and active', async () => !(await main.isMinimized()) && (await main.isActive()));
    assert.deepEqual((await session.x11.windows()).map((w) => w.pid), [shell.pid], 'every window belongs to the first shell');
    assert.equal((await session.tray.entries()).length, 2, 'two tray entries on the bus, both the first shell\'s');
  });

  test('a second launch opens the main window again where the user closed it while another window stayed open', { timeout: 60000 }, async () => {
    const { shell, main } = await start();
    const entries = await shell.trayEntries();
    let opened = false;
    for (const entry of entries) {
      const menu = await session.tray.menu(entry).catch(() => null);
      const item = menu?.children.find((c) => c.label === 'Open Pro Studio');
      if (item) await session.tray.click(entry, item.id), (opened = true);
    }
    assert.ok(opened, 'the tray menu offers Open Pro Studio');
    await shell.waitForWindow({ role: 'pro_studio' });
    await main.close();
    await shell.waitFor('the main window to close', async () => !(await shell.windows()).some((w) => w.role === 'main'));

    await launchAgain();
    const reopened = await shell.waitForWindow({ role: 'main' });
    assert.equal(reopened.title, 'Kavro — Kavrolytics');
    await shell.waitFor('the reopened main window to be active', () => reopened.isActive());
    assert.ok(shell.running);
  });
});
