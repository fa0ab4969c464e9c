// The page bridge in the real web view: both transports, JSON and raw
// answers, failures, channels, the transport's own refusals and the invoke
// key, from the shell's own pages, from remote pages and over https.
'use strict';
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { PRELUDE } = require('./lib/page_prelude');
const { Session } = require('./lib/session');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);
const HTTPS_PORT = Number(env.KAVRO_E2E_HTTPS_PORT || 17812);

const FALLBACK_WARNING = /custom scheme failed.*message passing/;
const bytesOf = (n) => Array.from({ length: n }, (_, i) => i % 251);

// What the page scripts below add to the shared prelude. An ipc log records
// the page's ipc requests (and the headers the bridge gave them) and can
// make them fail, which is how a page loses the custom scheme.
const BRIDGE_PRELUDE = `${PRELUDE}
  if (!window.__ipcLog) {
    const realFetch = window.fetch;
    window.__realFetch = realFetch;
    window.__ipcLog = [];
    window.__blockIpc = false;
    window.fetch = function (input, init) {
      const url = String((input && input.url) || input);
      if (url.startsWith('ipc:')) {
        const headers = new Headers((init && init.headers) || {});
        window.__ipcLog.push({ url, key: headers.get('Bridge-Invoke-Key'), callback: headers.get('Bridge-Callback') });
        if (window.__blockIpc) return Promise.reject(new TypeError('ipc blocked by the test'));
      }
      return realFetch.apply(this, arguments);
    };
    window.__warnings = [];
    const warn = console.warn;
    console.warn = function (...args) {
      window.__warnings.push(args.map(String).join(' '));
      return warn.apply(this, args);
    };
  }
  const fellBack = () => window.__warnings.some((w) => ${FALLBACK_WARNING}.test(w));
  const ipcCount = () => window.__ipcLog.length;
  // Runs one stream and waits for its end marker (the channel then drops
  // its callback); reports every message in short form.
  const stream = async ({ count, size, raw }) => {
    const messages = [];
    const channel = new window.__BRIDGE__.core.Channel((m) => messages.push(m));
    const before = window.__ipcLog.length;
    const answer = await settle(invoke('plugin:test|stream', { onMessage: channel, count, size, raw }));
    const deadline = Date.now() + 5000;
    while (internals.callbacks.has(channel.id) && Date.now() < deadline) await sleep(20);
    const summary = messages.map((m, i) => {
      if (typeof m === 'string') {
        return { length: m.length, intact: m === (i + ':').padEnd(size - 2, 'x') };
      }
      const bytes = new Uint8Array(m instanceof ArrayBuffer ? m : new Uint8Array(m).buffer);
      const intact = bytes.length === size && bytes[0] === i && bytes.every((b, k) => k === 0 || b === k % 251);
      return { length: bytes.length, intact, buffer: m instanceof ArrayBuffer };
    });
    return {
      answer,
      ended: !internals.callbacks.has(channel.id),
      messages: summary,
      fetches: window.__ipcLog.slice(before).filter((e) => e.url.includes('__BRIDGE_CHANNEL__')).length,
    };
  };
`;

const inPage = (shell, label, body, options) => shell.page(label).eval(BRIDGE_PRELUDE + body, options);

// Calls the page makes with invoke, and what each gets over either
// transport; raw answers differ: an ArrayBuffer over the custom scheme, an
// array of numbers over message passing.
const ANSWER_CASES = [
  {
    name: 'a JSON object comes back as the parsed value',
    cmd: 'plugin:test|echo',
    payload: { lap: 3, driver: 'Åsa “quick”', sectors: [31.25, null, true], nested: { 'back\\slash': "'q'" } },
    expected: { ok: { lap: 3, driver: 'Åsa “quick”', sectors: [31.25, null, true], nested: { 'back\\slash': "'q'" } } },
  },
  {
    name: 'a Uint8Array payload arrives as raw bytes and is echoed raw',
    cmd: 'plugin:test|echo',
    payloadScript: 'new Uint8Array([0, 1, 127, 128, 255])',
    scheme: { ok: { bytes: [0, 1, 127, 128, 255] } },
    messages: { ok: [0, 1, 127, 128, 255] },
  },
  {
    name: 'a raw answer',
    cmd: 'plugin:test|blob',
    payload: { n: 300 },
    scheme: { ok: { bytes: bytesOf(300) } },
    messages: { ok: bytesOf(300) },
  },
  { name: 'a command failure rejects with its text', cmd: 'plugin:test|fail', payload: { text: 'lap 7 was not saved ✗' }, expected: { error: 'lap 7 was not saved ✗' } },
  { name: 'an unknown application command', cmd: 'nope', payload: {}, expected: { error: 'Command nope not found' } },
  {
    name: 'an ungranted service command is refused',
    cmd: 'plugin:test|nope',
    payload: {},
    expected: { error: 'Command plugin:test|nope not allowed by ACL' },
  },
  {
    name: 'a missing argument',
    cmd: 'plugin:test|fail',
    payload: {},
    expected: { error: 'invalid args `text` for command `fail`: command fail missing required key text' },
  },
  {
    name: 'an argument of the wrong type',
    cmd: 'plugin:test|fail',
    payload: { text: 5 },
    expected: { error: 'invalid args `text` for command `fail`: invalid type: integer `5`, expected a string' },
  },
  {
    name: 'a channel argument that is not a channel',
    cmd: 'plugin:test|stream',
    payload: { onMessage: 'x', count: 1, size: 4 },
    expected: {
      error: 'invalid args `onMessage` for command `stream`: invalid channel value `x`, expected a string in the `__CHANNEL__:ID` format',
    },
  },
];

async function runAnswerCases(shell, transport) {
  const calls = ANSWER_CASES.map((c) => `settle(invoke(${JSON.stringify(c.cmd)}, ${c.payloadScript ?? JSON.stringify(c.payload)}))`);
  const { results, requests } = await inPage(
    shell,
    'main',
    `const before = ipcCount();
     const results = [];
     for (const call of [${calls.map((c) => `() => ${c}`).join(', ')}]) results.push(await call());
     return { results, requests: ipcCount() - before };`,
  );
  ANSWER_CASES.forEach((c, i) => assert.deepEqual(results[i], c.expected ?? c[transport], c.name));
  return requests;
}

// Both answers of two calls, in the order in which they settled.
const COMPLETION_ORDER = `
  const order = [];
  await Promise.all([
    invoke('plugin:test|later', { ms: 300, value: 'slow' }).then((v) => order.push(v)),
    invoke('plugin:test|later', { ms: 0, value: 'fast' }).then((v) => order.push(v)),
  ]);
  return order;`;

// Makes the page's next ipc request fail, so the page falls back to message
// passing for the rest of the document, and lets ipc requests through again.
async function forceMessagePassing(shell) {
  const answer = await inPage(
    shell,
    'main',
    `window.__blockIpc = true;
     try { return { answer: await invoke('plugin:test|echo', { first: 'after the fallback' }), warned: fellBack() }; }
     finally { window.__blockIpc = false; }`,
  );
  assert.deepEqual(answer, { answer: { first: 'after the fallback' }, warned: true }, 'the call that met the failed request is resent and answered');
  await shell.waitForLog(FALLBACK_WARNING);
}

describe('the bridge', () => {
  let session;
  before(async () => {
    session = await Session.start({ http: [HTTP_PORT], https: [HTTPS_PORT] });
  });
  after(() => session?.stop());

  // Starts a shell and waits until its main page's agent calls in.
  async function start(binary) {
    await session.endShells();
    session.newHome();
    const shell = session.launch(binary);
    await shell.waitForWindow({ role: 'main' });
    await inPage(shell, 'main', 'return true');
    return shell;
  }

  describe('from a local page over the custom scheme', () => {
    let shell;
    before(async () => {
      shell = await start(env.KAVRO_E2E_SHELL_LOCAL);
    });

    test('answers JSON, raw bytes and failure texts, every call as one ipc request', { timeout: 30000 }, async () => {
      const requests = await runAnswerCases(shell, 'scheme');
      assert.equal(requests, ANSWER_CASES.length);
      assert.equal(await inPage(shell, 'main', 'return fellBack()'), false, 'no fallback to message passing');
    });

    test('answers calls in completion order, not call order', { timeout: 30000 }, async () => {
      assert.deepEqual(await inPage(shell, 'main', COMPLETION_ORDER), ['fast', 'slow']);
    });

    test('delivers channel messages in order below the thresholds and fetches them above', { timeout: 30000 }, async () => {
      const count = 4;
      for (const { raw, size, fetched } of [
        { raw: false, size: 8191, fetched: false },
        { raw: false, size: 8192, fetched: true },
        { raw: true, size: 1023, fetched: false },
        { raw: true, size: 1024, fetched: true },
      ]) {
        const what = `${count} ${raw ? 'raw' : 'JSON'} messages of ${size} bytes`;
        const seen = await inPage(shell, 'main', `return stream(${JSON.stringify({ count, size, raw })})`);
        assert.deepEqual(seen.answer, { ok: count }, what);
        assert.ok(seen.ended, `${what}: the end marker ends the channel`);
        const expected = Array.from({ length: count }, () => (raw ? { length: size, intact: true, buffer: true } : { length: size - 2, intact: true }));
        assert.deepEqual(seen.messages, expected, what);
        assert.equal(seen.fetches, fetched ? count : 0, `${what}: channel-data fetches`);
      }
    });

    test('the channel-data fetch refuses an unknown or missing data id', { timeout: 30000 }, async () => {
      const results = await inPage(
        shell,
        'main',
        `const fetchData = (headers) => settle(invoke('plugin:__BRIDGE_CHANNEL__|fetch', null, { headers }));
         return [await fetchData({ 'Bridge-Channel-Id': '4294967295' }), await fetchData({}), await fetchData({ 'Bridge-Channel-Id': 'one' })];`,
      );
      assert.deepEqual(results, [{ error: 'data not found' }, { error: 'missing channel id header' }, { error: 'missing channel id header' }]);
    });

    test('answers malformed ipc requests with status 500 and the text of the failing step', { timeout: 30000 }, async () => {
      // Changes to a well-formed request (null removes a header).
      const cases = [
        { name: 'no invoke key', headers: { 'Bridge-Invoke-Key': null }, text: 'missing Bridge-Invoke-Key header' },
        { name: 'no success id', headers: { 'Bridge-Callback': null }, text: 'missing Bridge-Callback header' },
        { name: 'a success id with a letter', headers: { 'Bridge-Callback': '5a' }, text: 'Bridge callback header value must be a numeric string' },
        { name: 'a negative success id', headers: { 'Bridge-Callback': '-1' }, text: 'Bridge callback header value must be a numeric string' },
        { name: 'a success id above u32', headers: { 'Bridge-Callback': '4294967296' }, text: 'Bridge callback header value must be a numeric string' },
        { name: 'a success id that is not text', headers: { 'Bridge-Callback': '\u00e9' }, text: 'Bridge callback header value must be a string' },
        { name: 'no failure id', headers: { 'Bridge-Error': null }, text: 'missing Bridge-Error header' },
        { name: 'a failure id that is a word', headers: { 'Bridge-Error': 'two' }, text: 'Bridge error header value must be a numeric string' },
        {
          name: 'JSON with a charset',
          headers: { 'Content-Type': 'Application/JSON; Charset=UTF-8' },
          text: 'content type application/json; charset=utf-8 is not implemented',
        },
        { name: 'an unsupported type', headers: { 'Content-Type': 'Text/CSV' }, text: 'content type text/csv is not implemented' },
      ];
      const results = await inPage(
        shell,
        'main',
        `const key = await launchKey();
         const cases = ${JSON.stringify(cases)};
         const out = [];
         for (const c of cases) {
           const headers = { 'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2', 'Bridge-Invoke-Key': key };
           for (const [name, value] of Object.entries(c.headers)) {
             if (value === null) delete headers[name]; else headers[name] = value;
           }
           const r = await window.__realFetch('ipc://localhost/plugin%3Atest%7Cecho', { method: 'POST', headers, body: '{"a":1}' });
           out.push({ status: r.status, type: r.headers.get('Content-Type'), response: r.headers.get('Bridge-Response'), text: await r.text() });
         }
         return out;`,
      );
      cases.forEach((c, i) => assert.deepEqual(results[i], { status: 500, type: 'text/plain', response: null, text: c.text }, c.name));
    });

    test('reads well-formed requests by their content type', { timeout: 30000 }, async () => {
      const results = await inPage(
        shell,
        'main',
        `const key = await launchKey();
         const postTyped = async (command, headers, body) => {
           const r = await window.__realFetch('ipc://localhost/' + encodeURIComponent(command), {
             method: 'POST', headers: { 'Bridge-Callback': '+7', 'Bridge-Error': '8', 'Bridge-Invoke-Key': key, ...headers }, body });
           const type = r.headers.get('Content-Type');
           const text = type === 'application/octet-stream' ? Array.from(new Uint8Array(await r.arrayBuffer())) : await r.text();
           return { status: r.status, type, response: r.headers.get('Bridge-Response'), text };
         };
         return [
           await postTyped('plugin:test|echo', { 'Content-Type': 'APPLICATION/json' }, '{"k":"v"}'),
           await postTyped('plugin:test|echo', { 'Content-Type': 'application/json' }, ''),
           await postTyped('plugin:test|echo', {}, new Uint8Array([9, 8, 7])),
           await postTyped('plugin:test|fail', {}, new Uint8Array([1])),
           await postTyped('plugin:test|echo', { 'Content-Type': 'application/json' }, '{"unclosed": '),
         ];`,
      );
      const [upperCase, empty, raw, bytesToNamed, notJson] = results;
      assert.deepEqual(upperCase, { status: 200, type: 'application/json', response: 'ok', text: '{"k":"v"}' }, 'types compare without case; "+7" is a callback id');
      assert.deepEqual(empty, { status: 200, type: 'application/json', response: 'ok', text: '{}' }, 'an empty JSON body is an empty object');
      assert.deepEqual(raw, { status: 200, type: 'application/octet-stream', response: 'ok', text: [9, 8, 7] }, 'no content type means raw bytes');
      assert.deepEqual(
        bytesToNamed,
        {
          status: 200,
          type: 'application/json',
          response: 'error',
          text: JSON.stringify('invalid args `text` for command `fail`: command fail expected a value for key text but the IPC call used a bytes payload'),
        },
        'named arguments from a raw body',
      );
      assert.equal(notJson.status, 500, 'a body that is not JSON');
      assert.equal(notJson.response, null);
      assert.ok(notJson.text.length > 0, 'the JSON reader says why');
    });

    test('allows only POST and OPTIONS', { timeout: 30000 }, async () => {
      const [options, get] = await inPage(
        shell,
        'main',
        `const read = async (r) => ({ status: r.status, type: r.headers.get('Content-Type'), text: await r.text() });
         return [
           await read(await window.__realFetch('ipc://localhost/plugin%3Atest%7Cecho', { method: 'OPTIONS' })),
           await read(await window.__realFetch('ipc://localhost/plugin%3Atest%7Cecho')),
         ];`,
      );
      assert.equal(options.status, 200, 'OPTIONS');
      assert.equal(options.text, '', 'OPTIONS has an empty body');
      assert.deepEqual(get, { status: 405, type: 'text/plain', text: 'only POST and OPTIONS are allowed' });
    });

    test('a wrong invoke key gets no answer and one line on stderr without the launch key', { timeout: 30000 }, async () => {
      const WRONG = 'not-the-key-0123456789';
      const seen = await inPage(
        shell,
        'main',
        `const key = await launchKey();
         let settled = false;
         window.__realFetch('ipc://localhost/plugin%3Atest%7Cecho', {
           method: 'POST', body: '{}',
           headers: { 'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2', 'Bridge-Invoke-Key': '${WRONG}' },
         }).then(() => (settled = 'answered'), () => (settled = 'failed'));
         // The shell keeps answering other calls meanwhile.
         const control = await invoke('plugin:test|echo', { control: true });
         await sleep(1000);
         return { key, settled, control };`,
      );
      assert.deepEqual(seen.control, { control: true }, 'the control call is answered');
      assert.equal(seen.settled, false, 'the request with the wrong key never settles');
      assert.match(seen.key, /^.{20}$/, 'the launch key is 20 characters');
      const lines = await shell.waitFor('the mismatch line on stderr', () => {
        const found = shell.stderr.split('\n').filter((l) => l.includes(WRONG));
        return found.length ? found : undefined;
      });
      assert.equal(lines.length, 1, `one line: ${JSON.stringify(lines)}`);
      assert.ok(!shell.stderr.includes(seen.key), `stderr shows the launch key: ${shell.stderr}`);
    });
  });

  describe('from a local page over message passing', () => {
    let shell;
    before(async () => {
      shell = await start(env.KAVRO_E2E_SHELL_LOCAL);
      await forceMessagePassing(shell);
    });

    test('answers JSON, raw bytes as arrays of numbers and failure texts, with no ipc request', { timeout: 30000 }, async () => {
      assert.equal(await runAnswerCases(shell, 'messages'), 0);
    });

    test('answers calls in completion order, not call order', { timeout: 30000 }, async () => {
      assert.deepEqual(await inPage(shell, 'main', COMPLETION_ORDER), ['fast', 'slow']);
    });

    test('answers a large object through the parsed-text form intact', { timeout: 30000 }, async () => {
      const result = await inPage(
        shell,
        'main',
        `const value = { rows: Array.from({ length: 400 }, (_, i) => ({ i, text: "it's a \\\\ \\"quoted\\"\\nline " + i })) };
         const answer = await invoke('plugin:test|echo', value);
         return { same: JSON.stringify(answer) === JSON.stringify(value), size: JSON.stringify(value).length };`,
      );
      assert.ok(result.size > 10240, `the answer is ${result.size} bytes`);
      assert.ok(result.same, 'the answer equals the payload');
    });

    test('delivers channel messages above the thresholds through message passing', { timeout: 30000 }, async () => {
      for (const { raw, size } of [
        { raw: false, size: 8192 },
        { raw: true, size: 1024 },
      ]) {
        const seen = await inPage(shell, 'main', `return stream(${JSON.stringify({ count: 3, size, raw })})`);
        assert.deepEqual(seen.answer, { ok: 3 });
        assert.ok(seen.ended, 'the end marker ends the channel');
        // The fetched raw message is an answer of message passing: numbers.
        const one = raw ? { length: size, intact: true, buffer: false } : { length: size - 2, intact: true };
        assert.deepEqual(seen.messages, [one, one, one], `${raw ? 'raw' : 'JSON'} messages of ${size} bytes`);
        assert.equal(seen.fetches, 0, 'no ipc request');
      }
    });

    test('a posted message with a wrong key gets no answer; one that is not a call is reported on the console', { timeout: 30000 }, async () => {
      const WRONG = 'posted-wrong-key-42';
      const seen = await inPage(
        shell,
        'main',
        `let settled = false;
         const ok = internals.transformCallback(() => (settled = 'ok'), true);
         const error = internals.transformCallback(() => (settled = 'error'), true);
         window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:test|echo', callback: ok, error, payload: {}, __BRIDGE_INVOKE_KEY__: '${WRONG}' }));
         window.ipc.postMessage(JSON.stringify({ cmd: 5, callback: ok, error, payload: {}, __BRIDGE_INVOKE_KEY__: '${WRONG}' }));
         const control = await invoke('plugin:test|echo', 'control');
         await sleep(1000);
         return { settled, control };`,
      );
      assert.deepEqual(seen, { settled: false, control: 'control' });
      await shell.waitFor('the mismatch line on stderr', () => shell.stderr.includes(WRONG));
      await shell.waitForLog(/cmd/);
    });
  });

  describe('from a remote page', () => {
    let shell;
    before(async () => {
      shell = await start(env.KAVRO_E2E_SHELL_REMOTE);
    });

    test('finds the bridge globals and the page API with all its namespaces', { timeout: 30000 }, async () => {
      const seen = await inPage(
        shell,
        'main',
        `return {
           origin: location.origin,
           isBridge: window.isBridge,
           internals: typeof window.__BRIDGE_INTERNALS__.invoke,
           coreIsBridge: window.__BRIDGE__.core.isBridge(),
           namespaces: Object.keys(window.__BRIDGE__).sort(),
         };`,
      );
      assert.deepEqual(seen, {
        origin: `http://127.0.0.1:${HTTP_PORT}`,
        isBridge: true,
        internals: 'function',
        coreIsBridge: true,
        namespaces: ['app', 'core', 'dialog', 'dpi', 'event', 'fs', 'image', 'menu', 'mocks', 'path', 'shell', 'tray', 'webview', 'webviewWindow', 'window', 'windowState'],
      });
    });

    test('a shell command is refused over the custom scheme with a 200 error answer', { timeout: 30000 }, async () => {
      const { viaInvoke, raw } = await inPage(
        shell,
        'main',
        `const args = { label: 'x', title: 'x', route: '/x', width: 100, height: 100 };
         const viaInvoke = await settle(invoke('open_window', args));
         const sent = window.__ipcLog[window.__ipcLog.length - 1];
         const key = sent.key;
         const r = await window.__realFetch('ipc://localhost/open_window', {
           method: 'POST', body: JSON.stringify(args),
           headers: { 'Content-Type': 'application/json', 'Bridge-Callback': '11', 'Bridge-Error': '12', 'Bridge-Invoke-Key': key },
         });
         return { viaInvoke, raw: { status: r.status, response: r.headers.get('Bridge-Response'), type: r.headers.get('Content-Type'), body: await r.text() } };`,
      );
      const refusal = 'Command open_window not allowed by ACL';
      assert.deepEqual(viaInvoke, { error: refusal });
      assert.deepEqual(raw, { status: 200, response: 'error', type: 'application/json', body: JSON.stringify(refusal) });
    });
  });

  describe('from a remote page whose calls a grant lets through', () => {
    let shell;
    before(async () => {
      shell = await start(env.KAVRO_E2E_SHELL_REMOTE_GRANTED);
    });

    // JSON and raw answers, unknown commands behind a grant, and one
    // channel above the threshold; in order, first over the custom scheme,
    // then over message passing.
    const SUBSET = `
      return {
        json: await settle(invoke('plugin:test|echo', { session: 'remote', laps: [1, 2] })),
        raw: await settle(invoke('plugin:test|blob', { n: 5 })),
        unknownCommand: await settle(invoke('plugin:test|nope', {})),
        unknownService: await settle(invoke('plugin:nosuch|thing', {})),
        channel: await stream({ count: 2, size: 9000, raw: false }),
      };`;
    const bigMessage = { length: 8998, intact: true };

    test('answers and channels work over the custom scheme', { timeout: 30000 }, async () => {
      const seen = await inPage(shell, 'main', SUBSET);
      assert.deepEqual(seen, {
        json: { ok: { session: 'remote', laps: [1, 2] } },
        raw: { ok: { bytes: [0, 1, 2, 3, 4] } },
        unknownCommand: { error: 'Command nope not found' },
        unknownService: { error: 'Command thing not found' },
        channel: { answer: { ok: 2 }, ended: true, messages: [bigMessage, bigMessage], fetches: 2 },
      });
    });

    test('answers and channels work over message passing', { timeout: 30000 }, async () => {
      await forceMessagePassing(shell);
      const seen = await inPage(shell, 'main', SUBSET);
      assert.deepEqual(seen, {
        json: { ok: { session: 'remote', laps: [1, 2] } },
        raw: { ok: [0, 1, 2, 3, 4] },
        unknownCommand: { error: 'Command nope not found' },
        unknownService: { error: 'Command thing not found' },
        channel: { answer: { ok: 2 }, ended: true, messages: [bigMessage, bigMessage], fetches: 0 },
      });
    });
  });

  describe('from an https page', () => {
    test('calls are answered over the custom scheme, without the fallback', { timeout: 60000 }, async () => {
      const shell = await start(env.KAVRO_E2E_SHELL_HTTPS);
      const seen = await inPage(
        shell,
        'main',
        `const before = ipcCount();
         const answer = await settle(invoke('get_platform_info'));
         return { origin: location.origin, answer, requests: ipcCount() - before, fellBack: fellBack() };`,
      );
      assert.deepEqual(seen, {
        origin: `https://127.0.0.1:${HTTPS_PORT}`,
        answer: { error: 'Command get_platform_info not allowed by ACL' },
        requests: 1,
        fellBack: false,
      });
    });
  });
});
