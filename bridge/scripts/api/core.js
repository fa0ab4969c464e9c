// The global page API: `window.__BRIDGE__`, one namespace per member. Every
// function here is a thin call of a shell command through the bridge's
// `invoke`; argument keys are lower camel case.
(function () {
  'use strict';

  var internals = window.__BRIDGE_INTERNALS__;
  var SERIALIZE_TO_IPC_FN = '__BRIDGE_TO_IPC_KEY__';

  // Looked up at call time, so `mocks` substitutes are seen.
  function invoke(cmd, args, options) {
    return internals.invoke(cmd, args, options);
  }

  // Adds one method per table row to a class.
  function defineMethods(target, rows, makeMethod) {
    Object.keys(rows).forEach(function (name) {
      Object.defineProperty(target.prototype, name, {
        value: makeMethod(rows[name]),
        writable: true,
        configurable: true
      });
    });
  }

  // ------------------------------------------------------------------ core --

  // A stream of messages from the shell. Messages carry an index and are
  // handed on in index order; the end marker carries the number of messages,
  // and the callback is dropped once all of them have been handed on.
  class Channel {
    #onmessage = function () {};
    #nextIndex = 0;
    #pending = new Map();
    #endIndex = undefined;

    constructor(onmessage) {
      this.id = internals.transformCallback((raw) => this.#receive(raw));
      if (onmessage) {
        this.#onmessage = onmessage;
      }
    }

    #receive(raw) {
      var index = raw.index;
      if ('end' in raw) {
        this.#endIndex = index;
      } else if (index === this.#nextIndex) {
        this.#deliver(raw.message);
        while (this.#pending.has(this.#nextIndex)) {
          var message = this.#pending.get(this.#nextIndex);
          this.#pending.delete(this.#nextIndex);
          this.#deliver(message);
        }
      } else if (index > this.#nextIndex) {
        this.#pending.set(index, raw.message);
      }
      if (this.#nextIndex === this.#endIndex) {
        internals.unregisterCallback(this.id);
      }
    }

    #deliver(message) {
      // The index moves first, so a handler that throws cannot stall the
      // stream.
      this.#nextIndex += 1;
      this.#onmessage(message);
    }

    set onmessage(handler) {
      this.#onmessage = handler;
    }

    get onmessage() {
      return this.#onmessage;
    }

    [SERIALIZE_TO_IPC_FN]() {
      return '__CHANNEL__:' + this.id;
    }

    toJSON() {
      return this[SERIALIZE_TO_IPC_FN]();
    }
  }

  class PluginListener {
    constructor(plugin, event, channelId) {
      this.plugin = plugin;
      this.event = event;
      this.channelId = channelId;
    }

    unregister() {
      return invoke('plugin:' + this.plugin + '|remove_listener', {
        event: this.event,
        channelId: this.channelId
      });
    }
  }

  async function addPluginListener(plugin, event, handler) {
    var channel = new Channel(handler);
    var args = { event: event, handler: channel };
    try {
      await invoke('plugin:' + plugin + '|register_listener', args);
    } catch (e) {
      // Only a service that names the command the older way is asked again;
      // any other failure (an unknown event, a refusal) is the page's answer.
      if (e !== 'Command register_listener not found') {
        throw e;
      }
      await invoke('plugin:' + plugin + '|registerListener', args);
    }
    return new PluginListener(plugin, event, channel.id);
  }

  // A value the shell keeps on the page's behalf, named by its id.
  class Resource {
    #rid;

    constructor(rid) {
      this.#rid = rid;
    }

    get rid() {
      return this.#rid;
    }

    close() {
      return invoke('plugin:resources|close', { rid: this.rid });
    }
  }

  var core = {
    invoke: internals.invoke,
    transformCallback: internals.transformCallback,
    Channel: Channel,
    PluginListener: PluginListener,
    addPluginListener: addPluginListener,
    Resource: Resource,
    convertFileSrc: function (filePath, protocol) {
      return internals.convertFileSrc(filePath, protocol === undefined ? 'asset' : protocol);
    },
    isBridge: function () {
      return !!window.isBridge;
    },
    checkPermissions: function (plugin) {
      return invoke('plugin:' + plugin + '|check_permissions');
    },
    requestPermissions: function (plugin) {
      return invoke('plugin:' + plugin + '|request_permissions');
    },
    SERIALIZE_TO_IPC_FN: SERIALIZE_TO_IPC_FN
  };

  // ------------------------------------------------------------------- dpi --

  // Sizes and positions; the shell receives them as
  // { kind: "Logical" | "Physical", width, height } and { kind, x, y }.
  function pair(first, second, names) {
    if (first !== null && typeof first === 'object') {
      return [first[names[0]], first[names[1]]];
    }
    return [first, second];
  }

  class LogicalSize {
    constructor(width, height) {
      [this.width, this.height] = pair(width, height, ['width', 'height']);
    }
    toLogical() {
      return new LogicalSize(this.width, this.height);
    }
    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { kind: 'Logical', width: this.width, height: this.height };
    }
  }

  class PhysicalSize {
    constructor(width, height) {
      [this.width, this.height] = pair(width, height, ['width', 'height']);
    }
    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
    }
    toPhysical() {
      return new PhysicalSize(this.width, this.height);
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { kind: 'Physical', width: this.width, height: this.height };
    }
  }

  class LogicalPosition {
    constructor(x, y) {
      [this.x, this.y] = pair(x, y, ['x', 'y']);
    }
    toLogical() {
      return new LogicalPosition(this.x, this.y);
    }
    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { kind: 'Logical', x: this.x, y: this.y };
    }
  }

  class PhysicalPosition {
    constructor(x, y) {
      [this.x, this.y] = pair(x, y, ['x', 'y']);
    }
    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
    }
    toPhysical() {
      return new PhysicalPosition(this.x, this.y);
    }
    [SERIALIZE_TO_IPC_FN]() {
      return { kind: 'Physical', x: this.x, y: this.y };
    }
  }

  var dpi = {
    LogicalSize: LogicalSize,
    PhysicalSize: PhysicalSize,
    LogicalPosition: LogicalPosition,
    PhysicalPosition: PhysicalPosition
  };

  // ----------------------------------------------------------------- event --

  var BridgeEvent = Object.freeze({
    WINDOW_RESIZED: 'bridge://resize',
    WINDOW_MOVED: 'bridge://move',
    WINDOW_CLOSE_REQUESTED: 'bridge://close-requested',
    WINDOW_DESTROYED: 'bridge://destroyed',
    WINDOW_FOCUS: 'bridge://focus',
    WINDOW_BLUR: 'bridge://blur',
    WINDOW_SCALE_FACTOR_CHANGED: 'bridge://scale-change',
    WINDOW_THEME_CHANGED: 'bridge://theme-changed',
    WINDOW_CREATED: 'bridge://window-created',
    WEBVIEW_CREATED: 'bridge://webview-created',
    DRAG_ENTER: 'bridge://drag-enter',
    DRAG_OVER: 'bridge://drag-over',
    DRAG_DROP: 'bridge://drag-drop',
    DRAG_LEAVE: 'bridge://drag-leave',
    OPEN_URL: 'bridge://open-url',
    APP_SUSPENDED: 'bridge://suspended',
    APP_RESUMED: 'bridge://resumed'
  });

  function eventTarget(target) {
    if (typeof target === 'string') {
      return { kind: 'AnyLabel', label: target };
    }
    if (target !== null && typeof target === 'object') {
      return target;
    }
    return { kind: 'Any' };
  }

  function unlistenEvent(event, eventId) {
    window.__BRIDGE_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId);
    return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }

  async function listen(event, handler, options) {
    var target = eventTarget(options && options.target);
    var handlerId = internals.transformCallback(handler);
    var eventId;
    try {
      eventId = await invoke('plugin:event|listen', { event: event, target: target, handler: handlerId });
    } catch (e) {
      internals.unregisterCallback(handlerId);
      throw e;
    }
    return function () {
      return unlistenEvent(event, eventId);
    };
  }

  function once(event, handler, options) {
    return listen(event, function (eventData) {
      unlistenEvent(event, eventData.id);
      return handler(eventData);
    }, options);
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload });
  }

  function emitTo(target, event, payload) {
    return invoke('plugin:event|emit_to', { target: eventTarget(target), event: event, payload: payload });
  }

  var eventNamespace = {
    listen: listen,
    once: once,
    emit: emit,
    emitTo: emitTo,
    BridgeEvent: BridgeEvent
  };

  // ------------------------------------------- windows and web views: base --

  // The two names that stay inside the page: they report the outcome of
  // creating a window or web view from this page.
  var pageLocalEvents = ['bridge://created', 'bridge://error'];

  // Events scoped to one window or web view (target kind + label), plus the
  // page-local creation events.
  class ScopedEvents {
    #localListeners = Object.create(null);

    constructor(label) {
      this.label = label;
    }

    #addLocal(event, handler) {
      var list = this.#localListeners[event] || (this.#localListeners[event] = []);
      list.push(handler);
      return () => {
        var at = list.indexOf(handler);
        if (at !== -1) {
          list.splice(at, 1);
        }
      };
    }

    #emitLocal(event, payload) {
      (this.#localListeners[event] || []).slice().forEach(function (handler) {
        handler({ event: event, id: -1, payload: payload });
      });
    }

    async listen(event, handler) {
      if (pageLocalEvents.indexOf(event) !== -1) {
        return this.#addLocal(event, handler);
      }
      return listen(event, handler, { target: { kind: this.targetKind, label: this.label } });
    }

    async once(event, handler) {
      if (pageLocalEvents.indexOf(event) !== -1) {
        var remove = this.#addLocal(event, function (eventData) {
          remove();
          handler(eventData);
        });
        return remove;
      }
      return once(event, handler, { target: { kind: this.targetKind, label: this.label } });
    }

    async emit(event, payload) {
      if (pageLocalEvents.indexOf(event) !== -1) {
        this.#emitLocal(event, payload);
        return;
      }
      return emit(event, payload);
    }

    async emitTo(target, event, payload) {
      if (pageLocalEvents.indexOf(event) !== -1) {
        this.#emitLocal(event, payload);
        return;
      }
      return emitTo(target, event, payload);
    }

    // Creation in the shell, reported through the page-local events.
    _create(cmd, args) {
      invoke(cmd, args).then(
        () => this.emit('bridge://created'),
        (e) => this.emit('bridge://error', e)
      );
    }

    async onDragDropEvent(handler) {
      var kinds = [
        ['bridge://drag-enter', 'enter'],
        ['bridge://drag-over', 'over'],
        ['bridge://drag-drop', 'drop'],
        ['bridge://drag-leave', 'leave']
      ];
      var unlisteners = await Promise.all(kinds.map(([name, type]) => this.listen(name, function (event) {
        var payload = { type: type };
        if (event.payload && event.payload.paths) {
          payload.paths = event.payload.paths;
        }
        if (event.payload && event.payload.position) {
          payload.position = new PhysicalPosition(event.payload.position);
        }
        handler(Object.assign({}, event, { payload: payload }));
      })));
      return function () {
        unlisteners.forEach(function (unlisten) {
          unlisten();
        });
      };
    }
  }

  function toPhysicalSize(value) {
    return new PhysicalSize(value);
  }

  function toPhysicalPosition(value) {
    return new PhysicalPosition(value);
  }

  function toMonitor(monitor) {
    if (!monitor) {
      return null;
    }
    var shown = Object.assign({}, monitor, {
      position: new PhysicalPosition(monitor.position),
      size: new PhysicalSize(monitor.size)
    });
    if (monitor.workArea) {
      shown.workArea = {
        position: new PhysicalPosition(monitor.workArea.position),
        size: new PhysicalSize(monitor.workArea.size)
      };
    }
    return shown;
  }

  function toMonitors(monitors) {
    return monitors.map(toMonitor);
  }

  // ---------------------------------------------------------------- window --

  var UserAttentionType = Object.freeze({ Critical: 1, Informational: 2 });

  // The `status` of setProgressBar({ status, progress }).
  var ProgressBarStatus = Object.freeze({
    None: 'none', Normal: 'normal', Indeterminate: 'indeterminate', Paused: 'paused', Error: 'error'
  });

  class CloseRequestedEvent {
    #prevented = false;

    constructor(event) {
      this.event = event.event;
      this.id = event.id;
    }

    preventDefault() {
      this.#prevented = true;
    }

    isPreventDefault() {
      return this.#prevented;
    }
  }

  class Window extends ScopedEvents {
    constructor(label, options) {
      super(label);
      options = options || {};
      if (!options.skip) {
        this._create('plugin:window|create', { options: Object.assign({}, options, { label: label }) });
      }
    }

    get targetKind() {
      return 'Window';
    }

    static getCurrent() {
      return getCurrentWindow();
    }

    static getAll() {
      return getAllWindows();
    }

    static async getByLabel(label) {
      var windows = await getAllWindows();
      return windows.find(function (w) {
        return w.label === label;
      }) || null;
    }

    static async getFocusedWindow() {
      var windows = await getAllWindows();
      for (var i = 0; i < windows.length; i++) {
        if (await windows[i].isFocused()) {
          return windows[i];
        }
      }
      return null;
    }

    _window(command, args) {
      return invoke('plugin:window|' + command, Object.assign({ label: this.label }, args));
    }

    // An Image, encoded bytes or a path, as menus and tray entries take
    // their icons; null: the application's icon again.
    setIcon(icon) {
      return this._window('set_icon', { value: imageArgument(icon) });
    }

    requestUserAttention(requestType) {
      return this._window('request_user_attention', { value: requestType === undefined ? null : requestType });
    }

    monitorFromPoint(x, y) {
      return this._window('monitor_from_point', { x: x, y: y }).then(toMonitor);
    }

    onResized(handler) {
      return this.listen(BridgeEvent.WINDOW_RESIZED, function (event) {
        handler(Object.assign({}, event, { payload: new PhysicalSize(event.payload) }));
      });
    }

    onMoved(handler) {
      return this.listen(BridgeEvent.WINDOW_MOVED, function (event) {
        handler(Object.assign({}, event, { payload: new PhysicalPosition(event.payload) }));
      });
    }

    // The window closes after the handler unless the handler prevented it:
    // this subscription is what holds the close back, so it goes first and
    // the close is asked for again (other holders are asked in turn).
    onCloseRequested(handler) {
      var unlisten = this.listen(BridgeEvent.WINDOW_CLOSE_REQUESTED, async (event) => {
        var closeEvent = new CloseRequestedEvent(event);
        await handler(closeEvent);
        if (!closeEvent.isPreventDefault()) {
          await (await unlisten)();
          await this.close();
        }
      });
      return unlisten;
    }

    async onFocusChanged(handler) {
      var unlistenFocus = await this.listen(BridgeEvent.WINDOW_FOCUS, function (event) {
        handler(Object.assign({}, event, { payload: true }));
      });
      var unlistenBlur = await this.listen(BridgeEvent.WINDOW_BLUR, function (event) {
        handler(Object.assign({}, event, { payload: false }));
      });
      return function () {
        unlistenFocus();
        unlistenBlur();
      };
    }

    onScaleChanged(handler) {
      return this.listen(BridgeEvent.WINDOW_SCALE_FACTOR_CHANGED, function (event) {
        var payload = { scaleFactor: event.payload.scaleFactor, size: new PhysicalSize(event.payload.size) };
        handler(Object.assign({}, event, { payload: payload }));
      });
    }

    onThemeChanged(handler) {
      return this.listen(BridgeEvent.WINDOW_THEME_CHANGED, handler);
    }
  }

  // Queries: method -> [command, conversion of the answer].
  defineMethods(Window, {
    scaleFactor: ['scale_factor'],
    innerPosition: ['inner_position', toPhysicalPosition],
    outerPosition: ['outer_position', toPhysicalPosition],
    innerSize: ['inner_size', toPhysicalSize],
    outerSize: ['outer_size', toPhysicalSize],
    isFullscreen: ['is_fullscreen'],
    isMinimized: ['is_minimized'],
    isMaximized: ['is_maximized'],
    isFocused: ['is_focused'],
    isDecorated: ['is_decorated'],
    isResizable: ['is_resizable'],
    isMaximizable: ['is_maximizable'],
    isMinimizable: ['is_minimizable'],
    isClosable: ['is_closable'],
    isVisible: ['is_visible'],
    isEnabled: ['is_enabled'],
    isAlwaysOnTop: ['is_always_on_top'],
    title: ['title'],
    theme: ['theme'],
    activityName: ['activity_name'],
    sceneIdentifier: ['scene_identifier'],
    currentMonitor: ['current_monitor', toMonitor],
    primaryMonitor: ['primary_monitor', toMonitor],
    availableMonitors: ['available_monitors', toMonitors],
    cursorPosition: ['cursor_position', toPhysicalPosition]
  }, function ([command, convert]) {
    return function () {
      var answer = this._window(command);
      return convert ? answer.then(convert) : answer;
    };
  });

  // Actions without an argument.
  defineMethods(Window, {
    center: 'center',
    maximize: 'maximize',
    unmaximize: 'unmaximize',
    toggleMaximize: 'toggle_maximize',
    minimize: 'minimize',
    unminimize: 'unminimize',
    show: 'show',
    hide: 'hide',
    close: 'close',
    destroy: 'destroy',
    setFocus: 'set_focus',
    startDragging: 'start_dragging'
  }, function (command) {
    return function () {
      return this._window(command);
    };
  });

  // Setters, and the resize drag with its direction ("East", "NorthEast",
  // ...): the one argument travels under the key `value`.
  defineMethods(Window, {
    startResizeDragging: 'start_resize_dragging',
    setTitle: 'set_title',
    setResizable: 'set_resizable',
    setEnabled: 'set_enabled',
    setMaximizable: 'set_maximizable',
    setMinimizable: 'set_minimizable',
    setClosable: 'set_closable',
    setDecorations: 'set_decorations',
    setShadow: 'set_shadow',
    setAlwaysOnTop: 'set_always_on_top',
    setAlwaysOnBottom: 'set_always_on_bottom',
    setContentProtected: 'set_content_protected',
    setSize: 'set_size',
    setMinSize: 'set_min_size',
    setMaxSize: 'set_max_size',
    setPosition: 'set_position',
    setFullscreen: 'set_fullscreen',
    setSkipTaskbar: 'set_skip_taskbar',
    setCursorGrab: 'set_cursor_grab',
    setCursorVisible: 'set_cursor_visible',
    setCursorIcon: 'set_cursor_icon',
    setCursorPosition: 'set_cursor_position',
    setIgnoreCursorEvents: 'set_ignore_cursor_events',
    setProgressBar: 'set_progress_bar',
    setVisibleOnAllWorkspaces: 'set_visible_on_all_workspaces',
    setTitleBarStyle: 'set_title_bar_style',
    setTheme: 'set_theme',
    setBackgroundColor: 'set_background_color'
  }, function (command) {
    return function (value) {
      return this._window(command, { value: value === undefined ? null : value });
    };
  });

  function getCurrentWindow() {
    return new Window(internals.metadata.currentWindow.label, { skip: true });
  }

  async function getAllWindows() {
    var labels = await invoke('plugin:window|get_all_windows');
    return labels.map(function (label) {
      return new Window(label, { skip: true });
    });
  }

  function monitorQuery(command) {
    return function () {
      return invoke('plugin:window|' + command).then(command === 'available_monitors' ? toMonitors : toMonitor);
    };
  }

  var windowNamespace = {
    Window: Window,
    CloseRequestedEvent: CloseRequestedEvent,
    UserAttentionType: UserAttentionType,
    ProgressBarStatus: ProgressBarStatus,
    getCurrentWindow: getCurrentWindow,
    getAllWindows: getAllWindows,
    currentMonitor: monitorQuery('current_monitor'),
    primaryMonitor: monitorQuery('primary_monitor'),
    availableMonitors: monitorQuery('available_monitors'),
    monitorFromPoint: function (x, y) {
      return invoke('plugin:window|monitor_from_point', { x: x, y: y }).then(toMonitor);
    },
    cursorPosition: function () {
      return invoke('plugin:window|cursor_position').then(toPhysicalPosition);
    },
    LogicalSize: LogicalSize,
    PhysicalSize: PhysicalSize,
    LogicalPosition: LogicalPosition,
    PhysicalPosition: PhysicalPosition
  };

  // --------------------------------------------------------------- webview --

  class Webview extends ScopedEvents {
    constructor(window, label, options) {
      super(label);
      this.window = window;
      options = options || {};
      if (!options.skip) {
        this._create('plugin:webview|create_webview', {
          windowLabel: window.label,
          options: Object.assign({}, options, { label: label })
        });
      }
    }

    get targetKind() {
      return 'Webview';
    }

    static getCurrent() {
      return getCurrentWebview();
    }

    static getAll() {
      return getAllWebviews();
    }

    static async getByLabel(label) {
      var webviews = await getAllWebviews();
      return webviews.find(function (w) {
        return w.label === label;
      }) || null;
    }

    _webview(command, args) {
      return invoke('plugin:webview|' + command, Object.assign({ label: this.label }, args));
    }

    position() {
      return this._webview('webview_position').then(toPhysicalPosition);
    }

    size() {
      return this._webview('webview_size').then(toPhysicalSize);
    }

    close() {
      return this._webview('webview_close');
    }

    setFocus() {
      return this._webview('set_webview_focus');
    }

    show() {
      return this._webview('webview_show');
    }

    hide() {
      return this._webview('webview_hide');
    }

    reparent(window) {
      return this._webview('reparent', { value: typeof window === 'string' ? window : window.label });
    }

    clearAllBrowsingData() {
      return this._webview('clear_all_browsing_data');
    }

    toggleDevtools() {
      return this._webview('internal_toggle_devtools');
    }
  }

  defineMethods(Webview, {
    setSize: 'set_webview_size',
    setPosition: 'set_webview_position',
    setZoom: 'set_webview_zoom',
    setBackgroundColor: 'set_webview_background_color'
  }, function (command) {
    return function (value) {
      return this._webview(command, { value: value === undefined ? null : value });
    };
  });

  function getCurrentWebview() {
    return new Webview(getCurrentWindow(), internals.metadata.currentWebview.label, { skip: true });
  }

  // The shell answers [{ label, windowLabel }, ...].
  async function getAllWebviews() {
    var webviews = await invoke('plugin:webview|get_all_webviews');
    return webviews.map(function (w) {
      return new Webview(new Window(w.windowLabel, { skip: true }), w.label, { skip: true });
    });
  }

  var webviewNamespace = {
    Webview: Webview,
    getCurrentWebview: getCurrentWebview,
    getAllWebviews: getAllWebviews
  };

  // -------------------------------------------------------- webviewWindow --

  // A window holding one web view under the same label: the window's methods
  // plus the web view's.
  class WebviewWindow extends Window {
    constructor(label, options) {
      options = options || {};
      super(label, { skip: true });
      if (!options.skip) {
        this._create('plugin:webview|create_webview_window', {
          options: Object.assign({}, options, { label: label })
        });
      }
    }

    get targetKind() {
      return 'WebviewWindow';
    }

    static getCurrent() {
      return getCurrentWebviewWindow();
    }

    static getAll() {
      return getAllWebviewWindows();
    }

    static async getByLabel(label) {
      var all = await getAllWebviewWindows();
      return all.find(function (w) {
        return w.label === label;
      }) || null;
    }
  }

  Object.getOwnPropertyNames(Webview.prototype).forEach(function (name) {
    if (!(name in WebviewWindow.prototype)) {
      Object.defineProperty(WebviewWindow.prototype, name,
        Object.getOwnPropertyDescriptor(Webview.prototype, name));
    }
  });

  function getCurrentWebviewWindow() {
    return new WebviewWindow(internals.metadata.currentWebview.label, { skip: true });
  }

  async function getAllWebviewWindows() {
    var webviews = await invoke('plugin:webview|get_all_webviews');
    return webviews.filter(function (w) {
      return w.label === w.windowLabel;
    }).map(function (w) {
      return new WebviewWindow(w.label, { skip: true });
    });
  }

  var webviewWindowNamespace = {
    WebviewWindow: WebviewWindow,
    getCurrentWebviewWindow: getCurrentWebviewWindow,
    getAllWebviewWindows: getAllWebviewWindows
  };

  // ------------------------------------------------------------------- app --

  function appQuery(command) {
    return function () {
      return invoke('plugin:app|' + command);
    };
  }

  var app = {
    getName: appQuery('name'),
    getVersion: appQuery('version'),
    getIdentifier: appQuery('identifier'),
    getPlatformVersion: appQuery('platform_version'),
    getBundleType: appQuery('bundle_type'),
    supportsMultipleWindows: appQuery('supports_multiple_windows')
  };

  // ------------------------------------------------------------------ path --

  var BaseDirectory = Object.freeze({
    Audio: 1,
    Cache: 2,
    Config: 3,
    Data: 4,
    LocalData: 5,
    Document: 6,
    Download: 7,
    Picture: 8,
    Public: 9,
    Video: 10,
    Resource: 11,
    Temp: 12,
    AppConfig: 13,
    AppData: 14,
    AppLocalData: 15,
    AppCache: 16,
    AppLog: 17,
    Desktop: 18,
    Executable: 19,
    Font: 20,
    Home: 21,
    Runtime: 22,
    Template: 23
  });

  var path = {
    BaseDirectory: BaseDirectory,
    sep: function () {
      return internals.plugins.path.sep;
    },
    delimiter: function () {
      return internals.plugins.path.delimiter;
    },
    resolveResource: function (resourcePath) {
      return invoke('plugin:path|resolve_directory', { directory: BaseDirectory.Resource, path: resourcePath });
    },
    resolve: function () {
      return invoke('plugin:path|resolve', { paths: Array.from(arguments) });
    },
    join: function () {
      return invoke('plugin:path|join', { paths: Array.from(arguments) });
    },
    normalize: function (p) {
      return invoke('plugin:path|normalize', { path: p });
    },
    dirname: function (p) {
      return invoke('plugin:path|dirname', { path: p });
    },
    extname: function (p) {
      return invoke('plugin:path|extname', { path: p });
    },
    basename: function (p, ext) {
      return invoke('plugin:path|basename', { path: p, ext: ext });
    },
    isAbsolute: function (p) {
      return invoke('plugin:path|is_absolute', { path: p });
    }
  };

  // audioDir(), cacheDir(), ..., appConfigDir(), ...: one per base directory.
  Object.keys(BaseDirectory).forEach(function (name) {
    var fn = name === 'Executable' ? 'executableDir' : name[0].toLowerCase() + name.slice(1) + 'Dir';
    path[fn] = function () {
      return invoke('plugin:path|resolve_directory', { directory: BaseDirectory[name] });
    };
  });

  // ----------------------------------------------------------------- image --

  // Images as the shell's image commands take them: an Image's rid, raw
  // bytes, or a path.
  function imageArgument(image) {
    if (image === null || image === undefined) {
      return null;
    }
    if (typeof image === 'string') {
      return image;
    }
    if (image instanceof Image) {
      return image.rid;
    }
    return Array.from(image instanceof ArrayBuffer ? new Uint8Array(image) : image);
  }

  class Image extends Resource {
    static async new(rgba, width, height) {
      var rid = await invoke('plugin:image|new', { rgba: imageArgument(rgba), width: width, height: height });
      return new Image(rid);
    }

    static async fromBytes(bytes) {
      return new Image(await invoke('plugin:image|from_bytes', { bytes: imageArgument(bytes) }));
    }

    static async fromPath(imagePath) {
      return new Image(await invoke('plugin:image|from_path', { path: imagePath }));
    }

    async rgba() {
      return new Uint8Array(await invoke('plugin:image|rgba', { rid: this.rid }));
    }

    size() {
      return invoke('plugin:image|size', { rid: this.rid });
    }
  }

  var image = { Image: Image, transformImage: imageArgument };

  // ------------------------------------------------------------------ menu --

  // Items of a menu as the shell takes them: an item the page holds as
  // [rid, kind], one described inline as its options, whose own items and
  // icon are sent the same way (its choices reach the handler of the call
  // that makes it).
  function menuItemOptions(item) {
    if (item && item.rid !== undefined) {
      return [item.rid, item.kind];
    }
    if (item === null || typeof item !== 'object') {
      return item;
    }
    var opts = Object.assign({}, item);
    delete opts.action;
    if (Array.isArray(opts.items)) {
      opts.items = opts.items.map(menuItemOptions);
    }
    if (opts.icon !== undefined) {
      opts.icon = imageArgument(opts.icon);
    }
    return opts;
  }

  // Creates one menu or item in the shell: answers [rid, id]. Actions come
  // back over a channel.
  async function newMenuItem(kind, options) {
    var handler = new Channel();
    if (options && typeof options.action === 'function') {
      handler.onmessage = options.action;
    }
    var opts = menuItemOptions(Object.assign({}, options));
    return invoke('plugin:menu|new', { kind: kind, options: opts, handler: handler });
  }

  class MenuItemBase extends Resource {
    #id;
    #kind;

    constructor(rid, id, kind) {
      super(rid);
      this.#id = id;
      this.#kind = kind;
    }

    get id() {
      return this.#id;
    }

    get kind() {
      return this.#kind;
    }

    _menu(command, args) {
      return invoke('plugin:menu|' + command, Object.assign({ rid: this.rid, kind: this.kind }, args));
    }
  }

  class MenuItem extends MenuItemBase {
    static async new(options) {
      var [rid, id] = await newMenuItem('MenuItem', options);
      return new MenuItem(rid, id, 'MenuItem');
    }
  }

  class CheckMenuItem extends MenuItemBase {
    static async new(options) {
      var [rid, id] = await newMenuItem('Check', options);
      return new CheckMenuItem(rid, id, 'Check');
    }

    isChecked() {
      return this._menu('is_checked');
    }

    setChecked(checked) {
      return this._menu('set_checked', { checked: checked });
    }
  }

  class IconMenuItem extends MenuItemBase {
    static async new(options) {
      var [rid, id] = await newMenuItem('Icon', options);
      return new IconMenuItem(rid, id, 'Icon');
    }

    setIcon(icon) {
      return this._menu('set_icon', { icon: imageArgument(icon) });
    }
  }

  class PredefinedMenuItem extends MenuItemBase {
    static async new(options) {
      var [rid, id] = await newMenuItem('Predefined', options);
      return new PredefinedMenuItem(rid, id, 'Predefined');
    }
  }

  // text, setText, isEnabled, setEnabled, setAccelerator on the items that
  // have them.
  [MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem].forEach(function (cls) {
    defineMethods(cls, { text: 'text', isEnabled: 'is_enabled' }, function (command) {
      return function () {
        return this._menu(command);
      };
    });
    defineMethods(cls, {
      setText: ['set_text', 'text'],
      setEnabled: ['set_enabled', 'enabled'],
      setAccelerator: ['set_accelerator', 'accelerator']
    }, function ([command, key]) {
      return function (value) {
        var args = {};
        args[key] = value === undefined ? null : value;
        return this._menu(command, args);
      };
    });
  });

  function itemReference(item) {
    return [item.rid, item.kind];
  }

  // Shared by Menu and Submenu.
  var containerMethods = {
    append: function (items) {
      return this._menu('append', { items: [].concat(items).map(itemReference) });
    },
    prepend: function (items) {
      return this._menu('prepend', { items: [].concat(items).map(itemReference) });
    },
    insert: function (items, position) {
      return this._menu('insert', { items: [].concat(items).map(itemReference), position: position });
    },
    remove: function (item) {
      return this._menu('remove', { item: itemReference(item) });
    },
    removeAt: function (position) {
      return this._menu('remove_at', { position: position }).then(menuItemFromKind);
    },
    items: function () {
      return this._menu('items').then(function (items) {
        return items.map(menuItemFromKind);
      });
    },
    get: function (id) {
      return this._menu('get', { id: id }).then(menuItemFromKind);
    },
    popup: function (at, window) {
      return this._menu('popup', {
        window: window ? window.label : null,
        at: at === undefined ? null : at
      });
    }
  };

  class Menu extends MenuItemBase {
    static async new(options) {
      var [rid, id] = await newMenuItem('Menu', options);
      return new Menu(rid, id, 'Menu');
    }

    static async default() {
      var [rid, id] = await invoke('plugin:menu|create_default');
      return new Menu(rid, id, 'Menu');
    }

    setAsAppMenu() {
      return this._menu('set_as_app_menu');
    }

    setAsWindowMenu(window) {
      return this._menu('set_as_window_menu', { window: window ? window.label : null });
    }
  }

  class Submenu extends MenuItemBase {
    static async new(options) {
      var [rid, id] = await newMenuItem('Submenu', options);
      return new Submenu(rid, id, 'Submenu');
    }

    setAsWindowMenu(window) {
      return this._menu('set_as_window_menu', { window: window ? window.label : null });
    }

    setAsWindowsMenuForNSApp() {
      return this._menu('set_as_windows_menu_for_nsapp');
    }

    setAsHelpMenuForNSApp() {
      return this._menu('set_as_help_menu_for_nsapp');
    }
  }

  Object.assign(Menu.prototype, containerMethods);
  Object.assign(Submenu.prototype, containerMethods);
  ['text', 'setText', 'isEnabled', 'setEnabled'].forEach(function (name) {
    Submenu.prototype[name] = MenuItem.prototype[name];
  });
  Submenu.prototype.setIcon = IconMenuItem.prototype.setIcon;

  var menuClasses = {
    MenuItem: MenuItem,
    Check: CheckMenuItem,
    Icon: IconMenuItem,
    Predefined: PredefinedMenuItem,
    Submenu: Submenu,
    Menu: Menu
  };

  // The shell answers items as [rid, id, kind] (or null).
  function menuItemFromKind(item) {
    if (!item) {
      return null;
    }
    var [rid, id, kind] = item;
    var cls = menuClasses[kind] || MenuItem;
    return new cls(rid, id, kind);
  }

  var menu = {
    Menu: Menu,
    Submenu: Submenu,
    MenuItem: MenuItem,
    CheckMenuItem: CheckMenuItem,
    IconMenuItem: IconMenuItem,
    PredefinedMenuItem: PredefinedMenuItem
  };

  // ------------------------------------------------------------------ tray --

  class TrayIcon extends Resource {
    constructor(rid, id) {
      super(rid);
      this.id = id;
    }

    static async new(options) {
      var handler = new Channel();
      var opts = Object.assign({}, options);
      if (typeof opts.action === 'function') {
        handler.onmessage = opts.action;
      }
      delete opts.action;
      if (opts.menu) {
        opts.menu = itemReference(opts.menu);
      }
      if (opts.icon !== undefined) {
        opts.icon = imageArgument(opts.icon);
      }
      var [rid, id] = await invoke('plugin:tray|new', { options: opts, handler: handler });
      return new TrayIcon(rid, id);
    }

    static async getById(id) {
      var rid = await invoke('plugin:tray|get_by_id', { id: id });
      return rid === null || rid === undefined ? null : new TrayIcon(rid, id);
    }

    static removeById(id) {
      return invoke('plugin:tray|remove_by_id', { id: id });
    }

    _tray(command, args) {
      return invoke('plugin:tray|' + command, Object.assign({ rid: this.rid }, args));
    }

    setIcon(icon) {
      return this._tray('set_icon', { icon: imageArgument(icon) });
    }

    setIconWithAsTemplate(icon, asTemplate) {
      return this._tray('set_icon_with_as_template', { icon: imageArgument(icon), asTemplate: asTemplate });
    }

    setMenu(menu) {
      return this._tray('set_menu', { menu: menu ? itemReference(menu) : null });
    }
  }

  defineMethods(TrayIcon, {
    setTooltip: ['set_tooltip', 'tooltip'],
    setTitle: ['set_title', 'title'],
    setVisible: ['set_visible', 'visible'],
    setTempDirPath: ['set_temp_dir_path', 'path'],
    setIconAsTemplate: ['set_icon_as_template', 'asTemplate'],
    setShowMenuOnLeftClick: ['set_show_menu_on_left_click', 'onLeft']
  }, function ([command, key]) {
    return function (value) {
      var args = {};
      args[key] = value === undefined ? null : value;
      return this._tray(command, args);
    };
  });

  var tray = { TrayIcon: TrayIcon };

  // ----------------------------------------------------------------- mocks --

  // Page-local substitutes for the bridge's internals, for running page code
  // without the shell. Inside the shell the internals are read-only, and the
  // substitutes are refused.
  var originals = {};

  function replaceInternal(name, value) {
    var descriptor = Object.getOwnPropertyDescriptor(internals, name);
    if (descriptor && !descriptor.configurable) {
      throw new Error('[Kavro] mocks cannot replace ' + name + ' inside the desktop shell');
    }
    if (!(name in originals)) {
      originals[name] = descriptor;
    }
    Object.defineProperty(internals, name, { value: value, writable: true, configurable: true });
  }

  var mocks = {
    // Calls answer with what `handler(cmd, payload)` returns.
    mockIPC: function (handler) {
      replaceInternal('invoke', async function (cmd, payload) {
        return handler(cmd, payload === undefined ? {} : payload);
      });
    },
    mockWindows: function (current) {
      replaceInternal('metadata', {
        currentWindow: { label: current },
        currentWebview: { label: current }
      });
    },
    mockConvertFileSrc: function (osName) {
      replaceInternal('convertFileSrc', function (filePath, protocol) {
        if (protocol === undefined) {
          protocol = 'asset';
        }
        var encoded = encodeURIComponent(filePath);
        return osName === 'windows' || osName === 'android'
          ? 'http://' + protocol + '.localhost/' + encoded
          : protocol + '://localhost/' + encoded;
      });
    },
    clearMocks: function () {
      Object.keys(originals).forEach(function (name) {
        if (originals[name]) {
          Object.defineProperty(internals, name, originals[name]);
        } else {
          delete internals[name];
        }
        delete originals[name];
      });
    }
  };

  window.__BRIDGE__ = {
    app: app,
    core: core,
    dpi: dpi,
    event: eventNamespace,
    image: image,
    menu: menu,
    mocks: mocks,
    path: path,
    tray: tray,
    webview: webviewNamespace,
    webviewWindow: webviewWindowNamespace,
    window: windowNamespace
  };
})();
