import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, source } from './fake_page.mjs';

test('page globals are read-only, not enumerable and cannot be redefined', () => {
  const page = loadPage();
  const cases = [
    // [owner expression, member]
    ['window', 'ipc'],
    ['window', 'isBridge'],
    ['window', '__BRIDGE_INTERNALS__'],
    ['window', '__internal_unstable_listeners_function_id__'],
    ['window', '__BRIDGE_EVENT_PLUGIN_INTERNALS__'],
    ['__BRIDGE_INTERNALS__', 'postMessage'],
    ['__BRIDGE_INTERNALS__', 'metadata'],
    ['__BRIDGE_INTERNALS__', '__BRIDGE_PATTERN__'],
    ['__BRIDGE_INTERNALS__', 'ipc'],
    ['__BRIDGE_INTERNALS__', 'convertFileSrc'],
    ['__BRIDGE_INTERNALS__', 'transformCallback'],
    ['__BRIDGE_INTERNALS__', 'unregisterCallback'],
    ['__BRIDGE_INTERNALS__', 'runCallback'],
    ['__BRIDGE_INTERNALS__', 'callbacks'],
    ['__BRIDGE_INTERNALS__', 'invoke'],
    ['__BRIDGE_INTERNALS__.plugins', 'path'],
  ];
  for (const [owner, member] of cases) {
    const descriptor = page.run(`Object.getOwnPropertyDescriptor(${owner}, '${member}')`);
    assert.ok(descriptor, `${owner}.${member} exists`);
    assert.deepEqual([descriptor.writable, descriptor.enumerable, descriptor.configurable], [false, false, false],
      `${owner}.${member}`);
    // (the vm global ignores a failed delete instead of throwing, so what
    // counts is that the member survives)
    page.run(`try { delete ${owner}['${member}']; } catch (e) {}`);
    assert.equal(page.run(`Object.getOwnPropertyDescriptor(${owner}, '${member}').value`), descriptor.value);
    assert.throws(() => page.run(`Object.defineProperty(${owner}, '${member}', { value: 1 })`), /Cannot redefine/);
  }
  const api = page.run("Object.getOwnPropertyDescriptor(window, '__BRIDGE__')");
  assert.deepEqual([api.writable, api.enumerable, api.configurable], [true, true, true]);
});

test('the pattern is frozen through and through, and ipc is frozen', () => {
  const page = loadPage();
  assert.equal(page.run('__BRIDGE_INTERNALS__.__BRIDGE_PATTERN__.pattern'), 'brownfield');
  assert.equal(page.run('Object.isFrozen(__BRIDGE_INTERNALS__.__BRIDGE_PATTERN__)'), true);
  assert.equal(page.run('Object.isFrozen(__BRIDGE_INTERNALS__.ipc)'), true);
  assert.equal(page.run('Object.isFrozen(window.ipc)'), true);
  assert.equal(page.run('isBridge && __BRIDGE__.core.isBridge()'), true);
  assert.equal(page.run('JSON.stringify(__BRIDGE_INTERNALS__.plugins.path)'), '{"sep":"/","delimiter":":"}');
});

test('window.ipc hands the text to the native "ipc" handler', () => {
  const page = loadPage();
  page.run('window.ipc.postMessage(\'{"x":1}\')');
  assert.deepEqual(page.posted, [{ x: 1 }]);
});

test('metadata carries the labels as strings, whatever characters they hold', () => {
  const label = 'a"b\\c</script>\u2028';
  const page = loadPage({ windowLabel: label, webviewLabel: 'view' });
  assert.deepEqual(JSON.parse(page.run('JSON.stringify(__BRIDGE_INTERNALS__.metadata)')), {
    currentWindow: { label },
    currentWebview: { label: 'view' },
  });
});

test('the global page API has the twelve core namespaces, then the four service namespaces', () => {
  const page = loadPage();
  assert.deepEqual(Object.keys(page.window.__BRIDGE__), [
    'app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'tray', 'webview', 'webviewWindow', 'window',
    'dialog', 'fs', 'shell', 'windowState',
  ]);
  assert.equal(page.run('__BRIDGE__.core.invoke === __BRIDGE_INTERNALS__.invoke'), true);
  assert.equal(page.run('__BRIDGE__.core.SERIALIZE_TO_IPC_FN'), '__BRIDGE_TO_IPC_KEY__');
});

test('service namespaces are added only when the global page API exists', () => {
  const page = loadPage({ globalApi: false });
  for (const name of ['dialog', 'fs', 'shell', 'window_state']) {
    page.run(source(`api/${name}.js`));
  }
  assert.equal(page.run('typeof __BRIDGE__'), 'undefined');
});

test('convertFileSrc encodes the path, and uses the host form on windows and android', async (t) => {
  for (const [os, expected] of [
    ['linux', 'asset://localhost/%2Fhome%2Fa%20b.png'],
    ['macos', 'asset://localhost/%2Fhome%2Fa%20b.png'],
    ['windows', 'http://asset.localhost/%2Fhome%2Fa%20b.png'],
    ['android', 'http://asset.localhost/%2Fhome%2Fa%20b.png'],
  ]) {
    await t.test(os, () => {
      const page = loadPage({ os });
      assert.equal(page.run('__BRIDGE__.core.convertFileSrc("/home/a b.png")'), expected);
    });
  }
});

test('mocks cannot replace the read-only internals of the shell', () => {
  const page = loadPage();
  assert.throws(() => page.run('__BRIDGE__.mocks.mockIPC(() => 1)'), /mocks cannot replace invoke/);
});
