// The page end of the message-passing transport: `window.ipc.postMessage`
// hands one text to the webview's native message handler. The handler
// itself is out of the page's reach (the platform keeps it in a script
// world of its own, for the main frame only); the text travels to it as the
// detail of a DOM event on the window. The functions used are taken before
// any page script runs, so a page cannot redirect the bridge's messages.
(function () {
  var dispatchEvent = EventTarget.prototype.dispatchEvent;
  var IpcEvent = CustomEvent;
  var stringify = JSON.stringify;
  var target = window;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (message) {
        var text = typeof message === 'string' ? message : stringify(message);
        dispatchEvent.call(target, new IpcEvent(__TEMPLATE_ipc_message_event__, { detail: text }));
      }
    })
  });
})();
