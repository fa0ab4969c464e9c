// The tray entries and the tray menu, read and clicked over D-Bus as a
// StatusNotifierItem host would.
'use strict';
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { Session, sleep } = require('./lib/session');
const { assertCentred, assertExits, assertInnerSize } = require('./lib/expect');

const HTTP_PORT = Number(process.env.KAVRO_E2E_HTTP_PORT || 17811);
const TOOLTIP = 'Kavro Racing Analytics';

describe('the tray', () => {
  const session = Session.shared({ http: [HTTP_PORT] });

  // Starts the shell and waits for its main window and both tray entries.
  async function start() {
    const shell = session.launch(process.env.KAVRO_E2E_SHELL_REMOTE);
    const main = await shell.waitForWindow({ role: 'main' });
    const entries = await shell.waitForTrayEntries(2);
    const withMenus = await session.tray.withMenus(entries);
    assert.equal(withMenus.length, 1, `exactly one tray entry should carry the menu: ${JSON.stringify(withMenus)}`);
    const choose = (label) => session.tray.choose(withMenus[0], label);
    return { shell, main, entries, menuEntry: withMenus[0].entry, menu: withMenus[0].menu, choose };
  }

  test('a configured entry and a menu entry are on the bus with the product tooltip and a 512x512 icon', { timeout: 60000 }, async () => {
    const { shell, entries } = await start();
    await sleep(500);
    assert.equal((await shell.trayEntries()).length, 2, 'no further tray entries appear');
    for (const { name, props } of entries) {
      assert.equal(props?.ToolTip?.title, TOOLTIP, `tooltip of ${name}`);
      assert.ok(
        props.IconPixmap.some((p) => p.width === 512 && p.height === 512 && p.bytes === 512 * 512 * 4),
        `${name} has no 512x512 icon: ${JSON.stringify(props.IconPixmap)}`,
      );
    }
  });

  test('the tray menu offers exactly Open Dashboard, Open Pro Studio and Quit Kavro', { timeout: 60000 }, async () => {
    const { menu } = await start();
    const items = menu.children.map((c) => ({ label: c.label, type: c.type ?? 'standard', enabled: c.enabled ?? true, visible: c.visible ?? true }));
    assert.deepEqual(
      items,
      ['Open Dashboard', 'Open Pro Studio', 'Quit Kavro'].map((label) => ({ label, type: 'standard', enabled: true, visible: true })),
    );
  });

  test('Open Pro Studio opens the centred 1400x900 Pro Studio window on /pro once', { timeout: 60000 }, async () => {
    const { shell, main, choose } = await start();
    await choose('Open Pro Studio');
    const pro = await shell.waitForWindow({ role: 'pro_studio' });
    assert.equal(pro.title, 'Kavro Pro Studio');
    const g = await assertInnerSize(shell, pro, { width: 1400, height: 900 });
    assertCentred(g, 'the Pro Studio window');
    await session.server.waitForRequest({ method: 'GET', path: '/pro', query: '' }, { abort: () => shell.gone() });

    // Choosing it again while it is open changes nothing, not even the focus.
    await main.activate();
    await shell.waitFor('the main window to be active', () => main.isActive());
    const requests = session.server.requestsMatching({ path: '/pro' }).length;
    await choose('Open Pro Studio');
    await sleep(1000);
    assert.equal((await shell.windows()).filter((w) => w.role === 'pro_studio').length, 1, 'one Pro Studio window');
    assert.ok(await main.isActive(), 'the main window keeps the focus');
    assert.deepEqual(await pro.geometry(), g);
    assert.equal(session.server.requestsMatching({ path: '/pro' }).length, requests, 'no new load of /pro');
  });

  test('Open Dashboard brings the main window forward, but leaves it minimized', { timeout: 60000 }, async () => {
    const { shell, main, choose } = await start();
    await choose('Open Pro Studio');
    const pro = await shell.waitForWindow({ role: 'pro_studio' });
    await shell.waitFor('the Pro Studio window to be active', () => pro.isActive());

    await choose('Open Dashboard');
    await shell.waitFor('the main window to be active', () => main.isActive());

    await main.minimize();
    await shell.waitFor('the main window to be minimized', () => main.isMinimized());
    await choose('Open Dashboard');
    await sleep(1000);
    assert.ok(await main.isMinimized(), 'the main window stays minimized');
  });

  test('a peer naming the menu items tens of thousands of times in one call gets one answer per item and one action per click, and the entry stays', { timeout: 90000 }, async () => {
    const { shell, entries, menuEntry, menu } = await start();
    const loads = session.server.requestsMatching({ path: '/pro' }).length;
    const ids = menu.children.map((c) => c.id);
    const unknown = Math.max(...ids) + 100;
    const answered = await session.tray.groupProperties(menuEntry, 200000, [...ids, unknown, ...ids.slice().reverse()]);
    assert.deepEqual(answered.ids, ids, 'each item answered once');

    const pro = menu.children.find((c) => c.label === 'Open Pro Studio').id;
    const outcome = await session.tray.eventGroup(menuEntry, 50000, [[pro, 'clicked'], [unknown, 'clicked'], [pro, 'hovered']]);
    assert.deepEqual(outcome.errors, [unknown], 'the unknown id reported once');
    await shell.waitForWindow({ role: 'pro_studio' });
    const proLoads = () => session.server.requestsMatching({ path: '/pro' }).length;
    await shell.waitFor('the Pro Studio page to load', () => proLoads() > loads);

    // Both entries are still on the bus and the menu still answers.
    assert.deepEqual((await shell.trayEntries()).map((e) => e.name).sort(), entries.map((e) => e.name).sort());
    assert.deepEqual((await session.tray.menu(menuEntry)).children.map((c) => c.label), ['Open Dashboard', 'Open Pro Studio', 'Quit Kavro']);
    assert.equal((await shell.windows()).filter((w) => w.role === 'pro_studio').length, 1, 'one Pro Studio window');
    assert.equal(proLoads(), loads + 1, 'one load of /pro');
  });

  test('Quit Kavro ends the process with status 0', { timeout: 60000 }, async () => {
    const { shell, choose } = await start();
    await choose('Quit Kavro');
    await assertExits(shell, 0);
  });
});
