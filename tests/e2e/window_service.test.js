// The window and web view services, called through the page API's
// namespaces from the shell's own pages in "main" and in a "charts_" window,
// with their effects read back from X11 as the window manager sees them.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { before, describe, test } = require('node:test');
const { localShell, HTTP_PORT } = require('./lib/local_shell');
const { inPage } = require('./lib/page_prelude');
const { assertCentred, assertExits } = require('./lib/expect');

const IDENTIFIER = process.env.KAVRO_E2E_APP_IDENTIFIER || 'app.kavro.desktop';
const LABELS = ['main', 'charts_ws'];

// Page code in scope for every body below.
const API = `
  const api = window.__BRIDGE__;
  const win = api.window.getCurrentWindow();
  const view = api.webview.getCurrentWebview();
  const { LogicalSize, PhysicalSize, PhysicalPosition } = api.dpi;
`;
const run = (shell, label, body) => inPage(shell, label, API + body);

describe('window and webview services', () => {
  const local = localShell({ windows: ['charts_ws'] });
  let shell, session;
  before(() => ({ shell, session } = local));

  const windowOf = async (label) => (await shell.windows()).find((w) => w.role === label);
  const viewport = (label) => shell.page(label).eval('return [innerWidth, innerHeight]');

  test('the granted queries answer what X11 shows, in both windows', { timeout: 60000 }, async () => {
    for (const label of LABELS) {
      const x11 = await windowOf(label);
      await x11.activate();
      await shell.waitFor(`"${label}" to be active`, () => x11.isActive());
      const g = await x11.geometry();
      const [, innerHeight] = await viewport(label);
      const answers = await run(shell, label, `
        const json = (v) => JSON.parse(JSON.stringify(v));
        const all = {};
        for (const name of ['innerSize', 'outerSize', 'innerPosition', 'outerPosition', 'scaleFactor', 'isFocused',
          'isVisible', 'isMaximized', 'isMinimized', 'isFullscreen', 'isDecorated', 'isResizable', 'isClosable',
          'isMaximizable', 'isMinimizable', 'isEnabled', 'isAlwaysOnTop', 'title', 'theme', 'currentMonitor',
          'primaryMonitor', 'availableMonitors', 'cursorPosition', 'activityName', 'sceneIdentifier'])
          all[name] = json(await settle(win[name]()));
        all.monitorFromPoint = json(await settle(api.window.monitorFromPoint(1, 1)));
        all.offScreen = json(await settle(api.window.monitorFromPoint(-5000, -5000)));
        all.windows = (await api.window.getAllWindows()).map((w) => w.label).sort();
        all.webviews = (await api.webview.getAllWebviews()).map((w) => [w.label, w.window.label]).sort();
        all.webviewPosition = json(await settle(view.position()));
        all.webviewSize = json(await settle(view.size()));
        all.devtools = await settle(view.toggleDevtools());
        return all;`);

      const { left, right, top, bottom } = g.frame;
      const screen = { width: g.screen.width, height: g.screen.height };
      const monitor = {
        name: answers.primaryMonitor.ok.name, position: { x: 0, y: 0 }, size: screen, scaleFactor: 1,
        workArea: answers.primaryMonitor.ok.workArea,
      };
      assert.deepEqual(answers, {
        innerSize: { ok: { width: g.width, height: innerHeight } },
        outerSize: { ok: { width: g.width + left + right, height: g.height + top + bottom } },
        innerPosition: { ok: { x: g.x, y: g.y + g.height - innerHeight } },
        outerPosition: { ok: { x: g.x - left, y: g.y - top } },
        scaleFactor: { ok: 1 },
        isFocused: { ok: true },
        isVisible: { ok: true },
        isMaximized: { ok: false },
        isMinimized: { ok: false },
        isFullscreen: { ok: false },
        isDecorated: { ok: true },
        isResizable: { ok: true },
        isClosable: { ok: true },
        isMaximizable: { ok: true },
        isMinimizable: { ok: true },
        isEnabled: { ok: true },
        isAlwaysOnTop: { ok: false },
        title: { ok: x11.title },
        theme: { ok: 'light' },
        currentMonitor: { ok: monitor },
        primaryMonitor: { ok: monitor },
        availableMonitors: { ok: [monitor] },
        cursorPosition: answers.cursorPosition,
        activityName: { error: 'activity_name is not available on linux' },
        sceneIdentifier: { error: 'scene_identifier is not available on linux' },
        monitorFromPoint: { ok: monitor },
        offScreen: { ok: null },
        windows: LABELS.slice().sort(),
        webviews: LABELS.slice().sort().map((l) => [l, l]),
        webviewPosition: { ok: { x: 0, y: g.height - innerHeight } },
        webviewSize: { ok: { width: g.width, height: innerHeight } },
        devtools: { error: 'the developer tools are only available in development builds' },
      }, `the answers in "${label}"`);
      const { x, y } = answers.cursorPosition.ok;
      assert.ok(x >= 0 && y >= 0 && x <= screen.width && y <= screen.height, `the pointer at ${x},${y} is on the screen`);
      const work = monitor.workArea;
      assert.ok(work.size.width > 0 && work.size.width <= screen.width && work.size.height <= screen.height, JSON.stringify(work));
    }
  });

  test('the granted actions show on the desktop, in both windows', { timeout: 120000 }, async () => {
    for (const label of LABELS) {
      const x11 = await windowOf(label);
      const act = (body) => run(shell, label, `return await settle(${body});`);
      const wait = (what, probe) => shell.waitFor(`${what} (window "${label}")`, probe);

      assert.deepEqual(await act(`win.setTitle('Stint ${label} — grüße')`), { ok: null });
      await wait('the new title', async () => (await windowOf(label)).title === `Stint ${label} — grüße`);

      assert.deepEqual(await act('win.setSize(new LogicalSize(1000, 700))'), { ok: null });
      await wait('the page to be 1000 x 700', async () => JSON.stringify(await viewport(label)) === '[1000,700]');

      assert.deepEqual(await act('win.setPosition(new PhysicalPosition(40, 30))'), { ok: null });
      await wait('the frame at 40,30', async () => {
        const g = await x11.geometry();
        return g.x - g.frame.left === 40 && g.y - g.frame.top === 30;
      });
      assert.deepEqual(await act('win.outerPosition()'), { ok: { x: 40, y: 30 } });

      assert.deepEqual(await act('win.center()'), { ok: null });
      await wait('the window to be centred', async () => {
        try { assertCentred(await x11.geometry()); return true; } catch { return false; }
      });

      assert.deepEqual(await act('win.maximize()'), { ok: null });
      await wait('the window to be maximized', () => x11.isMaximized());
      assert.deepEqual(await act('win.isMaximized()'), { ok: true });
      assert.deepEqual(await act('win.unmaximize()'), { ok: null });
      await wait('the window to be un-maximized', async () => !(await x11.isMaximized()));

      assert.deepEqual(await act('win.setFullscreen(true)'), { ok: null });
      await wait('the window to be fullscreen', () => x11.isFullscreen());
      assert.deepEqual(await act('win.setFullscreen(false)'), { ok: null });
      await wait('the window to leave fullscreen', async () => !(await x11.isFullscreen()));

      assert.deepEqual(await act('win.minimize()'), { ok: null });
      await wait('the window to be minimized', () => x11.isMinimized());
      assert.deepEqual(await act('win.isMinimized()'), { ok: true });
      assert.deepEqual(await act('win.unminimize()'), { ok: null });
      await wait('the window to come back', async () => !(await x11.isMinimized()));

      assert.deepEqual(await act('win.setFocus()'), { ok: null });
      await wait('the window to be active', () => x11.isActive());
    }
  });

  test('a double click on a drag region maximizes the window and another restores it', { timeout: 60000 }, async () => {
    const label = 'charts_ws';
    const x11 = await windowOf(label);
    await run(shell, label, `
      const bar = document.createElement('div');
      bar.setAttribute('data-bridge-drag-region', '');
      bar.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:40px;background:#ccc';
      document.body.appendChild(bar);
      return true;`);
    // At another place each time: a double click right after one at the same
    // spot counts as a third and fourth click.
    const doubleClick = async (place) => {
      const g = await x11.geometry();
      const [, innerHeight] = await viewport(label);
      await session.x11.doubleClick(g.x + place.x, g.y + g.height - innerHeight + place.y);
    };
    await doubleClick({ x: 60, y: 20 });
    await shell.waitFor('the double click to maximize the window', () => x11.isMaximized());
    await doubleClick({ x: 240, y: 20 });
    await shell.waitFor('the second double click to restore it', async () => !(await x11.isMaximized()));
  });

  test('pages create windows under the shell\'s label rules, and the window state sees them', { timeout: 60000 }, async () => {
    // Both constructors report through the page-local events.
    const create = (label, body) => run(shell, label, `
      const made = ${body};
      return await new Promise((resolve) => {
        made.once('bridge://created', () => resolve({ ok: null }));
        made.once('bridge://error', (e) => resolve({ error: String(e.payload) }));
      });`);
    assert.deepEqual(await create('main', `new api.webviewWindow.WebviewWindow('charts_made', { url: '/app', title: 'Made here', width: 640, height: 420 })`), { ok: null });
    assert.deepEqual(await create('charts_ws', `new api.window.Window('laps_made', { url: 'reports.html', title: 'Laps made', center: true })`), { ok: null });
    const made = await shell.waitForWindow({ role: 'charts_made', title: 'Made here' });
    await shell.waitForWindow({ role: 'laps_made', title: 'Laps made' });
    // Read through the service from another window: a page that drives four
    // windows' agents at once runs out of connections to the test server.
    const other = (label, method) => `await settle(new api.window.Window('${label}', { skip: true }).${method}())`;
    assert.deepEqual(await run(shell, 'main', `return ${other('charts_made', 'innerSize')};`), { ok: { width: 640, height: 420 } });
    assert.equal((await made.geometry()).width, 640);

    const refusals = {
      duplicate: await create('main', `new api.webviewWindow.WebviewWindow('charts_made', { url: '/app' })`),
      badLabel: await create('main', `new api.webviewWindow.WebviewWindow('charts made', { url: '/app' })`),
      elsewhere: await create('main', `new api.window.Window('map_x', { url: 'http://127.0.0.1:${HTTP_PORT}/app' })`),
      huge: await create('main', `new api.window.Window('map_y', { width: 40000 })`),
    };
    assert.deepEqual(refusals.duplicate, { error: 'a window with label `charts_made` already exists' });
    assert.deepEqual(refusals.badLabel, { error: 'Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.' });
    assert.match(refusals.elsewhere.error, /^`http:\/\/127\.0\.0\.1:\d+\/app` is not on the origin of the calling page, bridge:\/\/localhost: a page opens windows on its own origin only$/);
    assert.deepEqual(refusals.huge, { error: 'invalid args `options` for command `create`: width: invalid value: `40000`, expected a number from 1 to 32767' });
    assert.equal((await shell.windows()).filter((w) => /^map_/.test(w.role)).length, 0);

    // The window-state service captured the new windows as they appeared.
    assert.deepEqual(await run(shell, 'main', 'return await settle(api.windowState.saveWindowState());'), { ok: null });
    const file = path.join(session.homeEnv.XDG_CONFIG_HOME, IDENTIFIER, '.window-state.json');
    const saved = JSON.parse(fs.readFileSync(file, 'utf8'));
    assert.deepEqual(Object.keys(saved).sort(), ['charts_made', 'charts_ws', 'laps_made', 'main']);
    assert.equal(saved.charts_made.width, 640);

    // "close" asks the window to close as the user would.
    for (const label of ['charts_made', 'laps_made']) {
      assert.deepEqual(await run(shell, 'main', `return ${other(label, 'close')};`), { ok: null });
      await shell.waitFor(`"${label}" to close`, async () => !(await windowOf(label)));
    }
    assert.deepEqual(await run(shell, 'main', 'return (await api.window.getAllWindows()).map((w) => w.label);'), ['charts_ws', 'main']);
  });

  test('the ungranted commands are refused and bad input gets a clear error, the shell staying up', { timeout: 30000 }, async () => {
    const outcomes = await run(shell, 'charts_ws', `
      const other = new api.window.Window('nowhere', { skip: true });
      return {
        hide: await settle(win.hide()),
        show: await settle(win.show()),
        alwaysOnTop: await settle(win.setAlwaysOnTop(true)),
        destroy: await settle(win.destroy()),
        dragging: await settle(win.startDragging()),
        resizable: await settle(win.setResizable(false)),
        print: await settle(window.print()),
        zoom: await settle(view.setZoom(2)),
        icon: await settle(win.setIcon(null)),
        grab: await settle(win.setCursorGrab(true)),
        theme: await settle(win.setTheme('dark')),
        clearData: await settle(view.clearAllBrowsingData()),
        hideView: await settle(view.hide()),
        huge: await settle(win.setSize(new LogicalSize(40000, 300))),
        negative: await settle(win.setSize(new PhysicalSize(-1, 300))),
        megabyteTitle: await settle(win.setTitle('x'.repeat(1 << 20))),
        unknownLabel: await settle(other.setTitle('t')),
        unknownQuery: await settle(other.innerSize()),
        title: await settle(win.title()),
      };`);
    const refused = (key) => ({ error: `Command plugin:${key} not allowed by ACL` });
    assert.deepEqual(outcomes, {
      hide: refused('window|hide'),
      show: refused('window|show'),
      alwaysOnTop: refused('window|set_always_on_top'),
      destroy: refused('window|destroy'),
      dragging: refused('window|start_dragging'),
      resizable: refused('window|set_resizable'),
      print: refused('webview|print'),
      zoom: refused('webview|set_webview_zoom'),
      icon: refused('window|set_icon'),
      grab: refused('window|set_cursor_grab'),
      theme: refused('window|set_theme'),
      clearData: refused('webview|clear_all_browsing_data'),
      hideView: refused('webview|webview_hide'),
      huge: { error: 'invalid args `value` for command `set_size`: width: invalid value: `40000`, expected a number from 1 to 32767' },
      negative: { error: 'invalid args `value` for command `set_size`: width: invalid value: `-1`, expected a number from 1 to 32767' },
      megabyteTitle: { error: 'invalid args `value` for command `set_title`: a window title has at most 4096 bytes; this one has 1048576' },
      unknownLabel: { error: 'window not found' },
      unknownQuery: { error: 'window not found' },
      title: outcomes.title,
    });
    assert.equal(outcomes.title.ok, (await windowOf('charts_ws')).title, 'the title stayed as it was');
  });
});

describe('window commands a capability file grants besides the built-in ones', () => {
  const local = localShell({ binary: process.env.KAVRO_E2E_SHELL_LOCAL_WINDOW_EXTRAS });
  let shell, main;
  before(() => ({ shell, main } = local));
  const act = (body) => run(shell, 'main', `return await settle(${body});`);
  const viewport = (label) => shell.page(label).eval('return [innerWidth, innerHeight]');

  test('hide, show, always on top, fixed size and no decorations show on the desktop', { timeout: 60000 }, async () => {
    assert.deepEqual(await act('win.hide()'), { ok: null });
    await shell.waitFor('the window to be withdrawn', async () => !(await shell.windows()).some((w) => w.id === main.id));
    assert.deepEqual(await act('win.isVisible()'), { ok: false });
    assert.deepEqual(await act('win.show()'), { ok: null });
    await shell.waitFor('the window to be back', async () => (await shell.windows()).some((w) => w.id === main.id));

    assert.deepEqual(await act('win.setAlwaysOnTop(true)'), { ok: null });
    await shell.waitFor('the window to be kept above', async () => (await main.x11.state(main.id)).includes('_NET_WM_STATE_ABOVE'));
    assert.deepEqual(await act('win.isAlwaysOnTop()'), { ok: true });

    assert.deepEqual(await act('win.setResizable(false)'), { ok: null });
    await shell.waitFor('the size to be fixed', async () => {
      const { min, max } = await main.sizeHints();
      return min && max && min.width === max.width && min.height === max.height;
    });
    assert.deepEqual(await act('win.isResizable()'), { ok: false });

    assert.deepEqual(await act('win.setDecorations(false)'), { ok: null });
    await shell.waitFor('the frame to go', async () => {
      const { left, right, top, bottom } = (await main.geometry()).frame;
      return left + right + top + bottom === 0;
    });
    assert.deepEqual(await act('win.isDecorated()'), { ok: false });
  });

  test('window.print() shows the print dialog for the window and answers when it closes', { timeout: 60000 }, async () => {
    const printed = act('window.print()');
    const dialog = await shell.waitFor('the print dialog', async () => {
      for (const w of await shell.windows()) if (w.id !== main.id && (await w.transientFor()) === main.id) return w;
      return undefined;
    });
    await dialog.key('Escape');
    assert.deepEqual(await printed, { ok: false }, 'nothing went to the printer');
  });

  test('a page sets the window\'s icon, background and theme, and the desktop shows them', { timeout: 60000 }, async () => {
    const before = await main.x11.icons(main.id);
    // Larger than an icon is kept: scaled down, its proportions kept.
    assert.deepEqual(await act(`(async () => {
      const pixels = new Uint8Array(300 * 200 * 4).map((_, i) => (i % 4 === 3 ? 255 : i % 4 === 0 ? 200 : 0));
      return win.setIcon(await api.image.Image.new(pixels, 300, 200));
    })()`), { ok: null });
    await shell.waitFor('the page\'s icon on the window', async () =>
      JSON.stringify(await main.x11.icons(main.id)) === JSON.stringify([{ width: 256, height: 171 }]));
    assert.deepEqual(await act('win.setIcon(null)'), { ok: null });
    await shell.waitFor('the application\'s icon back', async () =>
      JSON.stringify(await main.x11.icons(main.id)) === JSON.stringify(before));

    // Where the page draws no background, the web view's shows.
    await run(shell, 'main', `document.documentElement.style.background = 'transparent';
      document.body.style.background = 'transparent'; return true;`);
    assert.deepEqual(await act('view.setBackgroundColor([0, 128, 255])'), { ok: null });
    const g = await main.geometry();
    await shell.waitFor('the web view\'s background on the screen', async () =>
      JSON.stringify(await main.x11.pixel(g.x + g.width - 20, g.y + g.height - 20)) === '[0,128,255]');
    assert.deepEqual(await act('win.setBackgroundColor("#102030")'), { ok: null });
    assert.deepEqual(await act('view.setBackgroundColor([0, 0, 0, 0])'), { ok: null });
    await shell.waitFor('the window\'s background through a transparent web view', async () =>
      JSON.stringify(await main.x11.pixel(g.x + g.width - 20, g.y + g.height - 20)) === '[16,32,48]');
    assert.deepEqual(await act('view.setBackgroundColor(null)'), { ok: null });

    const dark = () => run(shell, 'main', `return [matchMedia('(prefers-color-scheme: dark)').matches, await win.theme()];`);
    assert.deepEqual(await act('win.setTheme("dark")'), { ok: null });
    await shell.waitFor('the page to see the dark theme', async () => JSON.stringify(await dark()) === '[true,"dark"]');
    assert.equal((await main.x11.props(main.id, ['_GTK_THEME_VARIANT']))._GTK_THEME_VARIANT, 'dark');
    assert.deepEqual(await act('win.setTheme(null)'), { ok: null });
    await shell.waitFor('the desktop\'s light theme back', async () => JSON.stringify(await dark()) === '[false,"light"]');
  });

  test('the pointer over the window: its shape, its place, its confinement and input that passes through', { timeout: 90000 }, async () => {
    const x11 = shell.session.x11;
    await main.activate();
    await shell.waitFor('the main window to be active', () => main.isActive());
    const g = await main.geometry();
    const [, innerHeight] = await viewport('main');
    const page = { x: g.x, y: g.y + g.height - innerHeight, width: g.width, height: innerHeight };
    const moveIn = async (dx) => {
      await x11.run('xdotool', ['mousemove', '--sync', String(page.x + 100 + dx), String(page.y + 100)]);
    };

    assert.deepEqual(await act('win.setCursorIcon("Crosshair")'), { ok: null });
    await shell.waitFor('the crosshair over the page', async () => {
      await moveIn(Math.floor(Math.random() * 50));
      return (await x11.cursor()).name === 'crosshair';
    });
    assert.deepEqual(await act('win.setCursorVisible(false)'), { ok: null });
    await shell.waitFor('no pointer over the page', async () => {
      await moveIn(Math.floor(Math.random() * 50));
      return (await x11.cursor()).transparent;
    });
    assert.deepEqual(await act('win.setCursorVisible(true)'), { ok: null });
    assert.deepEqual(await act('win.setCursorIcon("Default")'), { ok: null });
    await shell.waitFor('the page\'s own pointer back', async () => {
      await moveIn(Math.floor(Math.random() * 50));
      const { name, transparent } = await x11.cursor();
      return !transparent && name !== 'crosshair';
    });

    assert.deepEqual(await act('win.setCursorPosition(new PhysicalPosition(50, 60))'), { ok: null });
    assert.deepEqual(await x11.pointer(), { x: page.x + 50, y: page.y + 60 });

    // Pushed outwards step by step, as a user's mouse moves it.
    const push = (dx, dy, to, what) => shell.waitFor(what, async () => {
      await x11.run('xdotool', ['mousemove_relative', '--', String(dx), String(dy)]);
      const at = await x11.pointer();
      return at.x === to.x && at.y === to.y;
    });
    assert.deepEqual(await act('win.setCursorGrab(true)'), { ok: null });
    try {
      await push(-300, -200, { x: page.x, y: page.y }, 'the pointer to stop at the page\'s top left corner');
      await push(300, 200, { x: page.x + page.width - 1, y: page.y + page.height - 1 }, 'and at its bottom right one');
    } finally {
      assert.deepEqual(await act('win.setCursorGrab(false)'), { ok: null });
    }
    await push(-300, -200, { x: 0, y: 0 }, 'the pointer to go where it likes again');

    // A click while pointer input passes through never reaches the page:
    // of two clicks, the page hears the second only.
    await run(shell, 'main', `window.__clicks = 0; document.addEventListener('mousedown', () => window.__clicks++); return true;`);
    assert.deepEqual(await act('win.setIgnoreCursorEvents(true)'), { ok: null });
    await x11.click(page.x + 200, page.y + 200);
    assert.deepEqual(await act('win.setIgnoreCursorEvents(false)'), { ok: null });
    await shell.waitFor('the page to hear the second click', async () => {
      await x11.click(page.x + 210, page.y + 200);
      return (await run(shell, 'main', 'return window.__clicks;')) > 0;
    });
    assert.equal(await run(shell, 'main', 'return window.__clicks;'), 1);
  });

  test('a resize drag that the page starts follows the pointer', { timeout: 60000 }, async () => {
    const x11 = shell.session.x11;
    assert.deepEqual(await act('win.setResizable(true)'), { ok: null });  // fixed by the first test
    await shell.waitFor('the size to be free', async () => (await main.sizeHints()).max === null);
    const g = await main.geometry();
    const [width, innerHeight] = await viewport('main');
    await run(shell, 'main', `
      const corner = document.createElement('div');
      corner.style.cssText = 'position:fixed;right:0;bottom:0;width:30px;height:30px;background:#888';
      corner.addEventListener('mousedown', () => win.startResizeDragging('SouthEast').then(() => { window.__resizing = true; }));
      document.body.appendChild(corner);
      window.__resizing = false;
      return true;`);
    const start = { x: g.x + width - 15, y: g.y + g.height - 15 };
    await x11.run('xdotool', ['mousemove', '--sync', String(start.x), String(start.y), 'mousedown', '1']);
    await shell.waitFor('the drag to start', () => run(shell, 'main', 'return window.__resizing;'));
    for (let step = 1; step <= 4; step++)
      await x11.run('xdotool', ['mousemove', '--sync', String(start.x + 30 * step), String(start.y + 20 * step)]);
    await x11.run('xdotool', ['mouseup', '1']);
    await shell.waitFor('the window to be 120 x 80 larger', async () => {
      const now = await main.geometry();
      return now.width === g.width + 120 && now.height === g.height + 80;
    });
    assert.deepEqual(await viewport('main'), [width + 120, innerHeight + 80]);
  });

  test('progress shows on the application\'s launcher entry on the session bus', { timeout: 30000 }, async () => {
    const monitor = spawn('dbus-monitor', ['--session', "type='signal',interface='com.canonical.Unity.LauncherEntry'"],
      { env: shell.session.env });
    let heard = '';
    monitor.stdout.on('data', (d) => (heard += d));
    try {
      await shell.waitFor('the monitor to listen', async () => heard.includes('NameAcquired') || heard.length > 0);
      assert.deepEqual(await act(`win.setProgressBar({ status: api.window.ProgressBarStatus.Normal, progress: 40 })`), { ok: null });
      await shell.waitFor('the progress signal', () => /progress"\s+variant\s+double 0\.4/.test(heard));
      assert.match(heard, new RegExp(`string "application://${IDENTIFIER.replace(/\./g, '\\.')}\\.desktop"`));
      assert.match(heard, /progress-visible"\s+variant\s+boolean true/);
      assert.deepEqual(await act('win.setProgressBar({ status: "none" })'), { ok: null });
      await shell.waitFor('the progress to go', () => /progress-visible"\s+variant\s+boolean false/.test(heard));
    } finally {
      monitor.kill();
    }
  });

  test('the web view shows and hides, takes its window\'s size and stays in its window', { timeout: 60000 }, async () => {
    const visibility = () => run(shell, 'main', 'return document.visibilityState;');
    assert.deepEqual(await act('view.hide()'), { ok: null });
    await shell.waitFor('the page to be hidden', async () => (await visibility()) === 'hidden');
    assert.deepEqual(await act('view.show()'), { ok: null });
    await shell.waitFor('the page to be shown', async () => (await visibility()) === 'visible');

    assert.deepEqual(await act('view.setSize(new LogicalSize(900, 650))'), { ok: null });
    await shell.waitFor('the page to be 900 x 650', async () => JSON.stringify(await viewport('main')) === '[900,650]');
    const place = (await act('view.position()')).ok;
    assert.deepEqual(await act(`view.setPosition(new PhysicalPosition(${place.x}, ${place.y}))`), { ok: null });
    assert.deepEqual(await act('view.setPosition(new PhysicalPosition(10, 10))'),
      { error: `a web view fills its window here and stays at (${place.x}, ${place.y}): move the window instead` });
    assert.deepEqual(await act('view.reparent("main")'), { ok: null });
    assert.deepEqual(await act('view.reparent("nowhere")'), { error: 'window not found' });

    // Content protection and a macOS title bar are refused, not pretended.
    assert.deepEqual(await act('win.setContentProtected(true)'),
      { error: 'content protection is not available on linux: every program on the display can read a window\'s pixels' });
    assert.deepEqual(await act('win.setTitleBarStyle("overlay")'),
      { error: 'only the title bar style `visible` is available on linux, where the window manager draws the title bar' });
    assert.deepEqual(await act('win.setShadow(false)'), { ok: null });
  });

  test('clearing the browsing data empties the pages\' storage', { timeout: 60000 }, async () => {
    assert.equal(await run(shell, 'main', `localStorage.setItem('lap', '12'); return localStorage.getItem('lap');`), '12');
    assert.deepEqual(await act('view.clearAllBrowsingData()'), { ok: null });
    await run(shell, 'main', 'window.__oldDocument = true; setTimeout(() => location.reload(), 20); return true;');
    await shell.waitFor('a new document in "main"', () =>
      inPage(shell, 'main', 'return window.__oldDocument === undefined;', { timeout: 3000 }));
    assert.equal(await run(shell, 'main', `return localStorage.getItem('lap');`), null);
  });

  test('destroy closes the last window without asking, and the shell ends', { timeout: 30000 }, async () => {
    // The window may go before its page hears the answer: only the end counts.
    const answered = act('win.destroy()').catch(() => 'the page went first');
    await assertExits(shell, 0);
    assert.ok([JSON.stringify({ ok: null }), '"the page went first"'].includes(JSON.stringify(await answered)));
  });
});
