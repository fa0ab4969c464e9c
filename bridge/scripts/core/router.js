// `ipc`: the entry of every call message. With the direct pattern it is the
// transport itself.
(function () {
  var internals = window.__BRIDGE_INTERNALS__;
  var pattern = internals.__BRIDGE_PATTERN__.pattern;

  Object.defineProperty(internals, 'ipc', {
    value: Object.freeze(function (message) {
      if (pattern !== 'brownfield') {
        throw new Error('[Kavro] the page pattern ' + pattern + ' is not supported');
      }
      internals.postMessage(message);
    })
  });
})();
