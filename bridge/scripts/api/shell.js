// `__BRIDGE__.shell`: opening links with the system's handler, and running
// programs.
(function () {
  'use strict';
  if (!window.__BRIDGE__) {
    return;
  }
  var core = window.__BRIDGE__.core;
  var invoke = function (cmd, args) {
    return window.__BRIDGE_INTERNALS__.invoke(cmd, args);
  };

  class EventEmitter {
    #listeners = Object.create(null);

    on(event, listener) {
      (this.#listeners[event] || (this.#listeners[event] = [])).push(listener);
      return this;
    }

    once(event, listener) {
      var wrapper = (...args) => {
        this.off(event, wrapper);
        listener(...args);
      };
      return this.on(event, wrapper);
    }

    off(event, listener) {
      var list = this.#listeners[event] || [];
      var at = list.indexOf(listener);
      if (at !== -1) {
        list.splice(at, 1);
      }
      return this;
    }

    removeAllListeners(event) {
      if (event === undefined) {
        this.#listeners = Object.create(null);
      } else {
        delete this.#listeners[event];
      }
      return this;
    }

    emit(event, ...args) {
      var list = (this.#listeners[event] || []).slice();
      list.forEach(function (listener) {
        listener(...args);
      });
      return list.length > 0;
    }
  }

  // A spawned program: write to its standard input, or end it.
  class Child {
    constructor(pid) {
      this.pid = pid;
    }

    write(data) {
      return invoke('plugin:shell|stdin_write', {
        pid: this.pid,
        buffer: typeof data === 'string' ? data : Array.from(data)
      });
    }

    kill() {
      return invoke('plugin:shell|kill', { cmd: 'killChild', pid: this.pid });
    }
  }

  class Command extends EventEmitter {
    constructor(program, args, options) {
      super();
      this.program = program;
      this.args = typeof args === 'string' ? [args] : args || [];
      this.options = options || {};
      this.stdout = new EventEmitter();
      this.stderr = new EventEmitter();
    }

    static create(program, args, options) {
      return new Command(program, args, options);
    }

    static sidecar(program, args, options) {
      return new Command(program, args, Object.assign({}, options, { sidecar: true }));
    }

    // Output arrives over a channel as { event, payload } records.
    async spawn() {
      var onEvent = new core.Channel();
      onEvent.onmessage = (message) => {
        switch (message.event) {
          case 'Error':
            this.emit('error', message.payload);
            break;
          case 'Terminated':
            this.emit('close', message.payload);
            break;
          case 'Stdout':
            this.stdout.emit('data', message.payload);
            break;
          case 'Stderr':
            this.stderr.emit('data', message.payload);
            break;
        }
      };
      var pid = await invoke('plugin:shell|spawn', {
        program: this.program,
        args: this.args,
        options: this.options,
        onEvent: onEvent
      });
      return new Child(pid);
    }

    execute() {
      return invoke('plugin:shell|execute', {
        program: this.program,
        args: this.args,
        options: this.options
      });
    }
  }

  window.__BRIDGE__.shell = {
    Command: Command,
    Child: Child,
    EventEmitter: EventEmitter,
    open: function (path, openWith) {
      return invoke('plugin:shell|open', { path: path, with: openWith });
    }
  };
})();
