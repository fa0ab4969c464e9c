// The page end of the message-passing transport: `window.ipc.postMessage`
// hands one text to the web view's native script message handler "ipc".
// The handler is looked up once, so a page that later shadows
// `window.webkit` cannot redirect the bridge's messages.
(function () {
  var native = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (message) {
        (native || window.webkit.messageHandlers.ipc).postMessage(message);
      }
    })
  });
})();
