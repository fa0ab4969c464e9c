// `__BRIDGE__.dialog`: message boxes and file pickers.
(function () {
  'use strict';
  if (!window.__BRIDGE__) {
    return;
  }
  var invoke = function (cmd, args) {
    return window.__BRIDGE_INTERNALS__.invoke(cmd, args);
  };

  // { ok, cancel } -> OkCancelCustom, { yes, no, cancel } -> YesNoCancelCustom,
  // { ok } -> OkCustom; texts and other forms go as they are and the shell
  // judges them.
  function buttonSet(buttons) {
    if (buttons === null || typeof buttons !== 'object') {
      return buttons;
    }
    if ('yes' in buttons && 'no' in buttons && 'cancel' in buttons) {
      return { YesNoCancelCustom: [buttons.yes, buttons.no, buttons.cancel] };
    }
    if ('ok' in buttons && 'cancel' in buttons) {
      return { OkCancelCustom: [buttons.ok, buttons.cancel] };
    }
    if ('ok' in buttons) {
      return { OkCustom: buttons.ok };
    }
    return buttons;
  }

  // A text as options is the title.
  function dialogOptions(options) {
    return typeof options === 'string' ? { title: options } : options || {};
  }

  window.__BRIDGE__.dialog = {
    message: function (message, options) {
      var opts = dialogOptions(options);
      return invoke('plugin:dialog|message', {
        message: message,
        title: opts.title,
        kind: opts.kind,
        okButtonLabel: opts.okLabel,
        buttons: buttonSet(opts.buttons)
      });
    },
    ask: function (message, options) {
      var opts = dialogOptions(options);
      return invoke('plugin:dialog|ask', {
        message: message,
        title: opts.title,
        kind: opts.kind,
        yesButtonLabel: opts.okLabel,
        noButtonLabel: opts.cancelLabel
      });
    },
    confirm: function (message, options) {
      var opts = dialogOptions(options);
      return invoke('plugin:dialog|confirm', {
        message: message,
        title: opts.title,
        kind: opts.kind,
        okButtonLabel: opts.okLabel,
        cancelButtonLabel: opts.cancelLabel
      });
    },
    open: function (options) {
      return invoke('plugin:dialog|open', { options: options || {} });
    },
    save: function (options) {
      return invoke('plugin:dialog|save', { options: options || {} });
    }
  };
})();
