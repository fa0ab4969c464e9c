// Page agent of the end-to-end tests. A page that includes it long-polls the
// test server for scripts addressed to its window label, runs each as the
// body of an async function and posts back the result or the error text
// (then runs the result if it is a function).
// The server is the page's own origin, or the `data-server` attribute of the
// script element (for the shell's own documents, and other sites' pages). Bodies are text/plain so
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

  // A page may name itself (`data-label`): a popup's page runs its opener's
  // page scripts, whose metadata names the opener.
  function label() {
    if (script && script.dataset.label) return script.dataset.label;
    try {
      return window.__BRIDGE_INTERNALS__.metadata.currentWindow.label;
    } catch (e) {
      return 'unlabelled';
    }
  }

  function encode(result) {
    try {
      return JSON.stringify(result);
    } catch (e) {
      return JSON.stringify({ ok: false, error: 'result is not JSON: ' + e.message });
    }
  }

  // A script that returns a function has it run once its result is posted
  // (a page that closes itself, say).
  async function run(job) {
    let result;
    let then = null;
    try {
      const value = await new AsyncFunction(job.body)();
      if (typeof value === 'function') then = value;
      result = { ok: true, value: value === undefined || then ? null : value };
    } catch (e) {
      result = { ok: false, error: typeof e === 'string' ? e : e && e.message !== undefined ? String(e.message) : String(e) };
    }
    for (let attempt = 0; attempt < 3; attempt++) {
      try {
        await fetch(server + '/agent/result?id=' + job.id, { method: 'POST', body: encode(result) });
        if (then) then();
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
