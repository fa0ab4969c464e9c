// Window geometry remembered across runs: the state file in a temporary HOME,
// windows moved and resized through the window manager, the shell ended
// through its tray menu over D-Bus or by a signal.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { describe, test } = require('node:test');
const { Session } = require('./lib/session');
const { assertCentred, assertExits } = require('./lib/expect');
const { PRELUDE } = require('./lib/page_prelude');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);
const IDENTIFIER = env.KAVRO_E2E_APP_IDENTIFIER || 'app.kavro.desktop';
const KEYS = ['width', 'height', 'x', 'y', 'prev_x', 'prev_y', 'maximized', 'visible', 'decorated', 'fullscreen'];

describe('window state', () => {
  const session = Session.shared({ http: [HTTP_PORT] });

  const configDir = () => path.join(session.homeEnv.XDG_CONFIG_HOME, IDENTIFIER);
  const stateFile = () => path.join(configDir(), '.window-state.json');
  const stateText = () => fs.readFileSync(stateFile(), 'utf8');
  const entry = (fields) => ({ width: 0, height: 0, x: 0, y: 0, prev_x: 0, prev_y: 0, maximized: false, visible: true, decorated: true, fullscreen: false, ...fields });
  function writeState(content) {
    fs.mkdirSync(configDir(), { recursive: true });
    fs.writeFileSync(stateFile(), typeof content === 'string' ? content : JSON.stringify(content));
  }

  // Starts the shell on the test server's application and waits for its
  // main window, its page and its tray menu.
  async function start() {
    const shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    const main = await shell.waitForWindow({ role: 'main' });
    await shell.page('main').waitReady();
    const [menu] = await session.tray.withMenus(await shell.waitForTrayEntries(2));
    assert.ok(menu, 'a tray entry carries the menu');
    return { shell, main, choose: (label) => session.tray.choose(menu, label) };
  }

  async function quitThroughTheTray({ shell, choose }) {
    await choose('Quit Kavro');
    await assertExits(shell, 0);
  }

  // A window's place as the state file counts it: the top-left corner of its
  // frame, and the size of its page (the menu bar above it left out).
  async function placeOf(shell, win) {
    const g = await win.geometry();
    const [width, height] = await shell.page(win.role).eval('return [innerWidth, innerHeight]');
    return { x: g.x - g.frame.left, y: g.y - g.frame.top, width, height };
  }

  // Waits until the window has this place (fields left out are not checked).
  function waitForPlace(shell, win, want) {
    let last;
    return shell.waitFor(
      `the window "${win.role}" at ${JSON.stringify(want)}`,
      async () => {
        last = await placeOf(shell, win);
        return Object.entries(want).every(([k, v]) => last[k] === v) && last;
      },
      { describe: () => JSON.stringify(last) },
    );
  }

  // Moves and resizes a window as a user would, through the window manager;
  // returns its new place once it has settled.
  async function moveAndResize(shell, win, { x, y, width, height }) {
    const before = await placeOf(shell, win);
    await win.move(x, y);
    await shell.waitFor(`the window "${win.role}" to move`, async () => {
      const now = await placeOf(shell, win);
      return now.x !== before.x && now.y !== before.y;
    });
    const menuBar = (await win.geometry()).height - before.height;
    await win.resize(width, height + menuBar);
    return waitForPlace(shell, win, { width, height });
  }

  test('the first run writes a "main" entry into a new directory, and the main window comes back where the user left it', { timeout: 90000 }, async () => {
    const first = await start();
    const placed = await moveAndResize(first.shell, first.main, { x: 140, y: 90, width: 1000, height: 640 });
    const frame = await first.main.geometry();
    assert.ok(!fs.existsSync(configDir()), 'nothing is written while the shell runs');
    await quitThroughTheTray(first);

    const text = stateText();
    const saved = JSON.parse(text);
    assert.equal(text, JSON.stringify(saved, null, 2), 'two-space indentation, no newline at the end');
    assert.deepEqual(Object.keys(saved), ['main']);
    assert.deepEqual(Object.keys(saved.main), KEYS);
    assert.deepEqual(
      { x: saved.main.x, y: saved.main.y, width: saved.main.width, height: saved.main.height },
      placed,
      'the file holds the frame position and the page size',
    );
    assert.deepEqual([saved.main.maximized, saved.main.visible, saved.main.decorated, saved.main.fullscreen], [false, true, true, false]);

    const second = await start();
    await waitForPlace(second.shell, second.main, placed);
    const again = await second.main.geometry();
    assert.deepEqual(again, frame, 'pixel for pixel the same X11 geometry');
  });

  test('a saved rectangle on no monitor keeps its size and the desktop places the window', { timeout: 60000 }, async () => {
    writeState({ main: entry({ width: 1000, height: 700, x: 5000, y: 4000, prev_x: 5000, prev_y: 4000 }) });
    const { shell, main } = await start();
    await waitForPlace(shell, main, { width: 1000, height: 700 });
    assertCentred(await main.geometry(), 'the main window');
  });

  test('a window quit maximized comes back maximized and un-maximizes to its place and size from before', { timeout: 90000 }, async () => {
    const first = await start();
    const placed = await moveAndResize(first.shell, first.main, { x: 200, y: 150, width: 1000, height: 700 });
    await first.main.maximize();
    await first.shell.waitFor('the main window to be maximized', () => first.main.isMaximized());
    await waitForPlace(first.shell, first.main, { x: 0, y: 0 });
    await quitThroughTheTray(first);
    const { main: saved } = JSON.parse(stateText());
    assert.deepEqual(
      { maximized: saved.maximized, width: saved.width, height: saved.height, prev_x: saved.prev_x, prev_y: saved.prev_y },
      { maximized: true, width: placed.width, height: placed.height, prev_x: placed.x, prev_y: placed.y },
    );

    const { shell, main } = await start();
    await shell.waitFor('the main window to be maximized', () => main.isMaximized());
    await main.unmaximize();
    await shell.waitFor('the main window to be un-maximized', async () => !(await main.isMaximized()));
    await waitForPlace(shell, main, placed);
  });

  test('a window quit fullscreen comes back fullscreen and leaves it for its place and size from before', { timeout: 90000 }, async () => {
    const first = await start();
    const placed = await moveAndResize(first.shell, first.main, { x: 200, y: 150, width: 1000, height: 700 });
    const { width: screenWidth } = await session.x11.screenSize();
    await first.main.setFullscreen(true);
    await first.shell.waitFor('the main window to be fullscreen', () => first.main.isFullscreen());
    await waitForPlace(first.shell, first.main, { width: screenWidth });
    await quitThroughTheTray(first);
    const { main: saved } = JSON.parse(stateText());
    assert.deepEqual(
      { fullscreen: saved.fullscreen, width: saved.width, height: saved.height, prev_x: saved.prev_x, prev_y: saved.prev_y },
      { fullscreen: true, width: placed.width, height: placed.height, prev_x: placed.x, prev_y: placed.y },
    );

    const { shell, main } = await start();
    await shell.waitFor('the main window to be fullscreen', () => main.isFullscreen());
    await main.setFullscreen(false);
    await shell.waitFor('the main window to leave fullscreen', async () => !(await main.isFullscreen()));
    await waitForPlace(shell, main, placed);
  });

  test('a window saved barely touching the screen comes back with its title bar on it', { timeout: 60000 }, async () => {
    const { width: screenWidth } = await session.x11.screenSize();
    writeState({ main: entry({ width: 1000, height: 700, x: screenWidth - 10, y: 100, prev_x: screenWidth - 10, prev_y: 100 }) });
    const { shell, main } = await start();
    const place = await waitForPlace(shell, main, { y: 100, width: 1000, height: 700 });
    // The shell moves it left until 100 pixels of the title bar are on the
    // screen; a window manager may move it further (openbox keeps the whole
    // window on the screen).
    assert.ok(place.x <= screenWidth - 100 && place.x >= 0, `the title bar at x=${place.x} can be reached`);
  });

  test('the tray Pro Studio window, closed and reopened in the same run, comes back where it was', { timeout: 90000 }, async () => {
    const { shell, choose } = await start();
    await choose('Open Pro Studio');
    const pro = await shell.waitForWindow({ role: 'pro_studio' });
    await shell.page('pro_studio').waitReady();
    const placed = await moveAndResize(shell, pro, { x: 60, y: 40, width: 900, height: 600 });
    await pro.close();
    await shell.waitFor('the Pro Studio window to close', async () => !(await shell.windows()).some((w) => w.role === 'pro_studio'));

    await choose('Open Pro Studio');
    const reopened = await shell.waitForWindow({ role: 'pro_studio' });
    await shell.page('pro_studio').waitReady();
    await waitForPlace(shell, reopened, placed);
  });

  test('SIGTERM ends the shell as Quit does, and the state file is written', { timeout: 60000 }, async () => {
    const { shell, main } = await start();
    const placed = await moveAndResize(shell, main, { x: 300, y: 200, width: 960, height: 620 });
    process.kill(shell.pid, 'SIGTERM');
    await assertExits(shell, 0);
    const { main: saved } = JSON.parse(stateText());
    assert.deepEqual({ x: saved.x, y: saved.y, width: saved.width, height: saved.height }, placed);
  });

  test('an unparsable state file is left as it is until the next save replaces it', { timeout: 60000 }, async () => {
    const broken = '{"main": [1280, 800, 10';
    writeState(broken);
    const running = await start();
    await waitForPlace(running.shell, running.main, { width: 1280, height: 800 });
    assertCentred(await running.main.geometry(), 'the main window');
    assert.equal(stateText(), broken);
    await quitThroughTheTray(running);
    assert.deepEqual(Object.keys(JSON.parse(stateText()).main), KEYS);
  });

  test('the windowState commands are refused to the web application and answer a page granted them', { timeout: 60000 }, async () => {
    const calls = `${PRELUDE}
      const ws = window.__BRIDGE__.windowState;
      return {
        filename: await settle(ws.filename()),
        badFlags: await settle(ws.saveWindowState(64)),
        noWindow: await settle(ws.restoreState('nowhere')),
        restore: await settle(ws.restoreStateCurrent(ws.StateFlags.SIZE | ws.StateFlags.POSITION)),
        save: await settle(ws.saveWindowState()),
      };`;
    const remote = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    const refused = (key) => ({ error: `Command plugin:window-state|${key} not allowed by ACL` });
    assert.deepEqual(await remote.page('main').eval(calls), {
      filename: refused('filename'),
      badFlags: refused('save_window_state'),
      noWindow: refused('restore_state'),
      restore: refused('restore_state'),
      save: refused('save_window_state'),
    });
    assert.ok(!fs.existsSync(configDir()));
    await remote.kill();
    session.newHome();

    // The end-to-end local shell's capability grants them to its pages.
    const local = session.launch(env.KAVRO_E2E_SHELL_LOCAL);
    assert.deepEqual(await local.page('main').eval(calls), {
      filename: { ok: '.window-state.json' },
      badFlags: { error: 'Invalid state flags bits: 64' },
      noWindow: { error: "Couldn't find window with label: nowhere" },
      restore: { ok: null },
      save: { ok: null },
    });
    assert.deepEqual(Object.keys(JSON.parse(stateText())), ['main'], 'the save command writes the file at once');
  });

  test('a configuration directory that cannot be written leaves the shell running and ending normally', { timeout: 60000 }, async () => {
    // A file where the directory should be: neither reading nor writing can
    // succeed, whoever runs the test.
    fs.mkdirSync(path.dirname(configDir()), { recursive: true });
    fs.writeFileSync(configDir(), 'not a directory');
    const running = await start();
    await waitForPlace(running.shell, running.main, { width: 1280, height: 800 });
    await quitThroughTheTray(running);
    assert.equal(fs.readFileSync(configDir(), 'utf8'), 'not a directory');
    // Where the session keeps its programs' messages, the one place left to
    // say it once the windows are gone.
    assert.equal(running.shell.stderr, `cannot save the window state to ${stateFile()}: Not a directory\n`);
  });
});
