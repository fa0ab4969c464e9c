// The code every page script of the end-to-end tests starts with:
// inPage(shell, label, body) evaluates PRELUDE + body in the window's page.
'use strict';

// In scope for the body:
// - internals, invoke: the bridge's internals and its invoke;
// - sleep(ms);
// - settle(promise), or settle(() => start()) for a start that may throw:
//   the call's outcome, { ok: value } or { error: text }; raw bytes (an
//   ArrayBuffer) come back as { bytes: [...] }, a file's bytes (a
//   Uint8Array) as { length, checksum } so that large files stay in the page
//   (checksum(bytes): the 31-polynomial of the bytes, modulo 2^32), no value
//   as null, and a failure as its text (an Error by its message);
// - launchKey(): the launch key as the page's own calls carry it;
// - post(command, headers, body): a raw ipc POST, { status, response, text };
// - postRaw(makeText): a raw posted message, answered as settle answers;
// - a fetch spy that can hold back the page's channel-data fetches (so that
//   parked data stays parked) and records their data ids (window.__spy).
const PRELUDE = `
  const internals = window.__BRIDGE_INTERNALS__;
  const invoke = internals.invoke;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const checksum = (bytes) => {
    let sum = 0;
    for (let i = 0; i < bytes.length; i++) sum = (Math.imul(sum, 31) + bytes[i]) >>> 0;
    return sum;
  };
  const shown = (v) => {
    if (v instanceof ArrayBuffer) return { bytes: Array.from(new Uint8Array(v)) };
    if (v instanceof Uint8Array) return { length: v.length, checksum: checksum(v) };
    return v === undefined ? null : v;
  };
  const failureText = (e) => (typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e));
  const settle = (start) => {
    let promise;
    try { promise = Promise.resolve(typeof start === 'function' ? start() : start); } catch (e) { promise = Promise.reject(e); }
    return promise.then((v) => ({ ok: shown(v) }), (e) => ({ error: failureText(e) }));
  };
  if (!window.__spy) {
    const realFetch = window.fetch;
    window.__spy = { realFetch, key: null, heldIds: [], holdChannelData: false };
    window.fetch = function (input, init) {
      const url = String((input && input.url) || input);
      const headers = new Headers((init && init.headers) || {});
      if (url.startsWith('ipc:')) window.__spy.key = headers.get('Bridge-Invoke-Key') || window.__spy.key;
      if (url.includes('__BRIDGE_CHANNEL__') && window.__spy.holdChannelData) {
        window.__spy.heldIds.push(headers.get('Bridge-Channel-Id'));
        return new Promise(() => {});
      }
      return realFetch.apply(this, arguments);
    };
  }
  const launchKey = async () => {
    // Any call carries it, answered or refused.
    if (!window.__spy.key) await invoke('plugin:test|echo', {}).catch(() => {});
    return window.__spy.key;
  };
  const post = async (command, headers, body) => {
    const r = await window.__spy.realFetch.call(window, 'ipc://localhost/' + encodeURIComponent(command), {
      method: 'POST', body,
      headers: { 'Content-Type': 'application/json', 'Bridge-Callback': '1', 'Bridge-Error': '2', ...headers },
    });
    return { status: r.status, response: r.headers.get('Bridge-Response'), text: await r.text() };
  };
  // Posts a raw text to the message handler and waits for the answer of the
  // ids it names.
  const postRaw = (makeText) => new Promise((resolve) => {
    const ok = internals.transformCallback((v) => resolve({ ok: v }), true);
    const error = internals.transformCallback((e) => resolve({ error: e }), true);
    window.ipc.postMessage(makeText(ok, error));
  });
`;

// Runs `body` (an async function body) in the page of the window `label`.
const inPage = (shell, label, body, options) => shell.page(label).eval(PRELUDE + body, options);

module.exports = { PRELUDE, inPage };
