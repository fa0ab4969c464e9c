// Removes the page callback of one subscription; its registry entry stays,
// and a later delivery to it only finds no callback.
Object.defineProperty(window, '__BRIDGE_EVENT_PLUGIN_INTERNALS__', {
  value: {
    unregisterListener: function (event, eventId) {
      var registry = window.__internal_unstable_listeners_object_id__;
      var listeners = registry && registry[event];
      var listener = listeners && listeners[eventId];
      if (listener) {
        window.__BRIDGE_INTERNALS__.unregisterCallback(listener.handlerId);
      }
    }
  }
});
