// Helpers that page scripts of the end-to-end tests start with (prepend
// PRELUDE to the body given to shell.page(label).eval).
'use strict';

// Page helpers: the launch key as the page's own calls carry it, a raw ipc
// POST, and a fetch spy that can hold back the page's channel-data fetches
// (so that parked data stays parked) and records their data ids.
const PRELUDE = `
  const internals = window.__BRIDGE_INTERNALS__;
  const invoke = internals.invoke;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ error: String(e) }));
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

module.exports = { PRELUDE };
