// Printing goes through the shell's web view service.
window.print = function () {
  return window.__BRIDGE_INTERNALS__.invoke('plugin:webview|print');
};
