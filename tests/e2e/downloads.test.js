// Downloads and notifications as a user meets them: links, attachments and
// blobs clicked in the real web view land in the Downloads folder under
// names that never replace a file, a broken transfer leaves nothing, and a
// stand-in notification service on the session bus hears of each download
// and of the web application's own notifications, and clicks them.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { NotificationService } = require('./lib/notifications');
const { clickOn: clickControl } = require('./lib/pointer');
const { installRecorders, recordedStarts } = require('./lib/recorder');
const { Session } = require('./lib/session');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);
const FILE_SAVER = path.join(__dirname, 'node_modules', 'file-saver', 'dist', 'FileSaver.min.js');

describe('downloads and notifications', () => {
  let session;
  let shell;
  let main;
  let notifications;
  let downloads;
  let record;
  let served = 0;
  before(async () => {
    session = await Session.start({ http: [HTTP_PORT] });
    // Same-origin responses, so that the `download` attribute counts.
    session.server.route('/dl/report.csv', (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/csv' });
      res.end(`lap,time\n${++served},92.4\n`);
    });
    session.server.route('/dl/attachment', (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Disposition': 'attachment; filename="../../.laps.csv"' });
      res.end('attached\n');
    });
    // Promises a megabyte, sends half of it, then drops the connection.
    session.server.route('/dl/broken.bin', (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Disposition': 'attachment; filename="broken.bin"', 'Content-Length': String(1 << 20) });
      res.write(Buffer.alloc(1 << 19, 7), () => setTimeout(() => res.destroy(), 300));
    });
    session.server.routeSlowDownload('/dl/slow.bin', 'slow.bin');  // long enough to show its progress
    notifications = await NotificationService.start(session);
    const bin = path.join(session.scratch, 'bin');
    record = path.join(session.scratch, 'opened.jsonl');
    fs.mkdirSync(bin);
    installRecorders(bin, ['xdg-open'], record);
    // The Downloads folder named as desktops name it, so that the engine's
    // own default (which reads the same file) would pick it too.
    downloads = path.join(session.env.HOME, 'Downloads');
    fs.writeFileSync(path.join(session.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    fs.mkdirSync(downloads);
    shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE, { env: { PATH: `${bin}:${env.PATH}` } });
    main = await shell.waitForWindow({ role: 'main' });
    await shell.page('main').waitReady({ timeout: 30000 });
  });
  after(() => session?.stop());

  const page = (body) => shell.page('main').eval(body);
  const files = () => (fs.existsSync(downloads) ? fs.readdirSync(downloads).sort() : []);
  const read = (name) => fs.readFileSync(path.join(downloads, name), 'utf8');
  const saved = (name) => shell.waitFor(`${name} in Downloads`, () => files().includes(name), { timeout: 30000, describe: () => JSON.stringify(files()) });
  const completed = (name) => notifications.waitFor(`"Download complete" for ${name}`, (n) => n.summary === 'Download complete' && n.body === name);

  // Clicks a control put on the page (lib/pointer.js), then takes it away.
  async function clickOn(make) {
    await clickControl(shell, 'main', main, make);
    await page('document.body.lastElementChild.remove()');
  }
  const link = (href, download) => `
    const a = document.createElement('a');
    a.href = ${JSON.stringify(href)};
    ${download === undefined ? '' : `a.download = ${JSON.stringify(download)};`}
    a.textContent = 'download';
    return a;`;

  test('a download link clicked twice keeps both files, and each is announced with Open and Show in Folder', { timeout: 60000 }, async () => {
    await clickOn(link('/dl/report.csv', 'report.csv'));
    await saved('report.csv');
    await clickOn(link('/dl/report.csv', 'report.csv'));
    await saved('report (1).csv');
    assert.deepEqual(files(), ['report (1).csv', 'report.csv']);
    assert.equal(read('report.csv'), 'lap,time\n1,92.4\n');
    assert.equal(read('report (1).csv'), 'lap,time\n2,92.4\n');
    const first = await completed('report.csv');
    await completed('report (1).csv');
    assert.deepEqual(first.actions, ['open', 'Open', 'show-in-folder', 'Show in Folder']);
    assert.equal(first.app, 'Kavro Racing Analytics');
  });

  test('"Open" opens the file with the desktop handler, "Show in Folder" its folder when no file manager answers', { timeout: 30000 }, async () => {
    const opened = () => recordedStarts(record);
    await notifications.invoke((await completed('report.csv')).id, 'open');
    await shell.waitFor('the stand-in xdg-open to record a start', () => opened().length >= 1);
    await notifications.invoke((await completed('report (1).csv')).id, 'show-in-folder');
    await shell.waitFor('the stand-in xdg-open to record a second start', () => opened().length >= 2, { describe: () => JSON.stringify(opened()) });
    assert.deepEqual(opened(), [
      { program: 'xdg-open', args: [path.join(downloads, 'report.csv')] },
      { program: 'xdg-open', args: [downloads] },
    ]);
  });

  test('an attachment response is saved under its suggested name made plain and visible', { timeout: 30000 }, async () => {
    await clickOn(link('/dl/attachment'));
    await completed('laps.csv');
    assert.equal(read('laps.csv'), 'attached\n');
  });

  test('a blob saved by a file-saving library lands in Downloads beside an existing file of its name', { timeout: 30000 }, async () => {
    fs.writeFileSync(path.join(downloads, 'export.csv'), 'mine\n');
    await page(`(0, eval)(${JSON.stringify(fs.readFileSync(FILE_SAVER, 'utf8'))}); return typeof saveAs;`);
    await clickOn(`
      const button = document.createElement('button');
      button.textContent = 'export';
      button.onclick = () => saveAs(new Blob(['from,blob\\n'], { type: 'text/csv' }), 'export.csv');
      return button;`);
    await completed('export (1).csv');
    assert.equal(read('export.csv'), 'mine\n');
    assert.equal(read('export (1).csv'), 'from,blob\n');
  });

  test('a download cut off halfway by the server leaves nothing behind', { timeout: 30000 }, async () => {
    const before = files();
    await clickOn(link('/dl/broken.bin'));
    const failed = await notifications.waitFor('"Download failed" for broken.bin', (n) => n.summary === 'Download failed' && n.body.startsWith('broken.bin'));
    assert.deepEqual(failed.actions, []);
    assert.deepEqual(files(), before);
  });

  test('a download that takes seconds shows its progress, then completes in the same notification', { timeout: 30000 }, async () => {
    await clickOn(link('/dl/slow.bin'));
    const progress = await notifications.waitFor('progress of slow.bin', (n) => n.summary === 'Downloading slow.bin');
    const done = await completed('slow.bin');
    assert.equal(done.id, progress.id);
    assert.equal(done.replaces, progress.id);
    assert.equal(fs.statSync(path.join(downloads, 'slow.bin')).size, 30 * 1024);
    assert.deepEqual(files().filter((f) => f.endsWith('.part')), []);
  });

  test('the web application shows notifications without asking, with its name and icon, and a click brings its window forward', { timeout: 60000 }, async () => {
    assert.equal(await page('return Notification.permission'), 'granted');
    await page(`
      window.__notificationClicked = false;
      const n = new Notification('Lap record', { body: '1:32.4 at Spa' });
      n.onclick = () => { window.__notificationClicked = true; };
      window.__notification = n;`);
    const shown = await notifications.waitFor('"Lap record"', (n) => n.summary === 'Lap record');
    assert.equal(shown.body, '1:32.4 at Spa');
    assert.equal(shown.app, 'Kavro Racing Analytics');
    assert.ok(shown.hints['image-data'].width > 0, JSON.stringify(shown.hints));
    await main.minimize();
    await shell.waitFor('the main window to be minimized', () => main.isMinimized());
    await notifications.invoke(shown.id, 'default');
    await shell.waitFor('the main window in front', async () => !(await main.isMinimized()) && (await main.isActive()));
    await shell.waitFor('the page to hear the click', () => page('return window.__notificationClicked'));
  });

  test('other permissions are refused at once, each with a log line naming the permission and the origin', { timeout: 30000 }, async () => {
    const outcome = await page(`return await new Promise((resolve) =>
      navigator.geolocation.getCurrentPosition(() => resolve('granted'), (e) => resolve(e.code === e.PERMISSION_DENIED ? 'denied' : e.message)))`);
    assert.equal(outcome, 'denied');
    await shell.waitFor('the refusal in the log', () => shell.stderr.includes(`permission refused: geolocation for http://127.0.0.1:${HTTP_PORT}`), {
      describe: () => shell.stderr.slice(-2000),
    });
  });

  test('another origin is refused notifications', { timeout: 60000 }, async () => {
    const other = `http://localhost:${HTTP_PORT}/app`;
    await page(`setTimeout(() => { location.href = ${JSON.stringify(other)}; }, 0);`);
    await shell.page('main').waitReady({ href: /^http:\/\/localhost:/, timeout: 30000 });
    const before = notifications.shown().length;
    assert.equal(await page('return Notification.requestPermission()'), 'denied');
    await page(`new Notification('from elsewhere'); await new Promise((r) => setTimeout(r, 1000));`);
    assert.equal(notifications.shown().length, before);
  });
});
