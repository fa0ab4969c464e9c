// Start-up and the main window, seen from outside: X11 windows, the test
// server's request log, the process's output and exit status.
'use strict';
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { Session, sleep } = require('./lib/session');
const { assertCentred, assertExits, assertInnerSize } = require('./lib/expect');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);
const product = new URL(env.KAVRO_E2E_PRODUCT_BASE_URL || 'http://127.0.0.1:17800');
const productServed = product.protocol === 'http:' && product.hostname === '127.0.0.1' && product.port && Number(product.port) !== HTTP_PORT;

describe('start-up', () => {
  const session = Session.shared({ http: productServed ? [HTTP_PORT, Number(product.port)] : [HTTP_PORT] });

  test('the main window opens on /app at 1280x800, centred, titled, no smaller than 900x600', { timeout: 60000 }, async () => {
    const shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    const main = await shell.waitForWindow({ role: 'main' });
    assert.equal(main.title, 'Kavro — Kavrolytics');

    const g = await assertInnerSize(shell, main, { width: 1280, height: 800 }, { width: 900, height: 600 });
    assertCentred(g, 'the main window');

    await session.server.waitForRequest({ method: 'GET', path: '/app', port: HTTP_PORT }, { abort: () => shell.gone() });
  });

  test('the main window shows the web application page with the page API', { timeout: 60000 }, async () => {
    const shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    const seen = await shell.page('main').eval(`return {
      path: location.pathname,
      isBridge: window.isBridge === true,
      namespaces: Object.keys(window.__BRIDGE__ || {}).sort(),
    }`);
    assert.deepEqual(seen, {
      path: '/app',
      isBridge: true,
      namespaces: ['app', 'core', 'dialog', 'dpi', 'event', 'fs', 'image', 'menu', 'mocks', 'path', 'shell', 'tray', 'webview', 'webviewWindow', 'window', 'windowState'],
    });
  });

  test('closing the main window ends the process with status 0', { timeout: 60000 }, async () => {
    const shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    const main = await shell.waitForWindow({ role: 'main' });
    await main.close();
    await assertExits(shell, 0);
  });

  test('the product build writes nothing to stdout or stderr from start to exit', { timeout: 60000 }, async () => {
    const shell = session.launch(env.KAVRO_E2E_SHELL);
    const main = await shell.waitForWindow({ role: 'main' });
    if (productServed) await session.server.waitForRequest({ path: '/app', port: Number(product.port) }, { abort: () => shell.gone() });
    // Give the page and the start-up hook time to say anything they would.
    await sleep(1500);
    await main.close();
    await assertExits(shell, 0);
    assert.equal(shell.stdout, '', 'stdout');
    assert.equal(shell.stderr, '', 'stderr');
  });

  test('a build whose base URL is not a URL ends with status 101 and one line on stderr', { timeout: 30000 }, async () => {
    const shell = session.launch(env.KAVRO_E2E_SHELL_BROKEN);
    await assertExits(shell, 101);
    assert.match(shell.stderr, /^[^\n]+\n$/, `stderr should be exactly one line, was ${JSON.stringify(shell.stderr)}`);
    assert.equal(shell.stdout, '');
  });
});
