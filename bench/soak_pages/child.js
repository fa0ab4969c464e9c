// A window of the soak's window phase: it does what a real window's page
// does first (a few calls, a subscription of its own), then tells the main
// window it is ready to be closed.
(function () {
  'use strict';
  const bridge = window.__BRIDGE__;
  const label = window.__BRIDGE_INTERNALS__.metadata.currentWindow.label;
  async function start() {
    for (let i = 0; i < 4; i++) await bridge.core.invoke('plugin:test|echo', { i: i, label: label });
    await bridge.event.listen('soak:ping', () => {}, { target: { kind: 'Window', label: label } });
    await bridge.event.emitTo({ kind: 'Window', label: 'main' }, 'soak:child-ready', { label: label });
  }
  start().catch((e) => console.error('soak child ' + label + ': ' + String((e && e.message) || e)));
})();
