// Page agent of the end-to-end tests. A page that includes it long-polls the
// test server for scripts addressed to its window label, runs each as the
// body of an async function and posts back the result or the error text.
// The server is the page's own origin, or the `data-server` attribute of the
// script element (for the shell's own documents). Bodies are text/plain so
// that no request needs a CORS preflight.
(function () {
  'use strict';
  if (window.__kavroTestAgent) return;
  window.__kavroTestAgent = true;

  const script = document.currentScript;
  const server = (script && script.dataset.server) || location.origin;
  const page = Math.random().toString(36).slice(2);
  const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  function label() {
    try {
      return window.__BRIDGE_INTERNALS__.metadata.currentWindow.label;
    } catch (e) {
      return (script && script.dataset.label) || 'unlabelled';
    }
  }

  function encode(result) {
    try {
      return JSON.stringify(result);
    } catch (e) {
      return JSON.stringify({ ok: false, error: 'result is not JSON: ' + e.message });
    }
  }

  async function run(job) {
    let result;
    try {
      const value = await new AsyncFunction(job.body)();
      result = { ok: true, value: value === undefined ? null : value };
    } catch (e) {
      result = { ok: false, error: typeof e === 'string' ? e : e && e.message !== undefined ? String(e.message) : String(e) };
    }
    for (let attempt = 0; attempt < 3; attempt++) {
      try {
        await fetch(server + '/agent/result?id=' + job.id, { method: 'POST', body: encode(result) });
        return;
      } catch (e) {
        await sleep(200);
      }
    }
  }

  async function poll() {
    for (;;) {
      try {
        const query = 'label=' + encodeURIComponent(label()) + '&page=' + page + '&href=' + encodeURIComponent(location.href);
        const response = await fetch(server + '/agent/next?' + query, { cache: 'no-store' });
        if (response.status === 200) run(JSON.parse(await response.text()));
      } catch (e) {
        await sleep(250);
      }
    }
  }

  poll();
})();
