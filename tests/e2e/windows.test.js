// The shell's own commands called from its own page: platform information
// and the secondary windows, seen through X11 and through each window's page.
'use strict';
const assert = require('node:assert/strict');
const { before, describe, test } = require('node:test');
const { localShell } = require('./lib/local_shell');
const { inPage } = require('./lib/page_prelude');
const { assertCentred, assertInnerSize } = require('./lib/expect');

const INVALID_LABEL = 'Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.';

describe("the shell's commands", () => {
  const local = localShell();
  let shell;
  let main;
  before(() => ({ shell, main } = local));

  // Calls a command from the main page; { ok } or { error }.
  const call = (command, args) =>
    inPage(shell, 'main', `return settle(invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}))`);

  const rolesOf = async (prefix) => (await shell.windows()).map((w) => w.role).filter((r) => r.startsWith(prefix));

  // Activates the main window, so that a later focus request shows.
  async function activateMain() {
    await main.activate();
    await shell.waitFor('the main window to be active', () => main.isActive());
  }

  // Closes the windows with these roles. Each page's agent holds a long poll
  // to the test server, and the web view allows a handful of connections per
  // host, so the tests keep few windows open.
  async function closeWindows(roles) {
    for (const win of await shell.windows()) if (roles.includes(win.role)) await win.close();
    await shell.waitFor(`the windows ${roles.join(', ')} to close`, async () => (await shell.windows()).every((w) => !roles.includes(w.role)));
  }

  // Waits until the window with this role is the active one.
  const waitActive = (role) =>
    shell.waitFor(`the window "${role}" to be active`, async () => {
      const win = (await shell.windows()).find((w) => w.role === role);
      return win && (await win.isActive());
    });

  test('get_platform_info answers compact JSON with os, arch, version and app_version', { timeout: 30000 }, async () => {
    const { answer, text } = await shell.page('main').eval(`
      const internals = window.__BRIDGE_INTERNALS__;
      const realFetch = window.fetch;
      let text;
      // Reads the response body as the transport received it.
      window.fetch = async (...args) => {
        const response = await realFetch(...args);
        text = await response.clone().text();
        return response;
      };
      try {
        const answer = await internals.invoke('get_platform_info', { extra: 'ignored' });
        return { answer, text };
      } finally {
        window.fetch = realFetch;
      }`);
    assert.deepEqual(Object.keys(answer), ['os', 'arch', 'version', 'app_version']);
    assert.equal(answer.os, 'linux');
    assert.equal(answer.app_version, '1.0.3');
    assert.equal(answer.arch, { x64: 'x86_64', arm64: 'aarch64' }[process.arch] ?? answer.arch);
    assert.equal(typeof answer.version, 'string');
    assert.equal(text, JSON.stringify(answer), 'compact JSON, keys in order');
  });

  test('open_window opens a centred window of the given title, inner size and route, once', { timeout: 60000 }, async () => {
    assert.deepEqual(await call('open_window', { label: 'reports', title: 'Lap Reports', route: '/reports', width: 640, height: 480 }), { ok: null });
    const reports = await shell.waitForWindow({ role: 'reports' });
    assert.equal(reports.title, 'Lap Reports');
    assertCentred(await assertInnerSize(shell, reports, { width: 640, height: 480 }), 'the reports window');
    assert.equal(await shell.page('reports').eval('return location.href'), 'bridge://localhost/reports');

    // A second request for the label brings that window forward and changes
    // nothing else.
    await activateMain();
    const count = (await shell.windows()).length;
    assert.deepEqual(await call('open_window', { label: 'reports', title: 'Other', route: '/app', width: 300, height: 300 }), { ok: null });
    await waitActive('reports');
    const after = await shell.windows();
    assert.equal(after.length, count, 'no new window');
    assert.equal(after.find((w) => w.role === 'reports').title, 'Lap Reports');
    assert.deepEqual(await shell.page('reports').eval('return [location.href, innerWidth, innerHeight]'), ['bridge://localhost/reports', 640, 480]);
    await closeWindows(['reports']);
  });

  test('open_window refuses bad labels and bad arguments and opens nothing', { timeout: 30000 }, async () => {
    const good = { label: 'fine', title: 'T', route: '/reports', width: 400, height: 300 };
    const cases = [
      { args: { ...good, label: 'two words' }, error: INVALID_LABEL },
      { args: { ...good, label: 'semi;colon' }, error: INVALID_LABEL },
      { args: { ...good, height: undefined }, error: 'invalid args `height` for command `open_window`: command open_window missing required key height' },
      // Keys are read in order: the text width fails before the missing height.
      {
        args: { ...good, width: '400', height: undefined },
        error: 'invalid args `width` for command `open_window`: invalid type: string "400", expected f64',
      },
    ];
    const before = (await shell.windows()).length;
    for (const { args, error } of cases) assert.deepEqual(await call('open_window', args), { error }, JSON.stringify(args));
    assert.equal((await shell.windows()).length, before, 'no window opened');
  });

  test('open_multi_display opens the map, charts and laps windows in order, and brings them forward again', { timeout: 60000 }, async () => {
    const id = 'abcdef0123456789';
    assert.deepEqual(await call('open_multi_display', { sessionId: id }), { ok: null });
    const views = [
      { role: 'map_abcdef01', title: 'Track Map', view: 'map', width: 800, height: 600 },
      { role: 'charts_abcdef01', title: 'Telemetry Charts', view: 'charts', width: 1000, height: 600 },
      { role: 'laps_abcdef01', title: 'Lap Analysis', view: 'laps', width: 600, height: 800 },
    ];
    for (const { role, title, view, width, height } of views) {
      const win = await shell.waitForWindow({ role });
      assert.equal(win.title, title);
      await assertInnerSize(shell, win, { width, height });
      assert.equal(await shell.page(role).eval('return location.href'), `bridge://localhost/pro?session=${id}&view=${view}`);
    }
    // The window manager lists windows in the order they were mapped.
    const order = (await shell.windows()).map((w) => w.role).filter((r) => /_abcdef01$/.test(r));
    assert.deepEqual(order, views.map((v) => v.role), 'creation order');

    await activateMain();
    const count = (await shell.windows()).length;
    assert.deepEqual(await call('open_multi_display', { sessionId: id }), { ok: null });
    await waitActive('laps_abcdef01');
    assert.equal((await shell.windows()).length, count, 'no new window');
    await closeWindows(views.map((v) => v.role));
  });

  test('open_pro_studio opens the centred 1400x900 Pro Studio window of the session', { timeout: 60000 }, async () => {
    const id = 'fedcba9876543210-lap';
    assert.deepEqual(await call('open_pro_studio', { sessionId: id }), { ok: null });
    const pro = await shell.waitForWindow({ role: 'pro_fedcba98' });
    assert.equal(pro.title, 'Kavro Pro Studio');
    assertCentred(await assertInnerSize(shell, pro, { width: 1400, height: 900 }), 'the Pro Studio window');
    assert.equal(await shell.page('pro_fedcba98').eval('return location.href'), `bridge://localhost/pro?session=${id}`);
    assert.deepEqual(await rolesOf('pro_'), ['pro_fedcba98']);

    assert.deepEqual(await call('open_pro_studio', { session_id: id }), {
      error: 'invalid args `sessionId` for command `open_pro_studio`: command open_pro_studio missing required key sessionId',
    });
  });
});
