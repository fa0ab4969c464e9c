// The X server as a user and a window manager see it: windows managed by the
// window manager, their titles, roles (the shell sets WM_WINDOW_ROLE to the
// window label), geometry, size hints and state; and the user's actions on
// them. Everything goes through xprop, xwininfo, xdotool and wmctrl; the
// screen's pixels and the pointer's shape through screen.py (python3-gi).
'use strict';
const { execFile } = require('node:child_process');
const path = require('node:path');

const SCREEN_HELPER = path.join(__dirname, 'screen.py');
const PYTHON = process.env.KAVRO_E2E_PYTHON || '/usr/bin/python3';

class X11 {
  constructor(env) {
    this.env = { ...env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };
  }

  run(command, args) {
    return new Promise((resolve, reject) => {
      execFile(command, args, { env: this.env, timeout: 10000, maxBuffer: 1 << 20 }, (error, stdout, stderr) => {
        if (error) reject(new Error(`${command} ${args.join(' ')} failed: ${stderr.trim() || error.message}`));
        else resolve(stdout);
      });
    });
  }

  // Properties of a window (or of the root window when `id` is "root"), by
  // name; values are parsed as far as this harness needs them.
  async props(id, names) {
    const target = id === 'root' ? ['-root'] : ['-id', String(id)];
    return parseXprop(await this.run('xprop', [...target, ...names]));
  }

  // Ids of the top-level windows that the window manager manages.
  async clientWindows() {
    const { _NET_CLIENT_LIST: list } = await this.props('root', ['_NET_CLIENT_LIST']);
    return Array.isArray(list) ? list : list ? [list] : [];
  }

  // One record per managed window: id, pid, title, role, state atoms.
  async windows() {
    const out = [];
    for (const id of await this.clientWindows()) {
      try {
        const p = await this.props(id, ['_NET_WM_PID', 'WM_WINDOW_ROLE', '_NET_WM_NAME', 'WM_NAME', '_NET_WM_STATE']);
        out.push({
          id,
          pid: p._NET_WM_PID ?? null,
          title: p._NET_WM_NAME ?? p.WM_NAME ?? null,
          role: p.WM_WINDOW_ROLE ?? null,
          state: [].concat(p._NET_WM_STATE ?? []),
        });
      } catch {
        // the window went away between the list and the query
      }
    }
    return out;
  }

  async screenSize() {
    const info = await this.run('xwininfo', ['-root']);
    return { width: field(info, 'Width'), height: field(info, 'Height') };
  }

  // Inner area (the client window) in root coordinates, the frame extents the
  // window manager added around it, and the screen size.
  async geometry(id) {
    const info = await this.run('xwininfo', ['-id', String(id)]);
    const { _NET_FRAME_EXTENTS: ext } = await this.props(id, ['_NET_FRAME_EXTENTS']);
    const [left, right, top, bottom] = Array.isArray(ext) ? ext : [0, 0, 0, 0];
    return {
      x: field(info, 'Absolute upper-left X'),
      y: field(info, 'Absolute upper-left Y'),
      width: field(info, 'Width'),
      height: field(info, 'Height'),
      frame: { left, right, top, bottom },
      screen: await this.screenSize(),
    };
  }

  // WM_NORMAL_HINTS: { min: {width, height} | null, max: ... | null }.
  async sizeHints(id) {
    const out = await this.run('xprop', ['-id', String(id), 'WM_NORMAL_HINTS']);
    const size = (what) => {
      const m = out.match(new RegExp(`program specified ${what} size: (\\d+) by (\\d+)`));
      return m ? { width: Number(m[1]), height: Number(m[2]) } : null;
    };
    return { min: size('minimum'), max: size('maximum') };
  }

  async activeWindow() {
    const { _NET_ACTIVE_WINDOW: id } = await this.props('root', ['_NET_ACTIVE_WINDOW']);
    return typeof id === 'number' && id !== 0 ? id : null;
  }

  async state(id) {
    const { _NET_WM_STATE: state } = await this.props(id, ['_NET_WM_STATE']);
    return [].concat(state ?? []);
  }

  // The icons in _NET_WM_ICON, as [{ width, height }].
  async icons(id) {
    const out = await this.run('xprop', ['-id', String(id), '_NET_WM_ICON']);
    return [...out.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => ({ width: Number(m[1]), height: Number(m[2]) }));
  }

  // [r, g, b] of the screen at x, y.
  async pixel(x, y) {
    return JSON.parse(await this.run(PYTHON, [SCREEN_HELPER, 'pixel', String(Math.round(x)), String(Math.round(y))])).rgb;
  }

  // The pointer's shape: { name, width, height, transparent }.
  async cursor() {
    return JSON.parse(await this.run(PYTHON, [SCREEN_HELPER, 'cursor']));
  }

  // Where the pointer is: { x, y }.
  async pointer() {
    const out = await this.run('xdotool', ['getmouselocation', '--shell']);
    return { x: Number(out.match(/^X=(-?\d+)/m)[1]), y: Number(out.match(/^Y=(-?\d+)/m)[1]) };
  }

  // The user's actions.
  close(id) {
    return this.run('wmctrl', ['-i', '-c', hex(id)]);
  }
  minimize(id) {
    return this.run('xdotool', ['windowminimize', String(id)]);
  }
  activate(id) {
    return this.run('xdotool', ['windowactivate', String(id)]);
  }
  resize(id, width, height) {
    return this.run('xdotool', ['windowsize', String(id), String(width), String(height)]);
  }
  move(id, x, y) {
    return this.run('xdotool', ['windowmove', String(id), String(x), String(y)]);
  }
  // Keys pressed in a window as a user presses them: the window is made the
  // active one, then the keys go through the X server's input (XTEST).
  async key(id, keys) {
    await this.run('xdotool', ['windowactivate', '--sync', String(id)]);
    return this.run('xdotool', ['key', '--clearmodifiers', ...keys]);
  }
  click(x, y) {
    return this.run('xdotool', ['mousemove', '--sync', String(Math.round(x)), String(Math.round(y)), 'click', '1']);
  }
  // Two clicks 80 ms apart, which the desktop counts as a double click.
  doubleClick(x, y) {
    return this.run('xdotool', ['mousemove', '--sync', String(Math.round(x)), String(Math.round(y)),
      'click', '--repeat', '2', '--delay', '80', '1']);
  }
  maximize(id) {
    return this.run('wmctrl', ['-i', '-r', hex(id), '-b', 'add,maximized_vert,maximized_horz']);
  }
  unmaximize(id) {
    return this.run('wmctrl', ['-i', '-r', hex(id), '-b', 'remove,maximized_vert,maximized_horz']);
  }
  setFullscreen(id, on) {
    return this.run('wmctrl', ['-i', '-r', hex(id), '-b', `${on ? 'add' : 'remove'},fullscreen`]);
  }
}

const hex = (id) => '0x' + id.toString(16);

function field(xwininfo, name) {
  const m = xwininfo.match(new RegExp(`^\\s*${name}:\\s*(-?\\d+)`, 'm'));
  if (!m) throw new Error(`xwininfo gave no "${name}"`);
  return Number(m[1]);
}

// Parses xprop's "NAME(TYPE) = value" lines. Numbers and window ids become
// numbers (lists become arrays), strings are unquoted and unescaped, atoms
// stay names. Absent properties are left out.
function parseXprop(text) {
  const props = {};
  for (const line of text.split('\n')) {
    const m = line.match(/^([A-Za-z0-9_]+)\(([A-Za-z0-9_]+)\)(?::| =) ?(.*)$/);
    if (!m) continue;
    const [, name, type, raw] = m;
    props[name] = parseValue(type, raw);
  }
  return props;
}

function parseValue(type, raw) {
  if (type === 'STRING' || type === 'UTF8_STRING' || type === 'COMPOUND_TEXT') {
    const strings = [...raw.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((s) => unescapeC(s[1]));
    return strings.length === 1 ? strings[0] : strings;
  }
  if (type === 'ATOM') return raw.split(', ').map((s) => s.trim()).filter(Boolean);
  if (type === 'CARDINAL' || type === 'WINDOW' || type === 'INTEGER') {
    const values = raw.replace(/^window id # /, '').split(',').map((s) => s.trim()).filter(Boolean).map(Number);
    return values.length === 1 ? values[0] : values;
  }
  return raw;
}

// xprop writes strings with C escapes (octal for bytes it will not print).
function unescapeC(s) {
  const bytes = [];
  for (let i = 0; i < s.length; i++) {
    const c = s[i];
    if (c !== '\\') {
      bytes.push(...Buffer.from(c, 'utf8'));
      continue;
    }
    const next = s[++i];
    const octal = s.slice(i).match(/^[0-7]{1,3}/);
    if (octal) {
      bytes.push(parseInt(octal[0], 8));
      i += octal[0].length - 1;
    } else {
      bytes.push(...Buffer.from({ n: '\n', t: '\t' }[next] ?? next, 'utf8'));
    }
  }
  return Buffer.from(bytes).toString('utf8');
}

module.exports = { X11, parseXprop };
