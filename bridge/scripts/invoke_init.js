// Defines `postMessage`, the transport of one call: a POST on the "ipc"
// scheme, or, once that has failed in this document, a text posted to the
// native message handler.
(function () {
  var processIpcMessage = __TEMPLATE_process_ipc_message_fn__;
  var osName = __TEMPLATE_os_name__;
  var fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__;
  var invokeKey = __TEMPLATE_invoke_key__;
  var internals = window.__BRIDGE_INTERNALS__;

  // Set once the custom scheme failed; the document then stays on message
  // passing.
  var customProtocolIpcFailed = false;

  // An array body means bytes. The non-negative integers give one byte each
  // (modulo 256) and everything else is skipped, which is how the shell
  // reads an array that arrives as JSON over message passing.
  function arrayToBytes(array) {
    var bytes = [];
    for (var i = 0; i < array.length; i++) {
      var value = array[i];
      if (typeof value === 'number' && Number.isInteger(value) && value >= 0) {
        bytes.push(value % 256);
      }
    }
    return new Uint8Array(bytes);
  }

  function plainHeaders(headers) {
    if (headers instanceof Headers) {
      return Object.fromEntries(headers.entries());
    }
    return headers;
  }

  function readBody(response) {
    var contentType = (response.headers.get('content-type') || '').split(',')[0];
    switch (contentType) {
      case 'application/json':
        return response.json();
      case 'text/plain':
        return response.text();
      default:
        return response.arrayBuffer();
    }
  }

  function sendOverCustomScheme(message) {
    var options = message.options;
    var encoded = processIpcMessage(message.payload);
    var headers = new Headers((options && options.headers) || {});
    // The bridge's own headers win over caller headers of the same name.
    headers.set('Content-Type', encoded.contentType);
    headers.set('Bridge-Callback', String(message.callback));
    headers.set('Bridge-Error', String(message.error));
    headers.set('Bridge-Invoke-Key', invokeKey);

    fetch(internals.convertFileSrc(message.cmd, 'ipc'), {
      method: 'POST',
      body: Array.isArray(encoded.data) ? arrayToBytes(encoded.data) : encoded.data,
      headers: headers
    })
      .then(function (response) {
        var callbackId = response.headers.get('Bridge-Response') === 'ok' ? message.callback : message.error;
        return readBody(response).then(function (value) {
          return { id: callbackId, value: value };
        });
      })
      .then(
        function (answer) {
          internals.runCallback(answer.id, answer.value);
        },
        function (reason) {
          // Only a failed request or an unreadable body lands here, never an
          // exception of the page's own callback, so a call is resent at
          // most once.
          console.warn('[Kavro] the ipc custom scheme failed, the bridge will now use message passing', reason);
          customProtocolIpcFailed = true;
          internals.postMessage(message);
        }
      )
      .catch(function (pageError) {
        console.error(pageError);
      });
  }

  function sendOverMessagePassing(message) {
    var options = Object.assign({}, message.options);
    if (options.headers !== undefined) {
      options.headers = plainHeaders(options.headers);
    }
    options.customProtocolIpcBlocked = customProtocolIpcFailed;
    var encoded = processIpcMessage({
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      options: options,
      payload: message.payload,
      __BRIDGE_INVOKE_KEY__: invokeKey
    });
    window.ipc.postMessage(encoded.data);
  }

  Object.defineProperty(internals, 'postMessage', {
    value: function (message) {
      var customSchemeAllowed = osName !== 'android' || message.cmd === fetchChannelDataCommand;
      if (!customProtocolIpcFailed && customSchemeAllowed) {
        sendOverCustomScheme(message);
      } else {
        sendOverMessagePassing(message);
      }
    }
  });
})();
