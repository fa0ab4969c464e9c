// A test session: a private X server (Xvfb) with a window manager (openbox),
// a private D-Bus session bus, a temporary HOME with the XDG directories
// inside it, and the test server. Shells started in it see only these.
//
//   const session = await Session.start({ http: [17811] });
//   (or, for the tests of a describe block: const session = Session.shared({ http: [17811] });)
//   const shell = session.launch(process.env.KAVRO_E2E_SHELL_REMOTE);
//   const main = await shell.waitForWindow({ role: 'main' });
//   ...
//   await session.stop();   // ends every process the session started
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const nodeTest = require('node:test');
const { OwnedProcesses } = require('./owned');
const { TestServer } = require('./server');
const { Tray } = require('./tray');
const { X11 } = require('./x11');
const { sleep, waitFor } = require('./wait');

const SCREEN = '1920x1080x24';
// The first line of a report of AddressSanitizer, its leak checker or
// UndefinedBehaviorSanitizer (builds of `make test-sanitize`).
const SANITIZER_REPORT = /^(==\d+==ERROR: (Address|Leak)Sanitizer|.*: runtime error: )/m;

class Session {
  // Options: http / https: lists of loopback ports for the test server (https
  // uses the certificate in KAVRO_E2E_TLS_DIR); serviceDirs: folders of D-Bus
  // service files the session bus starts services from (none by default).
  static async start(options = {}) {
    const session = new Session();
    try {
      await session.setUp(options);
    } catch (e) {
      await session.stop();
      throw e;
    }
    return session;
  }

  // The hooks of a `describe` block whose tests share one session (call it
  // inside the block): set up before the first test; after each test its
  // shells are ended (and checked), the HOME is a fresh one and `afterEach`
  // runs; everything is stopped after the last test.
  static shared(options = {}, { afterEach: more } = {}) {
    const session = new Session();
    nodeTest.before(() => session.setUp(options));
    nodeTest.afterEach(async () => {
      await session.endShells();
      session.newHome();
      if (more) await more();
    });
    nodeTest.after(() => session.stop());
    return session;
  }

  constructor() {
    this.scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kavro-e2e-'));
    this.owned = new OwnedProcesses(this.scratch);
    this.shells = [];
    this.homeCount = 0;
  }

  async setUp({ http = [], https = [], serviceDirs = [] }) {
    const display = await this.startX();
    this.baseEnv = {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      DISPLAY: display,
      GDK_BACKEND: 'x11',
      // No accessibility bus and no settings daemon in a test session.
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
      GSETTINGS_BACKEND: 'memory',
    };
    const passed = /^(WEBKIT_|LIBGL_|G_MESSAGES_DEBUG$|ASAN_OPTIONS$|UBSAN_OPTIONS$|LSAN_OPTIONS$)/;
    for (const [k, v] of Object.entries(process.env)) if (passed.test(k)) this.baseEnv[k] = v;
    this.x11 = new X11(this.baseEnv);
    this.newHome();
    await this.startWindowManager();
    this.baseEnv.DBUS_SESSION_BUS_ADDRESS = await this.startBus(serviceDirs);
    this.tray = new Tray(this.env);
    const tlsDir = process.env.KAVRO_E2E_TLS_DIR;
    const tls = tlsDir && { cert: path.join(tlsDir, 'cert.pem'), key: path.join(tlsDir, 'key.pem') };
    if (https.length && !tls) throw new Error('KAVRO_E2E_TLS_DIR is not set: no certificate for the https test server');
    this.server = new TestServer([...http.map((port) => ({ port })), ...https.map((port) => ({ port, tls }))]);
    await this.server.start();
  }

  // The environment of programs started in the session.
  get env() {
    return { ...this.baseEnv, ...this.homeEnv };
  }

  // A new, empty HOME with its XDG directories; later launches use it.
  newHome() {
    const home = path.join(this.scratch, `home-${++this.homeCount}`);
    const dirs = {
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local', 'share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_STATE_HOME: path.join(home, '.local', 'state'),
      XDG_RUNTIME_DIR: path.join(home, 'runtime'),
    };
    for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
    this.homeEnv = dirs;
    return home;
  }

  async startX() {
    const xvfb = this.owned.spawn('Xvfb', ['-displayfd', '3', '-screen', '0', SCREEN, '-nolisten', 'tcp', '-noreset'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    });
    this.xvfb = xvfb;
    let errors = '';
    xvfb.stderr.on('data', (d) => (errors += d));
    let number = '';
    xvfb.stdio[3].on('data', (d) => (number += d));
    await waitFor('Xvfb to report its display number', () => /\n/.test(number) && number.trim(), {
      timeout: 15000,
      abort: () => xvfb.exitCode !== null && `Xvfb exited with status ${xvfb.exitCode}: ${errors.trim()}`,
    });
    return `:${number.trim()}`;
  }

  async startWindowManager() {
    const wm = this.owned.spawn('openbox', ['--sm-disable'], { env: this.env, stdio: ['ignore', 'ignore', 'pipe'] });
    this.wm = wm;
    let errors = '';
    wm.stderr.on('data', (d) => (errors += d));
    await waitFor(
      'openbox to manage the screen',
      async () => (await this.x11.props('root', ['_NET_SUPPORTING_WM_CHECK']))._NET_SUPPORTING_WM_CHECK,
      { timeout: 15000, abort: () => wm.exitCode !== null && `openbox exited with status ${wm.exitCode}: ${errors.trim()}` },
    );
  }

  // A bus of our own: no service activation unless a test names the folders
  // of its services, so nothing is started behind the tests' back. Services
  // it starts run in the session's environment (display, HOME, this bus).
  // Its address names the socket alone, as a desktop session's does, so
  // that a bus started again on the same socket (restartBus) is the same
  // address to its clients.
  async startBus(serviceDirs = []) {
    this.busServiceDirs = serviceDirs;
    const config = path.join(this.scratch, 'session-bus.conf');
    const socket = path.join(this.scratch, 'bus');
    const services = serviceDirs.map((dir) => `  <servicedir>${dir}</servicedir>\n`).join('');
    fs.writeFileSync(
      config,
      `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=${socket}</listen>
  <auth>EXTERNAL</auth>
${services}  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
    );
    const bus = this.owned.spawn('dbus-daemon', ['--config-file', config, '--nofork', '--nopidfile', '--print-address=1'], {
      stdio: ['ignore', 'pipe', 'pipe'],
      ...(serviceDirs.length && { env: { ...this.env, DBUS_SESSION_BUS_ADDRESS: `unix:path=${socket}` } }),
    });
    this.bus = bus;
    let address = '';
    let errors = '';
    bus.stdout.on('data', (d) => (address += d));
    bus.stderr.on('data', (d) => (errors += d));
    await waitFor('the session bus to report its address', () => /\n/.test(address) && address.trim(), {
      timeout: 15000,
      abort: () => bus.exitCode !== null && `dbus-daemon exited with status ${bus.exitCode}: ${errors.trim()}`,
    });
    return `unix:path=${socket}`;
  }

  // Ends the session bus, as a crashed or restarted bus daemon ends: every
  // client's connection closes. `restartBus` starts it again on the same
  // socket; `stopBus` leaves the session without one until then.
  async stopBus() {
    await this.owned.end(this.bus, 1000);
    fs.rmSync(path.join(this.scratch, 'bus'), { force: true });
  }

  async restartBus() {
    if (this.bus.exitCode === null && this.bus.signalCode === null) await this.stopBus();
    await this.startBus(this.busServiceDirs);
  }

  // Ends the X server, as a display goes when its server crashes or the
  // session is logged out: every client loses its connection.
  async stopX() {
    await this.owned.end(this.xvfb, 1000);
  }

  // Starts a shell binary in the session (in its current HOME).
  launch(binary, { args = [], env = {} } = {}) {
    if (!binary) throw new Error('no shell binary given (is the KAVRO_E2E_SHELL_* variable set? run the tests through ctest)');
    const shell = new Shell(this, binary, args, { ...this.env, ...env });
    this.shells.push(shell);
    return shell;
  }

  // Ends every shell still running (for afterEach). Fails with the report
  // of any shell that a sanitizer build caught, whether or not its test saw
  // anything wrong (a report at exit, for one, comes after the test).
  async endShells() {
    const shells = this.shells;
    await Promise.all(shells.map((s) => s.kill()));
    this.shells = [];
    const caught = shells.find((s) => SANITIZER_REPORT.test(s.stderr));
    if (caught) throw new Error(`${caught.name} (pid ${caught.pid}) has a sanitizer report on stderr:\n${caught.stderr.slice(caught.stderr.search(SANITIZER_REPORT), 2000)}`);
  }

  async stop() {
    try {
      await this.endShells();
    } finally {
      if (this.server) await this.server.stop();
      for (const child of [this.wm, this.bus, this.xvfb]) if (child) await this.owned.end(child, 1000);
      await this.owned.close();
      fs.rmSync(this.scratch, { recursive: true, force: true });
    }
  }
}

// One run of a shell binary: its output, its exit, its windows and tray
// entries.
class Shell {
  constructor(session, binary, args, env) {
    this.session = session;
    this.binary = binary;
    this.name = path.basename(binary);
    this.stdoutLines = [];
    this.stderr = '';
    this.exit = null; // { code, signal }
    this.child = session.owned.spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.pid = this.child.pid;
    let partial = '';
    this.stdout = '';
    this.child.stdout.on('data', (d) => {
      this.stdout += d;
      const lines = (partial + d).split('\n');
      partial = lines.pop();
      this.stdoutLines.push(...lines);
    });
    this.child.stderr.on('data', (d) => (this.stderr += d));
    this.exited = new Promise((resolve) => {
      this.child.on('error', (e) => {
        this.stderr += `\n[harness] cannot start ${binary}: ${e.message}`;
        this.exit = { code: null, signal: null, error: e.message };
        resolve(this.exit);
      });
      this.child.on('close', (code, signal) => {
        if (partial) this.stdoutLines.push(partial);
        this.exit = { code, signal };
        resolve(this.exit);
      });
    });
  }

  get running() {
    return this.exit === null;
  }

  // Why waiting for something of this shell is pointless, or undefined.
  gone() {
    if (this.running) return undefined;
    const how = this.exit.signal ? `was killed by ${this.exit.signal}` : `exited with status ${this.exit.code}`;
    return `${this.name} ${how}${this.stderr.trim() ? `; its stderr: ${tail(this.stderr)}` : ''}`;
  }

  waitFor(what, probe, options = {}) {
    return waitFor(what, probe, { abort: () => this.gone(), ...options });
  }

  async waitForExit(timeout = 15000) {
    const timer = new Promise((resolve) => setTimeout(resolve, timeout).unref());
    const result = await Promise.race([this.exited, timer]);
    if (!result) {
      throw new Error(`timed out after ${timeout} ms waiting for ${this.name} to exit` + (this.stderr ? `; its stderr: ${tail(this.stderr)}` : ''));
    }
    return result;
  }

  // Page console messages (shells built with KAVRO_CONSOLE_TO_STDOUT print
  // each as a line containing "CONSOLE <LEVEL> <message>").
  consoleMessages() {
    return this.stdoutLines
      .map((line) => line.match(/CONSOLE (\w+) (.*)$/))
      .filter(Boolean)
      .map(([, level, message]) => ({ level, message }));
  }

  waitForLog(pattern, { timeout = 15000 } = {}) {
    return this.waitFor(`a page console message matching ${pattern}`, () => this.consoleMessages().find((m) => pattern.test(m.message)), {
      timeout,
      describe: () => tail(this.stdout) || 'nothing on stdout',
    });
  }

  // The windows of this shell that the window manager manages.
  async windows() {
    return (await this.session.x11.windows()).filter((w) => w.pid === this.pid).map((w) => new Window(this.session.x11, w));
  }

  // Waits for a window of this shell matching { role, title } (both optional).
  waitForWindow(query, { timeout = 20000 } = {}) {
    const matches = (w) => Object.entries(query).every(([k, v]) => (v instanceof RegExp ? v.test(w[k]) : w[k] === v));
    return this.waitFor(`a window of ${this.name} with ${JSON.stringify(query)}`, async () => (await this.windows()).find(matches), {
      timeout,
      describe: () => this.describeWindows(),
    });
  }

  async describeWindows() {
    const mine = await this.windows();
    return mine.length ? mine.map((w) => `role=${JSON.stringify(w.role)} title=${JSON.stringify(w.title)}`).join('; ') : 'no window of the shell';
  }

  // A window's page, driven through the test server's agent; gives up as
  // soon as the shell is gone.
  page(label) {
    const handle = this.session.server.page(label);
    const orGone = (promise) =>
      Promise.race([
        promise,
        this.exited.then(() => {
          throw new Error(`no answer from the page of window "${label}": ${this.gone()}`);
        }),
      ]);
    return {
      eval: (body, options) => orGone(handle.eval(body, options)),
      waitReady: (options) => handle.waitReady({ abort: () => this.gone(), ...options }),
    };
  }

  // Opens a window on one of the shell's own routes through the main page's
  // "open_window" and waits for it and its page; fails with the call's
  // refusal text if the call is refused.
  async openLocalWindow(label, { route = '/app', width = 500, height = 400 } = {}) {
    const args = JSON.stringify({ label, title: label, route, width, height });
    const outcome = await this.page('main').eval(`
      try { return { value: await window.__BRIDGE_INTERNALS__.invoke('open_window', ${args}) }; }
      catch (e) { return { error: String(e) }; }`);
    if (outcome.error !== undefined) throw new Error(`open_window "${label}" failed: ${outcome.error}`);
    const win = await this.waitForWindow({ role: label });
    await this.page(label).waitReady();
    return win;
  }

  // Tray entries this shell registered on the session bus.
  trayEntries() {
    return this.session.tray.entries(this.pid);
  }

  waitForTrayEntries(count, { timeout = 15000 } = {}) {
    let last = [];
    return this.waitFor(
      `${count} tray entries of ${this.name} on the session bus`,
      async () => ((last = await this.trayEntries()).length >= count ? last : undefined),
      { timeout, describe: () => JSON.stringify(last.map((e) => e.name)) },
    );
  }

  async kill() {
    await this.session.owned.end(this.child);
    await this.exited;
  }
}

// A managed top-level window.
class Window {
  constructor(x11, record) {
    this.x11 = x11;
    Object.assign(this, record);
  }
  geometry() {
    return this.x11.geometry(this.id);
  }
  sizeHints() {
    return this.x11.sizeHints(this.id);
  }
  async isMinimized() {
    return (await this.x11.state(this.id)).includes('_NET_WM_STATE_HIDDEN');
  }
  async isActive() {
    return (await this.x11.activeWindow()) === this.id;
  }
  close() {
    return this.x11.close(this.id);
  }
  minimize() {
    return this.x11.minimize(this.id);
  }
  activate() {
    return this.x11.activate(this.id);
  }
  resize(width, height) {
    return this.x11.resize(this.id, width, height);
  }
  // Presses keys (xdotool names: 'Return', 'alt+n', ...) in this window.
  key(...keys) {
    return this.x11.key(this.id, keys);
  }
  // The window this one is a dialog of (WM_TRANSIENT_FOR), or null.
  async transientFor() {
    const { WM_TRANSIENT_FOR: parent } = await this.x11.props(this.id, ['WM_TRANSIENT_FOR']);
    return typeof parent === 'number' ? parent : null;
  }
  move(x, y) {
    return this.x11.move(this.id, x, y);
  }
  maximize() {
    return this.x11.maximize(this.id);
  }
  unmaximize() {
    return this.x11.unmaximize(this.id);
  }
  async isMaximized() {
    const state = await this.x11.state(this.id);
    return state.includes('_NET_WM_STATE_MAXIMIZED_VERT') && state.includes('_NET_WM_STATE_MAXIMIZED_HORZ');
  }
  setFullscreen(on) {
    return this.x11.setFullscreen(this.id, on);
  }
  async isFullscreen() {
    return (await this.x11.state(this.id)).includes('_NET_WM_STATE_FULLSCREEN');
  }
}

function tail(text, lines = 15) {
  return text.trim().split('\n').slice(-lines).join('\n');
}

module.exports = { Session, Shell, Window, sleep };
