// The real shell under faults of its surroundings: a state file that cannot
// be written, a disk too full for a page's file or a download, a session bus
// that goes away and comes back, a page process killed in the middle of
// something, and an X server that goes away. In each the shell keeps its
// windows (or brings them back), says what happened where the user would
// look, ends cleanly, and leaves every file as it was or wholly new.
//
// The tests run as root, whom permission bits do not stop: a directory is
// made unwritable by putting a file where it should be (or a directory where
// the file should be), and the disk is made full by a file-size limit set on
// the running process (prlimit), which makes its writes fail with EFBIG as a
// full disk makes them fail with ENOSPC.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { before, describe, test } = require('node:test');
const { assertExits } = require('./lib/expect');
const { localShell } = require('./lib/local_shell');
const { NotificationService } = require('./lib/notifications');
const { inPage } = require('./lib/page_prelude');
const { processTree, webProcesses } = require('./lib/processes');
const { Session } = require('./lib/session');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);
const IDENTIFIER = env.KAVRO_E2E_APP_IDENTIFIER || 'app.kavro.desktop';
const PRODUCT = 'Kavro Racing Analytics';
const TOO_LARGE = 'File too large';
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');

// Limits the size of any file the process `pid` writes from now on
// (RLIMIT_FSIZE); 'unlimited' lifts the limit.
// The soft limit only, which the process may have raised again.
const limitFileSize = (pid, bytes) => execFileSync('prlimit', ['--pid', String(pid), `--fsize=${bytes}:`]);

// The engine's network process under the shell: it writes the downloads.
function networkProcess(shell) {
  const comm = (pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/comm`, 'utf8');
    } catch {
      return '';
    }
  };
  return processTree(shell.pid).find((pid) => comm(pid).startsWith('WebKitNetworkP'));
}

// What a folder holds, with each file's content ("<dir>/" for a directory).
function contents(dir) {
  if (!fs.existsSync(dir)) return null;
  if (!fs.statSync(dir).isDirectory()) return fs.readFileSync(dir, 'utf8');
  const out = {};
  for (const name of fs.readdirSync(dir).sort()) out[name] = contents(path.join(dir, name));
  return out;
}

describe('the window-state file on a broken disk', () => {
  const session = Session.shared({ http: [HTTP_PORT] });
  const configDir = () => path.join(session.homeEnv.XDG_CONFIG_HOME, IDENTIFIER);
  const stateFile = () => path.join(configDir(), '.window-state.json');
  const saved = { main: { width: 1000, height: 640, x: 140, y: 90, prev_x: 140, prev_y: 90, maximized: false, visible: true, decorated: true, fullscreen: false } };

  // Each case prepares the HOME, may break something while the shell runs,
  // and says what the configuration folder holds after the shell ended
  // (null: nothing is there) and what the shell said.
  const cases = [
    {
      name: 'a file where the configuration folder should be is kept as it was',
      prepare: () => fs.writeFileSync(configDir(), 'not a folder'),
      left: () => 'not a folder',
      reason: 'Not a directory',
    },
    {
      name: 'a folder where the state file should be is kept, and nothing is left beside it',
      prepare: () => {
        fs.mkdirSync(stateFile(), { recursive: true });
        fs.writeFileSync(path.join(stateFile(), 'inside'), 'kept');
      },
      left: () => ({ '.window-state.json': { inside: 'kept' } }),
      reason: 'Is a directory',
    },
    {
      name: 'a disk too full for the new file leaves the old one as it was, and nothing beside it',
      prepare: () => {
        fs.mkdirSync(configDir(), { recursive: true });
        fs.writeFileSync(stateFile(), JSON.stringify(saved));
      },
      // Smaller than any state file: the write fails as on a full disk.
      during: (shell) => limitFileSize(shell.pid, 16),
      left: () => ({ '.window-state.json': JSON.stringify(saved) }),
      reason: TOO_LARGE,
    },
  ];

  async function runAndQuit(c) {
    if (c.prepare) c.prepare();
    const shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    await shell.waitForWindow({ role: 'main' });
    if (c.during) await c.during(shell);
    // The session ending: the shell ends as after Quit, its exit work done.
    process.kill(shell.pid, 'SIGTERM');
    await assertExits(shell, 0);
    return shell;
  }

  for (const c of cases) {
    test(`${c.name}, the shell ends with status 0 and says why on standard error`, { timeout: 60000 }, async () => {
      const shell = await runAndQuit(c);
      assert.equal(shell.stderr, `cannot save the window state to ${stateFile()}: ${c.reason}\n`);
      assert.deepEqual(contents(configDir()), c.left());
    });
  }

  test('a configuration folder deleted while the shell runs is made again for a whole new state file', { timeout: 60000 }, async () => {
    const shell = await runAndQuit({
      prepare: () => {
        fs.mkdirSync(configDir(), { recursive: true });
        fs.writeFileSync(stateFile(), JSON.stringify(saved));
      },
      during: async (shell) => {
        await shell.page('main').waitReady();
        fs.rmSync(session.homeEnv.XDG_CONFIG_HOME, { recursive: true });
      },
    });
    assert.equal(shell.stderr, '');
    assert.deepEqual(Object.keys(contents(configDir())), ['.window-state.json']);
    assert.deepEqual(JSON.parse(fs.readFileSync(stateFile(), 'utf8')).main, saved.main, 'the restored window, as it was');
  });
});

describe('a disk too full for what a page writes or downloads', () => {
  let notifications;
  const local = localShell({
    prepare: async (session) => {
      notifications = await NotificationService.start(session);
    },
  });
  let session;
  let shell;
  before(() => ({ session, shell } = local));
  const home = () => session.homeEnv.HOME;
  const downloads = () => path.join(home(), 'Downloads');

  // A page's download of `size` bytes made in the page (a blob), under `name`.
  const download = (name, size) =>
    inPage(shell, 'main', `
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([new Uint8Array(${size}).fill(7)]));
      a.download = ${JSON.stringify(name)};
      document.body.append(a);
      a.click();
      a.remove();
      return true;`);

  test('a file a page writes fails with the reason, leaving the old file as it was and no new one', { timeout: 60000 }, async () => {
    const dir = path.join(home(), 'laps');
    fs.mkdirSync(dir);
    fs.writeFileSync(path.join(dir, 'old.csv'), 'old');
    const write = (name) =>
      inPage(shell, 'main', `return await settle(window.__BRIDGE__.fs.writeTextFile(${JSON.stringify(path.join(dir, name))}, 'lap,time\\n1,92.4\\n'));`);
    limitFileSize(shell.pid, 8);
    try {
      for (const name of ['old.csv', 'new.csv'])
        assert.deepEqual(await write(name), { error: `failed to write bytes to file at path: ${path.join(dir, name)} with error: ${TOO_LARGE}` });
      assert.deepEqual(contents(dir), { 'old.csv': 'old' });
    } finally {
      limitFileSize(shell.pid, 'unlimited');
    }
    // The disk has room again: the same write goes through.
    assert.deepEqual(await write('old.csv'), { ok: null });
    assert.deepEqual(contents(dir), { 'old.csv': 'lap,time\n1,92.4\n' });
  });

  test('a download fails with a notification that says so and leaves nothing in Downloads', { timeout: 60000 }, async () => {
    const network = networkProcess(shell);
    assert.ok(network, 'the shell has a network process');
    limitFileSize(network, 4096);
    try {
      await download('full.bin', 65536);
      await notifications.waitFor('"Download failed" for full.bin, and why', (n) =>
        n.summary === 'Download failed' && n.body === `full.bin: the file could not be written in ${downloads()}`);
      assert.deepEqual(contents(downloads()) ?? {}, {});
    } finally {
      limitFileSize(network, 'unlimited');
    }
    // The network process lives on (a write past its limit did not kill it),
    // and with room again the same download completes.
    assert.equal(networkProcess(shell), network);
    await download('full.bin', 65536);
    await notifications.waitFor('"Download complete" for full.bin', (n) => n.summary === 'Download complete' && n.body === 'full.bin');
    assert.equal(fs.statSync(path.join(downloads(), 'full.bin')).size, 65536);
  });
});

describe('a page process killed in the middle of something', () => {
  let notifications;
  const local = localShell({
    prepare: async (session) => {
      notifications = await NotificationService.start(session);
      session.server.routeSlowDownload('/slow/laps.bin', 'laps.bin');  // long enough to kill the page process meanwhile
    },
  });
  let session;
  let shell;
  let main;
  before(() => ({ session, shell, main } = local));

  // Kills the page's web process and waits for the window to say so.
  async function killThePage() {
    const shown = shell.consoleMessages().length;
    const victims = webProcesses(shell.pid);
    assert.ok(victims.length > 0, 'the shell has a web process');
    for (const pid of victims) process.kill(pid, 'SIGKILL');
    await shell.waitFor('the window to say that its page stopped', () =>
      shell.consoleMessages().slice(shown).some((m) => /^The page stopped unexpectedly — /.test(m.message)));
    assert.ok(shell.running, 'the shell is still running');
  }

  // Try again (Enter on the window's page), and the page is back with a
  // working bridge.
  async function bringBack() {
    const crashed = session.server.agents.get('main').page;
    await main.key('Return');
    await shell.waitFor('the page to come back', () => session.server.agents.get('main')?.page !== crashed, { timeout: 30000 });
    await shell.page('main').waitReady();
    assert.deepEqual(await inPage(shell, 'main', `return await settle(invoke('plugin:test|echo', { back: 1 }));`), { ok: { back: 1 } });
  }

  test('a call it was waiting for is answered into nothing, and the page comes back with a working bridge', { timeout: 60000 }, async () => {
    await inPage(shell, 'main', `window.__late = settle(invoke('plugin:test|later', { ms: 1500, value: 'late' })); return true;`);
    await killThePage();
    await bringBack();
    // Started after the first and as long: once it is answered, so was the
    // first, to the document that is gone, and the new page got nothing of it.
    const fresh = `return await settle(invoke('plugin:test|later', { ms: 1500, value: 'fresh' }));`;
    assert.deepEqual(await inPage(shell, 'main', fresh), { ok: 'fresh' });
    assert.equal(await shell.page('main').eval('return window.__late === undefined'), true);
  });

  test('a dialog it opened still answers and goes, and the page comes back able to open dialogs', { timeout: 60000 }, async () => {
    await inPage(shell, 'main', `window.__asked = settle(window.__BRIDGE__.dialog.message('Keep the setup?', { title: 'E2E orphan' })); return true;`);
    const orphan = await shell.waitForWindow({ title: 'E2E orphan' });
    await killThePage();
    assert.deepEqual((await shell.windows()).map((w) => w.title).sort(), ['E2E orphan', 'Kavro — Kavrolytics']);
    // Modal for the window, so the user answers it before trying again.
    await orphan.key('Return');
    await shell.waitFor('the dialog to go', async () => !(await shell.windows()).some((w) => w.title === 'E2E orphan'));
    await bringBack();
    await inPage(shell, 'main', `window.__again = settle(window.__BRIDGE__.dialog.message('Keep it?', { title: 'E2E again' })); return true;`);
    await (await shell.waitForWindow({ title: 'E2E again' })).key('Return');
    assert.deepEqual(await shell.page('main').eval('return await window.__again'), { ok: 'Ok' });
  });

  test('a download it started goes on to its file', { timeout: 60000 }, async () => {
    const downloads = path.join(session.homeEnv.HOME, 'Downloads');
    await inPage(shell, 'main', `
      const a = document.createElement('a');
      a.href = 'http://127.0.0.1:${HTTP_PORT}/slow/laps.bin';
      document.body.append(a);
      a.click();
      return true;`);
    await shell.waitFor('the partial file', () => fs.existsSync(path.join(downloads, 'laps.bin.part')));
    await killThePage();
    await notifications.waitFor('"Download complete" for laps.bin', (n) => n.summary === 'Download complete' && n.body === 'laps.bin');
    assert.deepEqual(Object.keys(contents(downloads)), ['laps.bin']);
    assert.equal(fs.statSync(path.join(downloads, 'laps.bin')).size, 30 * 1024);
    await bringBack();
  });
});

// The pid of the process that owns `name` on the session bus, or null.
function ownerOf(session, name) {
  try {
    const reply = execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.GetConnectionUnixProcessID', `string:${name}`], { env: session.env, stdio: ['ignore', 'pipe', 'ignore'] });
    return Number(String(reply).match(/uint32 (\d+)/)[1]);
  } catch {
    return null;
  }
}

// A page of the web application saves `name` (a same-origin link with the
// `download` attribute).
const clickDownload = (shell, name) =>
  shell.page('main').eval(`
    const a = document.createElement('a');
    a.href = '/dl/${name}';
    a.download = '${name}';
    document.body.append(a);
    a.click();
    a.remove();
    return true;`);

describe('the session bus going away and coming back', () => {
  const session = Session.shared({ http: [HTTP_PORT] });

  test('the shell goes on without it, and its tray entries, its one-instance name and its notifications come back', { timeout: 90000 }, async () => {
    for (const name of ['away.csv', 'back.csv'])
      session.server.route(`/dl/${name}`, (req, res) => {
        res.writeHead(200, { 'Content-Type': 'text/csv' });
        res.end('lap,time\n1,92.4\n');
      });
    const downloads = path.join(session.homeEnv.HOME, 'Downloads');
    const shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    await shell.waitForWindow({ role: 'main' });
    await shell.page('main').waitReady();
    await shell.waitForTrayEntries(2);
    assert.equal(ownerOf(session, IDENTIFIER), shell.pid);

    await session.stopBus();
    // Nothing can be shown while the bus is away, and a download still lands.
    await clickDownload(shell, 'away.csv');
    await shell.waitFor('away.csv in Downloads', () => fs.existsSync(path.join(downloads, 'away.csv')));

    await session.restartBus();
    const notifications = await NotificationService.start(session);
    await shell.waitForTrayEntries(2);
    await shell.waitFor(`the shell to own ${IDENTIFIER} again`, () => ownerOf(session, IDENTIFIER) === shell.pid);
    // A later launch comes to this shell instead of running beside it.
    const again = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    await assertExits(again, 0);
    assert.deepEqual((await session.x11.windows()).map((w) => [w.pid, w.role]), [[shell.pid, 'main']]);
    await clickDownload(shell, 'back.csv');
    await notifications.waitFor('"Download complete" for back.csv', (n) => n.summary === 'Download complete' && n.body === 'back.csv');
    assert.deepEqual(contents(downloads), { 'away.csv': 'lap,time\n1,92.4\n', 'back.csv': 'lap,time\n1,92.4\n' });
  });
});

describe('the X server going away', () => {
  const session = Session.shared({ http: [HTTP_PORT] });

  test('the shell ends with status 1 and says so, its window\'s place and state saved in a whole new state file', { timeout: 60000 }, async () => {
    const shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    const main = await shell.waitForWindow({ role: 'main' });
    await shell.page('main').waitReady();
    const placeOf = async () => {
      const g = await main.geometry();
      const [width, height] = await shell.page('main').eval('return [innerWidth, innerHeight]');
      return { x: g.x - g.frame.left, y: g.y - g.frame.top, width, height };
    };
    await main.move(150, 100);
    let place;
    await shell.waitFor('the main window to move', async () => (place = await placeOf()).x === 150 && place.y === 100);
    // A state the shell hears of only as it happens, never asks again.
    await main.maximize();
    let now;
    await shell.waitFor('the main window to be maximized in the corner', async () =>
      (await main.isMaximized()) && (now = await placeOf()).x === 0 && now.y === 0);

    await session.stopX();
    await assertExits(shell, 1);
    assert.equal(shell.stderr, `lost the connection to the display ${session.env.DISPLAY}: ${PRODUCT} ends\n`);
    const configDir = path.join(session.homeEnv.XDG_CONFIG_HOME, IDENTIFIER);
    assert.deepEqual(Object.keys(contents(configDir)), ['.window-state.json']);
    const { main: saved } = JSON.parse(fs.readFileSync(path.join(configDir, '.window-state.json'), 'utf8'));
    assert.deepEqual(
      { maximized: saved.maximized, prev_x: saved.prev_x, prev_y: saved.prev_y, width: saved.width, height: saved.height },
      { maximized: true, prev_x: place.x, prev_y: place.y, width: place.width, height: place.height },
      'maximized, over the place and size from before',
    );
  });
});
