// The page's message pattern: calls go straight to the shell.
(function () {
  function deepFreeze(object) {
    Object.getOwnPropertyNames(object).forEach(function (name) {
      var value = object[name];
      if (value !== null && typeof value === 'object') {
        deepFreeze(value);
      }
    });
    return Object.freeze(object);
  }

  Object.defineProperty(window.__BRIDGE_INTERNALS__, '__BRIDGE_PATTERN__', {
    value: deepFreeze({ pattern: 'brownfield' })
  });
})();
