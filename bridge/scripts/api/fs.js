// `__BRIDGE__.fs`: files under the shell's access scope.
(function () {
  'use strict';
  if (!window.__BRIDGE__) {
    return;
  }
  var core = window.__BRIDGE__.core;
  var invoke = function (cmd, args, options) {
    return window.__BRIDGE_INTERNALS__.invoke(cmd, args, options);
  };

  var BaseDirectory = window.__BRIDGE__.path.BaseDirectory;
  var SeekMode = Object.freeze({ Start: 0, Current: 1, End: 2 });

  // A path text, or a URL object naming a local file.
  function pathArgument(path) {
    if (path instanceof URL) {
      if (path.protocol !== 'file:') {
        throw new TypeError('Must be a file URL.');
      }
      return path.toString();
    }
    return path;
  }

  // Byte answers arrive as an ArrayBuffer (custom scheme) or as an array of
  // numbers (message passing).
  function toBytes(answer) {
    return answer instanceof Uint8Array ? answer : new Uint8Array(answer);
  }

  // Commands that take bytes get them as the raw body; the path and options
  // travel as headers.
  function bytesCall(cmd, path, bytes, options) {
    var headers = { path: encodeURIComponent(pathArgument(path)) };
    if (options !== undefined) {
      headers.options = JSON.stringify(options);
    }
    return invoke(cmd, bytes, { headers: headers });
  }

  function pathCall(command) {
    return async function (path, options) {
      return invoke('plugin:fs|' + command, { path: pathArgument(path), options: options });
    };
  }

  function fileInfo(raw) {
    var info = Object.assign({}, raw);
    ['mtime', 'atime', 'birthtime'].forEach(function (key) {
      if (typeof raw[key] === 'number') {
        info[key] = new Date(raw[key]);
      }
    });
    return info;
  }

  // An open file in the shell.
  class FileHandle extends core.Resource {
    async read(buffer) {
      if (buffer.byteLength === 0) {
        return 0;
      }
      var data = toBytes(await invoke('plugin:fs|read', { rid: this.rid, len: buffer.byteLength }));
      new Uint8Array(buffer.buffer || buffer, buffer.byteOffset || 0, buffer.byteLength).set(data);
      return data.length === 0 ? null : data.length;
    }

    write(data) {
      return invoke('plugin:fs|write', { rid: this.rid, data: Array.from(data) });
    }

    seek(offset, whence) {
      return invoke('plugin:fs|seek', { rid: this.rid, offset: offset, whence: whence });
    }

    async stat() {
      return fileInfo(await invoke('plugin:fs|fstat', { rid: this.rid }));
    }

    truncate(len) {
      return invoke('plugin:fs|ftruncate', { rid: this.rid, len: len });
    }
  }

  async function readFile(path, options) {
    return toBytes(await invoke('plugin:fs|read_file', { path: pathArgument(path), options: options }));
  }

  async function readTextFile(path, options) {
    var answer = await invoke('plugin:fs|read_text_file', { path: pathArgument(path), options: options });
    return typeof answer === 'string' ? answer : new TextDecoder().decode(toBytes(answer));
  }

  async function writeTextFile(path, data, options) {
    return bytesCall('plugin:fs|write_text_file', path, new TextEncoder().encode(data), options);
  }

  async function writeFile(path, data, options) {
    return bytesCall('plugin:fs|write_file', path, data, options);
  }

  // Lines, one call per line; ends with the line the shell answers as null.
  async function readTextFileLines(path, options) {
    var rid = await invoke('plugin:fs|read_text_file_lines', { path: pathArgument(path), options: options });
    return {
      rid: rid,
      [Symbol.asyncIterator]: function () {
        return {
          next: async function () {
            var line = await invoke('plugin:fs|read_text_file_lines_next', { rid: rid });
            if (line === null || line === undefined) {
              return { done: true, value: null };
            }
            return { done: false, value: line };
          }
        };
      }
    };
  }

  // The shell has no watch command; these fail like any unknown command.
  function watch(paths, callback, options) {
    var onEvent = new core.Channel(callback);
    return invoke('plugin:fs|watch', {
      paths: [].concat(paths).map(pathArgument),
      options: options,
      onEvent: onEvent
    });
  }

  window.__BRIDGE__.fs = {
    BaseDirectory: BaseDirectory,
    SeekMode: SeekMode,
    FileHandle: FileHandle,
    exists: pathCall('exists'),
    mkdir: pathCall('mkdir'),
    readFile: readFile,
    readTextFile: readTextFile,
    writeTextFile: writeTextFile,
    writeFile: writeFile,
    readTextFileLines: readTextFileLines,
    readDir: pathCall('read_dir'),
    remove: pathCall('remove'),
    stat: async function (path, options) {
      return fileInfo(await pathCall('stat')(path, options));
    },
    lstat: async function (path, options) {
      return fileInfo(await pathCall('lstat')(path, options));
    },
    size: pathCall('size'),
    open: async function (path, options) {
      return new FileHandle(await pathCall('open')(path, options));
    },
    create: async function (path, options) {
      return new FileHandle(await pathCall('create')(path, options));
    },
    truncate: async function (path, len, options) {
      return invoke('plugin:fs|truncate', { path: pathArgument(path), len: len, options: options });
    },
    rename: async function (oldPath, newPath, options) {
      return invoke('plugin:fs|rename', {
        oldPath: pathArgument(oldPath),
        newPath: pathArgument(newPath),
        options: options
      });
    },
    copyFile: async function (fromPath, toPath, options) {
      return invoke('plugin:fs|copy_file', {
        fromPath: pathArgument(fromPath),
        toPath: pathArgument(toPath),
        options: options
      });
    },
    watch: async function (paths, callback, options) {
      return watch(paths, callback, Object.assign({ delayMs: 2000 }, options));
    },
    watchImmediate: async function (paths, callback, options) {
      return watch(paths, callback, options);
    }
  };
})();
