import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, flush } from './fake_page.mjs';

// A page whose fake shell answers listen with increasing event ids and, like
// the shell, writes each subscription into the page registry.
function eventPage(options) {
  let nextEventId = 5;
  const page = loadPage({
    ...options,
    answers: [['plugin:event|listen', (request) => {
      const { event, target, handler } = JSON.parse(request.body);
      const id = nextEventId++;
      page.run(`(window.__internal_unstable_listeners_object_id__ ||= Object.create(null));
        (__internal_unstable_listeners_object_id__[${JSON.stringify(event)}] ||= Object.create(null));
        Object.defineProperty(__internal_unstable_listeners_object_id__[${JSON.stringify(event)}], ${id},
          { value: { target: ${JSON.stringify(target)}, handlerId: ${handler} }, configurable: true });`);
      return id;
    }]],
  });
  page.run('globalThis.received = []');
  page.deliver = (event, payload, ids) =>
    page.run(`__internal_unstable_listeners_function_id__(${JSON.stringify({ event, payload })}, ${JSON.stringify(ids)})`);
  page.received = () => JSON.parse(page.run('JSON.stringify(received)'));
  page.sent = (cmd) => page.requests.filter((r) => r.cmd === cmd).map((r) => JSON.parse(r.body));
  return page;
}

test('listen, delivery and unlisten', async () => {
  const page = eventPage();
  const unlisten = await page.run('__BRIDGE__.event.listen("ping", (e) => received.push(e))');
  page.deliver('ping', { n: 1 }, [99, 5]);
  assert.deepEqual(page.received(), [{ event: 'ping', payload: { n: 1 }, id: 5 }]);

  await unlisten();
  assert.deepEqual(page.sent('plugin:event|unlisten'), [{ event: 'ping', eventId: 5 }]);
  page.deliver('ping', null, [5]);
  assert.equal(page.received().length, 1, 'the handler is gone');
  assert.equal(page.warnings.length, 1);
});

test('once unsubscribes before its handler runs, and runs once', async () => {
  const page = eventPage();
  await page.run('__BRIDGE__.event.once("ping", (e) => received.push(e.id))');
  page.deliver('ping', null, [5]);
  page.deliver('ping', null, [5]);
  await flush();
  assert.deepEqual(page.received(), [5]);
  assert.deepEqual(page.sent('plugin:event|unlisten'), [{ event: 'ping', eventId: 5 }]);
});

test('subscription and emission targets', async (t) => {
  const cases = [
    // [call, command, arguments sent]
    ['__BRIDGE__.event.listen("e", () => {})', 'plugin:event|listen',
      { event: 'e', target: { kind: 'Any' }, handler: 1000 }],
    ['__BRIDGE__.event.listen("e", () => {}, { target: "main" })', 'plugin:event|listen',
      { event: 'e', target: { kind: 'AnyLabel', label: 'main' }, handler: 1000 }],
    ['__BRIDGE__.event.listen("e", () => {}, { target: { kind: "App" } })', 'plugin:event|listen',
      { event: 'e', target: { kind: 'App' }, handler: 1000 }],
    ['__BRIDGE__.window.getCurrentWindow().listen("e", () => {})', 'plugin:event|listen',
      { event: 'e', target: { kind: 'Window', label: 'charts_1' }, handler: 1000 }],
    ['__BRIDGE__.webview.getCurrentWebview().listen("e", () => {})', 'plugin:event|listen',
      { event: 'e', target: { kind: 'Webview', label: 'charts_1' }, handler: 1000 }],
    ['__BRIDGE__.webviewWindow.getCurrentWebviewWindow().listen("e", () => {})', 'plugin:event|listen',
      { event: 'e', target: { kind: 'WebviewWindow', label: 'charts_1' }, handler: 1000 }],
    ['__BRIDGE__.event.emit("e", [1])', 'plugin:event|emit', { event: 'e', payload: [1] }],
    ['__BRIDGE__.event.emit("e")', 'plugin:event|emit', { event: 'e' }],
    ['__BRIDGE__.event.emitTo("main", "e", 2)', 'plugin:event|emit_to',
      { target: { kind: 'AnyLabel', label: 'main' }, event: 'e', payload: 2 }],
    ['__BRIDGE__.window.getCurrentWindow().emitTo({ kind: "App" }, "e")', 'plugin:event|emit_to',
      { target: { kind: 'App' }, event: 'e' }],
  ];
  for (const [call, cmd, args] of cases) {
    await t.test(call, async () => {
      const page = eventPage({ windowLabel: 'charts_1' });
      await page.run(call);
      assert.deepEqual(page.sent(cmd), [args]);
    });
  }
});

test('a failed listen drops the handler callback', async () => {
  const page = loadPage({ answers: [['plugin:event|listen', { error: 'Command plugin:event|listen not allowed by ACL' }]] });
  await assert.rejects(page.run('__BRIDGE__.event.listen("e", () => {})'), (e) => e === 'Command plugin:event|listen not allowed by ACL');
  assert.equal(page.window.__BRIDGE_INTERNALS__.callbacks.size, 0);
});

test('the creation events stay inside the page', async () => {
  const page = eventPage();
  await page.run(`const w = __BRIDGE__.window.getCurrentWindow();
    w.listen('bridge://created', (e) => received.push(e)).then(() => w.emit('bridge://created', 'p'))`);
  assert.deepEqual(page.received(), [{ event: 'bridge://created', id: -1, payload: 'p' }]);
  assert.equal(page.requests.length, 0);
});

test('a close request closes the window after the handler unless it prevented that', async (t) => {
  for (const [prevent, closed] of [[false, true], [true, false]]) {
    await t.test(prevent ? 'prevented' : 'not prevented', async () => {
      const page = eventPage();
      await page.run(`__BRIDGE__.window.getCurrentWindow().onCloseRequested((e) => {
        received.push(e.event); if (${prevent}) e.preventDefault(); })`);
      page.deliver('bridge://close-requested', null, [5]);
      await flush();
      assert.deepEqual(page.received(), ['bridge://close-requested']);
      // The holding subscription goes first, then the close is asked for
      // again with a command the capability grants.
      const after = page.requests.slice(1).map((r) => [r.cmd, JSON.parse(r.body)]);
      assert.deepEqual(after, closed
        ? [['plugin:event|unlisten', { event: 'bridge://close-requested', eventId: 5 }], ['plugin:window|close', { label: 'main' }]]
        : []);
    });
  }
});

test('window and webview event helpers hand on typed payloads', async () => {
  const page = eventPage();
  await page.run(`const w = __BRIDGE__.window.getCurrentWindow();
    Promise.all([
      w.onResized((e) => received.push(['resized', e.payload.constructor.name, e.payload.width])),
      w.onFocusChanged((e) => received.push(['focus', e.payload])),
      w.onDragDropEvent((e) => received.push(['drag', e.payload.type, e.payload.paths, e.payload.position.x])),
    ])`);
  const ids = Object.fromEntries(Object.keys(page.window.__internal_unstable_listeners_object_id__)
    .map((name) => [name, Number(Object.getOwnPropertyNames(page.window.__internal_unstable_listeners_object_id__[name])[0])]));
  page.deliver('bridge://resize', { width: 800, height: 600 }, [ids['bridge://resize']]);
  page.deliver('bridge://blur', null, [ids['bridge://blur']]);
  page.deliver('bridge://drag-drop', { paths: ['/a'], position: { x: 3, y: 4 } }, [ids['bridge://drag-drop']]);
  assert.deepEqual(page.received(), [
    ['resized', 'PhysicalSize', 800],
    ['focus', false],
    ['drag', 'drop', ['/a'], 3],
  ]);
});
