// Event delivery: the shell evaluates a call of this function with the event
// and the ids of the subscriptions it selected in this page.
(function () {
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: function (eventData, ids) {
      var registry = window.__internal_unstable_listeners_object_id__;
      var listeners = registry && registry[eventData.event];
      if (!listeners) {
        return;
      }
      for (var i = 0; i < ids.length; i++) {
        var listener = listeners[ids[i]];
        if (listener) {
          // Each handler gets its own copy, so one cannot change the id
          // another one sees.
          var event = Object.assign({}, eventData, { id: ids[i] });
          window.__BRIDGE_INTERNALS__.runCallback(listener.handlerId, event);
        }
      }
    }
  });
})();
