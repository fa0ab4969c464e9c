import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, flush, FETCH_KEY } from './fake_page.mjs';

const internals = (page) => page.window.__BRIDGE_INTERNALS__;

test('callbacks: one-shot entries remove themselves, persistent ones stay', () => {
  const page = loadPage();
  const seen = [];
  const once = internals(page).transformCallback((d) => seen.push(['once', d]), true);
  const kept = internals(page).transformCallback((d) => seen.push(['kept', d]));
  internals(page).runCallback(once, 1);
  internals(page).runCallback(once, 2);
  internals(page).runCallback(kept, 3);
  internals(page).runCallback(kept, 4);
  assert.deepEqual(seen, [['once', 1], ['kept', 3], ['kept', 4]]);
  assert.equal(internals(page).callbacks.has(once), false);
  assert.equal(internals(page).callbacks.has(kept), true);
  assert.equal(page.warnings.length, 1);
  assert.match(page.warnings[0], new RegExp(`${once}.*reloaded`));
});

test('callbacks: a colliding random id replaces the live entry', () => {
  const page = loadPage({ randomIds: [7, 7] });
  const seen = [];
  internals(page).transformCallback(() => seen.push('first'));
  const id = internals(page).transformCallback(() => seen.push('second'));
  internals(page).runCallback(id);
  assert.equal(id, 7);
  assert.deepEqual(seen, ['second']);
});

test('an answer for an unknown callback id only writes a console warning', () => {
  const page = loadPage();
  internals(page).runCallback(424242, 'late answer');
  assert.equal(page.warnings.length, 1);
  assert.match(page.warnings[0], /424242/);
  assert.match(page.warnings[0], /reloaded while the shell was still running an asynchronous operation/);
});

test('invoke settles once and drops both callbacks', async (t) => {
  for (const [name, answer, settle] of [
    ['success', 'fine', (p) => p],
    ['failure', { error: 'Command x not allowed by ACL' }, (p) => p.then(() => assert.fail('resolved'), (e) => e)],
  ]) {
    await t.test(name, async () => {
      const page = loadPage({ answers: [['x', answer]] });
      const value = await settle(page.run('__BRIDGE_INTERNALS__.invoke("x")'));
      assert.equal(value, typeof answer === 'string' ? answer : answer.error);
      assert.equal(internals(page).callbacks.size, 0);
    });
  }
});

test('custom scheme: request URL, body, and bridge headers overriding the caller\'s', async () => {
  const page = loadPage({ invokeKey: 'K"ey' });
  page.run(`__BRIDGE_INTERNALS__.invoke('plugin:fs|read_file', { path: 'a b' }, {
    headers: { 'content-type': 'text/evil', 'Bridge-Invoke-Key': 'forged', 'X-Extra': 'kept' } })`);
  await flush();
  const [request] = page.requests;
  assert.equal(request.method, 'POST');
  assert.equal(request.url, 'ipc://localhost/plugin%3Afs%7Cread_file');
  assert.equal(request.body, '{"path":"a b"}');
  assert.deepEqual(request.headers, {
    'bridge-callback': '1000',
    'bridge-error': '1001',
    'bridge-invoke-key': 'K"ey',
    'content-type': 'application/json',
    'x-extra': 'kept',
  });
});

test('custom scheme: answers are routed by Bridge-Response and read by content type', async (t) => {
  const bytes = new Uint8Array([1, 2, 255]);
  const cases = [
    // [name, headers, body, expected outcome, expected value]
    ['json ok', { 'Content-Type': 'application/json', 'Bridge-Response': 'ok' }, '{"a":1}', 'ok', { a: 1 }],
    ['json error', { 'Content-Type': 'application/json', 'Bridge-Response': 'error' }, '"refused"', 'error', 'refused'],
    ['plain text 500 without Bridge-Response', { 'Content-Type': 'text/plain' }, 'missing Origin header', 'error',
      'missing Origin header'],
    ['content type cut at the first comma', { 'Content-Type': 'text/plain, application/json', 'Bridge-Response': 'ok' },
      '[1]', 'ok', '[1]'],
    ['raw bytes', { 'Content-Type': 'application/octet-stream', 'Bridge-Response': 'ok' }, bytes, 'ok', bytes],
    ['no content type', { 'Bridge-Response': 'ok' }, bytes, 'ok', bytes],
    ['json with parameters is not json', { 'Content-Type': 'application/json; charset=utf-8', 'Bridge-Response': 'ok' },
      '{}', 'ok', new TextEncoder().encode('{}')],
  ];
  for (const [name, headers, body, outcome, expected] of cases) {
    await t.test(name, async () => {
      const page = loadPage({ answers: [['cmd', () => new Response(body, { status: 200, headers })]] });
      const result = await page.run('__BRIDGE_INTERNALS__.invoke("cmd")').then((v) => ['ok', v], (e) => ['error', e]);
      assert.equal(result[0], outcome);
      if (expected instanceof Uint8Array) {
        assert.ok(result[1] instanceof ArrayBuffer);
        assert.deepEqual(new Uint8Array(result[1]), expected);
      } else {
        assert.deepEqual(result[1], expected);
      }
    });
  }
});

test('a failed request switches the page to message passing for good', async () => {
  let fetches = 0;
  const page = loadPage({
    invokeKey: 'launch-key',
    fetch: async () => { fetches += 1; throw new TypeError('scheme blocked'); },
  });
  page.run(`__BRIDGE_INTERNALS__.invoke('plugin:fs|write_text_file', new Uint8Array([104, 105]),
    { headers: new Headers({ path: 'x.txt' }) })`);
  await flush();
  assert.equal(fetches, 1);
  assert.equal(page.warnings.length, 1);
  assert.match(page.warnings[0], /scheme blocked/);
  const [message] = page.posted;
  const ids = [...internals(page).callbacks.keys()];
  assert.deepEqual(message, {
    cmd: 'plugin:fs|write_text_file',
    callback: ids[0],
    error: ids[1],
    options: { headers: { path: 'x.txt' }, customProtocolIpcBlocked: true },
    payload: [104, 105],
    __BRIDGE_INVOKE_KEY__: 'launch-key',
  });

  page.run('__BRIDGE_INTERNALS__.invoke("second")');
  await flush();
  assert.equal(fetches, 1, 'no second attempt over the custom scheme');
  assert.equal(page.posted[1].cmd, 'second');
  assert.deepEqual(page.posted[1].options, { customProtocolIpcBlocked: true });
});

test('an exception in the page\'s own callback does not resend the call', async () => {
  const page = loadPage({ answers: [['cmd', 'v']] });
  page.run(`__BRIDGE_INTERNALS__.postMessage({ cmd: 'cmd', payload: {},
    callback: __BRIDGE_INTERNALS__.transformCallback(() => { throw new Error('page bug'); }, true), error: 1 })`);
  await flush();
  assert.equal(page.requests.length, 1);
  assert.equal(page.posted.length, 0);
  assert.equal(page.warnings.length, 0);
  assert.match(page.errors.join(), /page bug/);
});

test('on android only the channel-data fetch uses the custom scheme', async () => {
  const page = loadPage({ os: 'android' });
  page.run(`__BRIDGE_INTERNALS__.invoke('plugin:app|name');
    __BRIDGE_INTERNALS__.invoke('${FETCH_KEY}', null, { headers: { 'Bridge-Channel-Id': '3' } })`);
  await flush();
  assert.deepEqual(page.posted.map((m) => [m.cmd, m.options.customProtocolIpcBlocked]), [['plugin:app|name', false]]);
  assert.deepEqual(page.requests.map((r) => r.cmd), [FETCH_KEY]);
  assert.equal(page.requests[0].url, 'http://ipc.localhost/plugin%3A__BRIDGE_CHANNEL__%7Cfetch');
});

test('payload encoder: bytes travel raw, everything else as JSON', async (t) => {
  const cases = [
    // [payload expression, content type, body as sent]
    ['new Uint8Array([1, 2, 3])', 'application/octet-stream', [1, 2, 3]],
    ['new Uint8Array([9, 8]).buffer', 'application/octet-stream', [9, 8]],
    ['new DataView(new Uint8Array([5, 6, 7]).buffer, 1)', 'application/octet-stream', [6, 7]],
    ['[65, 256, -1, "x", 66.5, 66]', 'application/octet-stream', [65, 0, 66]],
    ['{ m: new Map([["a", 1], ["b", [2]]]) }', 'application/json', '{"m":{"a":1,"b":[2]}}'],
    ['{ u: new Uint8Array([1, 2]), b: new Uint8Array([3]).buffer, i: new Uint16Array([258]) }', 'application/json',
      '{"u":[1,2],"b":[3],"i":[2,1]}'],
    ['{ handler: new __BRIDGE__.core.Channel(), size: new __BRIDGE__.dpi.LogicalSize(2, 3) }', 'application/json',
      '{"handler":"__CHANNEL__:1000","size":{"kind":"Logical","width":2,"height":3}}'],
    ['{ custom: { __BRIDGE_TO_IPC_KEY__() { return 42; } } }', 'application/json', '{"custom":42}'],
    ['undefined', 'application/json', '{}'],
  ];
  for (const [expression, contentType, body] of cases) {
    await t.test(expression, async () => {
      const page = loadPage();
      page.run(`__BRIDGE_INTERNALS__.invoke('cmd', ${expression})`);
      await flush();
      const request = page.requests[0];
      assert.equal(request.headers['content-type'], contentType);
      if (Array.isArray(body)) {
        assert.deepEqual(Array.from(new Uint8Array(request.body.buffer ?? request.body,
          request.body.byteOffset ?? 0, request.body.byteLength)), body);
      } else {
        assert.equal(request.body, body);
      }
    });
  }
});

test('calls made before ipc exists wait for the 50 ms poll and keep their order', async () => {
  const page = loadPage({ skip: ['router'] });
  const sent = [];
  page.run('__BRIDGE_INTERNALS__.invoke("first"); __BRIDGE_INTERNALS__.invoke("second")');
  page.advance(50);
  assert.deepEqual(sent, []);
  Object.defineProperty(internals(page), 'ipc', { value: (m) => sent.push(m.cmd) });
  page.advance(49);
  assert.deepEqual(sent, []);
  page.advance(1);
  assert.deepEqual(sent, ['first', 'second']);
});

test('a call made once ipc exists goes after the calls still queued', () => {
  const page = loadPage({ skip: ['router'] });
  const sent = [];
  page.run('__BRIDGE_INTERNALS__.invoke("queued")');
  Object.defineProperty(internals(page), 'ipc', { value: (m) => sent.push(m.cmd) });
  page.run('__BRIDGE_INTERNALS__.invoke("later")');
  page.advance(50);
  assert.deepEqual(sent, ['queued', 'later']);
});
