// The page's alert and confirm show the shell's message boxes. alert returns
// at once; confirm returns a promise of the answer.
window.alert = function (message) {
  window.__BRIDGE_INTERNALS__.invoke('plugin:dialog|message', {
    message: arguments.length === 0 ? '' : String(message)
  });
};

window.confirm = function (message) {
  return window.__BRIDGE_INTERNALS__.invoke('plugin:dialog|confirm', {
    message: arguments.length === 0 ? '' : String(message)
  });
};
