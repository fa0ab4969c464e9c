// Who may call what, seen from real pages: remote pages of the test server,
// the shell's own (local) pages in windows of various labels, and a shell
// built with one extra grant for the remote origin.
'use strict';
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { assertExits } = require('./lib/expect');
const { PRELUDE } = require('./lib/page_prelude');
const { Session } = require('./lib/session');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);
const refusal = (key) => `Command ${key} not allowed by ACL`;

// Opens a local window on /app from the main window and waits for its page.
// Chooses an item of the shell's tray menu, as a StatusNotifierItem host would.
async function choose(shell, label) {
  for (const entry of await shell.waitForTrayEntries(2)) {
    const menu = await shell.session.tray.menu(entry).catch(() => null);
    const item = menu?.children.find((c) => c.label === label);
    if (item) return shell.session.tray.click(entry, item.id);
  }
  throw new Error(`no tray menu item "${label}"`);
}

describe('call authorization', () => {
  const session = Session.shared({ http: [HTTP_PORT] });

  test('a remote page is refused service keys, application commands, print and listen, but not the channel fetch', { timeout: 60000 }, async () => {
    const shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    const seen = await shell.page('main').eval(`${PRELUDE}
      return {
        dialog: await settle(() => invoke('plugin:dialog|message', { message: 'hello' })),
        emit: await settle(() => invoke('plugin:event|emit', { event: 'e2e' })),
        info: await settle(() => invoke('get_platform_info')),
        openWindow: await settle(() => invoke('open_window', { label: 'x', title: 'x', route: '/app', width: 300, height: 300 })),
        print: await settle(() => window.print()),
        listen: await settle(() => window.__BRIDGE__.event.listen('e2e', () => {})),
        // The listen command evaluates the registration script before it
        // answers: a page registry means a subscription was made.
        registry: window.__internal_unstable_listeners_object_id__ === undefined ? null : Object.keys(window.__internal_unstable_listeners_object_id__),
        fetchNothing: await settle(() => invoke('plugin:__BRIDGE_CHANNEL__|fetch', null, { headers: { 'Bridge-Channel-Id': '4000000000' } })),
        fetchNoId: await settle(() => invoke('plugin:__BRIDGE_CHANNEL__|fetch', null)),
      };`);
    assert.deepEqual(seen, {
      dialog: { error: refusal('plugin:dialog|message') },
      emit: { error: refusal('plugin:event|emit') },
      info: { error: refusal('get_platform_info') },
      openWindow: { error: refusal('open_window') },
      print: { error: refusal('plugin:webview|print') },
      listen: { error: refusal('plugin:event|listen') },
      registry: null,
      fetchNothing: { error: 'data not found' },
      fetchNoId: { error: 'missing channel id header' },
    });
    assert.deepEqual((await shell.windows()).map((w) => w.role), ['main'], 'no window was opened');
  });

  test('a local page passes granted keys in matching windows only; its application commands are never checked', { timeout: 90000 }, async () => {
    const shell = session.launch(env.KAVRO_E2E_SHELL_LOCAL);
    // Window labels and whether the capability's window patterns cover them
    // (matching is case-sensitive).
    const windows = [
      { label: 'main', granted: true },
      { label: 'charts_a1b2c3d4', granted: true },
      { label: 'Charts_a1b2c3d4', granted: false },
      { label: 'reports', granted: false },
    ];
    await shell.page('main').waitReady({ abort: () => shell.gone() });
    for (const { label } of windows.slice(1)) await shell.openLocalWindow(label);

    for (const { label, granted } of windows) {
      const seen = await shell.page(label).eval(`${PRELUDE}
        return {
          origin: location.origin,
          echo: await settle(() => invoke('plugin:test|echo', { hello: 'there' })),
          emit: await settle(() => invoke('plugin:event|emit', { event: 'e2e-nobody', payload: 1 })),
          info: await settle(() => invoke('get_platform_info').then((info) => typeof info)),
          print: await settle(() => window.print()),
          unknown: await settle(() => invoke('no_such_command')),
        };`);
      assert.deepEqual(
        seen,
        {
          origin: 'bridge://localhost',
          echo: granted ? { ok: { hello: 'there' } } : { error: refusal('plugin:test|echo') },
          emit: granted ? { ok: null } : { error: refusal('plugin:event|emit') },
          info: { ok: 'object' },
          print: { error: refusal('plugin:webview|print') },
          unknown: { error: 'Command no_such_command not found' },
        },
        `calls from the local page in window "${label}"`,
      );
    }
  });

  test('a remote grant in the capability file lets the remote main page call exactly that command', { timeout: 90000 }, async () => {
    const calls = `${PRELUDE}
      return {
        info: await settle(() => invoke('get_platform_info').then((info) => Object.keys(info).length > 0)),
        openWindow: await settle(() => invoke('open_window', { label: 'x', title: 'x', route: '/app', width: 300, height: 300 })),
        emit: await settle(() => invoke('plugin:event|emit', { event: 'e2e' })),
        dialog: await settle(() => invoke('plugin:dialog|message', { message: 'hello' })),
      };`;
    const refusedAll = {
      openWindow: { error: refusal('open_window') },
      emit: { error: refusal('plugin:event|emit') },
      dialog: { error: refusal('plugin:dialog|message') },
    };

    const granted = session.launch(env.KAVRO_E2E_SHELL_REMOTE_ONE_COMMAND);
    assert.deepEqual(await granted.page('main').eval(calls), { info: { ok: true }, ...refusedAll }, 'the shell with the remote grant');

    // The grant names the window "main": the same page in the tray's Pro
    // Studio window ("pro_studio") is refused.
    await choose(granted, 'Open Pro Studio');
    await granted.waitForWindow({ role: 'pro_studio' });
    assert.deepEqual(
      await granted.page('pro_studio').eval(calls),
      { info: { error: refusal('get_platform_info') }, ...refusedAll },
      'the Pro Studio window of the shell with the remote grant',
    );
    await session.endShells();

    const plain = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    assert.deepEqual(await plain.page('main').eval(calls), { info: { error: refusal('get_platform_info') }, ...refusedAll }, 'the plain remote shell');
  });

  test('a remote URL pattern that names a path stops start-up: calls are known by their origin only', { timeout: 30000 }, async () => {
    const shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE_PATH);
    await assertExits(shell, 101);
    assert.equal(
      shell.stderr,
      `generated context failed during creation: capability file: grant 1: URL pattern \`http://127.0.0.1:${HTTP_PORT}/admin/*\` ` +
        'names a path, a search or a hash; calls are known by their origin only, so a remote pattern ends with its host or port, or with `/*`\n',
    );
  });
});
