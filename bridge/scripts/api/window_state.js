// `__BRIDGE__.windowState`: saving and restoring window geometry.
(function () {
  'use strict';
  if (!window.__BRIDGE__) {
    return;
  }
  var invoke = function (cmd, args) {
    return window.__BRIDGE_INTERNALS__.invoke(cmd, args);
  };

  var StateFlags = Object.freeze({
    SIZE: 1,
    POSITION: 2,
    MAXIMIZED: 4,
    VISIBLE: 8,
    DECORATIONS: 16,
    FULLSCREEN: 32,
    ALL: 63
  });

  function restoreState(label, flags) {
    return invoke('plugin:window-state|restore_state', { label: label, flags: flags });
  }

  window.__BRIDGE__.windowState = {
    StateFlags: StateFlags,
    saveWindowState: function (flags) {
      return invoke('plugin:window-state|save_window_state', { flags: flags });
    },
    restoreState: restoreState,
    restoreStateCurrent: function (flags) {
      return restoreState(window.__BRIDGE_INTERNALS__.metadata.currentWindow.label, flags);
    },
    filename: function () {
      return invoke('plugin:window-state|filename');
    }
  };
})();
