// Shared by the stand-in pages: calls into the desktop shell and shows what
// came back.
'use strict';
window.Kavro = (function () {
  function bridge() {
    return window.__BRIDGE__ && window.__BRIDGE__.core ? window.__BRIDGE__.core : null;
  }

  function show(out, kind, text) {
    out.className = 'answer ' + kind;
    out.textContent = text;
  }

  // Runs one shell command and writes the answer (or the refusal) into `out`.
  async function call(out, command, args) {
    const core = bridge();
    if (!core) {
      show(out, 'muted', 'Not running inside Kavro Desktop: no shell to ask.');
      return;
    }
    show(out, 'muted', 'Asking the shell…');
    try {
      const answer = await core.invoke(command, args || {});
      show(out, 'ok', answer === null || answer === undefined ? 'Done.' : JSON.stringify(answer, null, 2));
    } catch (error) {
      show(out, 'refused', typeof error === 'string' ? error : String(error));
    }
  }

  return { bridge, call };
})();
