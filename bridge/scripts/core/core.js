// The call function and the callback table it answers through.
(function () {
  var osName = __TEMPLATE_os_name__;
  var protocolScheme = __TEMPLATE_protocol_scheme__;
  var internals = window.__BRIDGE_INTERNALS__;

  function define(name, value) {
    Object.defineProperty(internals, name, { value: value });
  }

  define('convertFileSrc', function (filePath, protocol) {
    if (protocol === undefined) {
      protocol = 'asset';
    }
    var path = encodeURIComponent(filePath);
    return osName === 'windows' || osName === 'android'
      ? protocolScheme + '://' + protocol + '.localhost/' + path
      : protocol + '://localhost/' + path;
  });

  var callbacks = new Map();

  function randomId() {
    return window.crypto.getRandomValues(new Uint32Array(1))[0];
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function transformCallback(callback, once) {
    var id = randomId();
    callbacks.set(id, function (data) {
      if (once) {
        unregisterCallback(id);
      }
      return callback && callback(data);
    });
    return id;
  }

  function runCallback(id, data) {
    var callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn('[Kavro] no callback with id ' + id + '. This can happen when the page was ' +
        'reloaded while the shell was still running an asynchronous operation.');
    }
  }

  // Calls made before `ipc` exists wait here, in call order.
  var pendingCalls = [];

  function sendPendingCalls() {
    var calls = pendingCalls;
    pendingCalls = [];
    calls.forEach(function (message) {
      internals.ipc(message);
    });
  }

  function pollForIpc() {
    if (internals.ipc) {
      sendPendingCalls();
    } else {
      setTimeout(pollForIpc, 50);
    }
  }

  function invoke(cmd, payload, options) {
    if (payload === undefined) {
      payload = {};
    }
    return new Promise(function (resolve, reject) {
      var callback = transformCallback(function (response) {
        unregisterCallback(error);
        resolve(response);
      }, true);
      var error = transformCallback(function (reason) {
        unregisterCallback(callback);
        reject(reason);
      }, true);
      var message = { cmd: cmd, callback: callback, error: error, payload: payload, options: options };

      if (internals.ipc) {
        // Earlier calls still waiting for the poll go first.
        sendPendingCalls();
        internals.ipc(message);
      } else {
        pendingCalls.push(message);
        if (pendingCalls.length === 1) {
          setTimeout(pollForIpc, 50);
        }
      }
    });
  }

  define('transformCallback', transformCallback);
  define('unregisterCallback', unregisterCallback);
  define('runCallback', runCallback);
  define('callbacks', callbacks);
  define('invoke', invoke);
})();
