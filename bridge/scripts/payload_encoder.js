function processIpcMessage(message) {
  // Bytes (and arrays of them) travel as the raw body.
  if (message instanceof ArrayBuffer || ArrayBuffer.isView(message) || Array.isArray(message)) {
    return { contentType: 'application/octet-stream', data: message };
  }
  var data = JSON.stringify(message, function (key, value) {
    if (value instanceof Map) {
      return Object.fromEntries(value.entries());
    }
    // Every view (typed arrays, DataView) becomes the numbers of its bytes,
    // the same bytes the custom scheme would have sent as the body.
    if (ArrayBuffer.isView(value)) {
      return Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
    }
    if (value instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(value));
    }
    if (value !== null && typeof value === 'object' && '__BRIDGE_TO_IPC_KEY__' in value) {
      return value['__BRIDGE_TO_IPC_KEY__']();
    }
    return value;
  });
  return { contentType: 'application/json', data: data };
}
