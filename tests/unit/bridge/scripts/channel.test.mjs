import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from './fake_page.mjs';

// Delivers shell messages ('end:n' is the end marker with index n) to a new
// channel; answers what onmessage saw and whether the callback is still there.
function deliver(arrivals) {
  const page = loadPage();
  page.run('globalThis.seen = []; globalThis.channel = new __BRIDGE__.core.Channel((m) => seen.push(m));');
  const id = page.window.channel.id;
  const stillRegistered = [];
  for (const arrival of arrivals) {
    const [kind, index] = String(arrival).split(':');
    const message = kind === 'end' ? { end: true, index: Number(index) } : { message: `m${kind}`, index: Number(kind) };
    page.window.__BRIDGE_INTERNALS__.runCallback(id, message);
    stillRegistered.push(page.window.__BRIDGE_INTERNALS__.callbacks.has(id));
  }
  return { seen: [...page.window.seen], stillRegistered, warnings: page.warnings };
}

test('channel messages are handed on in index order and the callback ends with the stream', async (t) => {
  const cases = [
    // [arrivals, delivered, registered after each arrival]
    [[0, 2, 1, 'end:3'], ['m0', 'm1', 'm2'], [true, true, true, false]],
    [[0, 'end:3', 2, 1], ['m0', 'm1', 'm2'], [true, true, true, false]],
    [['end:0'], [], [false]],
    [[1, 0], ['m0', 'm1'], [true, true]],
  ];
  for (const [arrivals, delivered, registered] of cases) {
    await t.test(arrivals.join(', '), () => {
      const result = deliver(arrivals);
      assert.deepEqual(result.seen, delivered);
      assert.deepEqual(result.stillRegistered, registered);
    });
  }
});

test('a channel goes to the shell as its wire text, also in JSON', () => {
  const page = loadPage();
  const channel = page.run('new __BRIDGE__.core.Channel()');
  assert.equal(JSON.stringify({ c: channel }), `{"c":"__CHANNEL__:${channel.id}"}`);
  assert.equal(channel.__BRIDGE_TO_IPC_KEY__(), `__CHANNEL__:${channel.id}`);
});

test('addPluginListener falls back to the older command name and unregisters by channel id', async () => {
  const page = loadPage({ answers: [['plugin:app|register_listener', { error: 'Command register_listener not found' }]] });
  const listener = await page.run('__BRIDGE__.core.addPluginListener("app", "back-button", () => {})');
  assert.deepEqual(page.requests.map((r) => [r.cmd, JSON.parse(r.body)]), [
    ['plugin:app|register_listener', { event: 'back-button', handler: `__CHANNEL__:${listener.channelId}` }],
    ['plugin:app|registerListener', { event: 'back-button', handler: `__CHANNEL__:${listener.channelId}` }],
  ]);
  await listener.unregister();
  assert.deepEqual(JSON.parse(page.requests[2].body), { event: 'back-button', channelId: listener.channelId });
  assert.equal(page.requests[2].cmd, 'plugin:app|remove_listener');
});

test('addPluginListener hands any other failure to the page without asking again', async () => {
  const failure = 'unknown app event `back-button`: the app service raises no events on Linux';
  const page = loadPage({ answers: [['plugin:app|register_listener', { error: failure }]] });
  await assert.rejects(page.run('__BRIDGE__.core.addPluginListener("app", "back-button", () => {})'), (e) => e === failure);
  assert.deepEqual(page.requests.map((r) => r.cmd), ['plugin:app|register_listener']);
});
