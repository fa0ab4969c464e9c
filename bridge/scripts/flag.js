// Marks the page as running inside the desktop shell and creates the object
// that the bridge's later scripts fill in.
(function () {
  Object.defineProperty(window, 'isBridge', { value: true });
  if (!Object.prototype.hasOwnProperty.call(window, '__BRIDGE_INTERNALS__')) {
    Object.defineProperty(window, '__BRIDGE_INTERNALS__', { value: { plugins: {} } });
  }
})();
