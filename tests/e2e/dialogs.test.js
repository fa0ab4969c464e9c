// Native dialogs and links opened with the system's handler, from the
// shell's own page: real message boxes and file pickers answered with the
// keyboard as a user answers them, and a stand-in `xdg-open` first on the
// search path that records how it was started.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { before, describe, test } = require('node:test');
const { localShell } = require('./lib/local_shell');
const { inPage } = require('./lib/page_prelude');
const { installRecorders, recordedStarts } = require('./lib/recorder');

const env = process.env;
const TOO_MANY_DIALOGS = 'too many dialogs open: a page may have at most 8 open at once';
const OPEN_REFUSAL =
  'Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+';

describe('dialogs and opening links', () => {
  let record;
  const local = localShell({
    prepare: (session) => {
      const bin = path.join(session.scratch, 'bin');
      record = path.join(session.scratch, 'opened.jsonl');
      fs.mkdirSync(bin);
      installRecorders(bin, ['xdg-open', 'firefox'], record);
      return { PATH: `${bin}:${env.PATH}` };
    },
  });
  let session;
  let shell;
  let main;
  before(() => ({ session, shell, main } = local));

  // Starts a call in a page without waiting for it; `settled(name)` waits for
  // its outcome, { ok } or { error }; `outcome(name)` is that outcome or null
  // while the call is pending.
  const start = (label, name, expression) =>
    inPage(shell, label, `
      window.__calls = window.__calls || {};
      window.__outcomes = window.__outcomes || {};
      window.__calls[${JSON.stringify(name)}] = settle(Promise.resolve().then(() => ${expression}))
        .then((outcome) => (window.__outcomes[${JSON.stringify(name)}] = outcome));
      return true;`);
  const settled = (label, name) => shell.page(label).eval(`return await window.__calls[${JSON.stringify(name)}];`);
  const outcome = (label, name) => shell.page(label).eval(`return window.__outcomes[${JSON.stringify(name)}] ?? null;`);
  const call = (label, expression) => inPage(shell, label, `return await settle(Promise.resolve().then(() => ${expression}));`);

  // Shows a dialog from the main page, presses keys in it, and answers what
  // the call answered; checks that the dialog belongs to the calling window.
  async function answerWith(title, expression, ...keys) {
    await start('main', title, expression);
    const dialog = await shell.waitForWindow({ title });
    assert.equal(await dialog.transientFor(), main.id, `"${title}" is a dialog of the main window`);
    await dialog.key(...keys);
    return settled('main', title);
  }

  test('message, ask and confirm answer the button the user pressed', { timeout: 60000 }, async () => {
    const api = 'window.__BRIDGE__.dialog';
    assert.deepEqual(await answerWith('E2E confirm', `${api}.confirm('Delete lap 3?', 'E2E confirm')`, 'Return'), { ok: true });
    assert.deepEqual(await answerWith('E2E confirm no', `${api}.confirm('Delete lap 3?', 'E2E confirm no')`, 'Escape'), { ok: false });
    assert.deepEqual(
      await answerWith('E2E ask', `${api}.ask('Send the lap?', { title: 'E2E ask', okLabel: 'Send it' })`, 'Return'),
      { ok: true },
    );
    assert.deepEqual(await answerWith('E2E ask no', `${api}.ask('Send the lap?', 'E2E ask no')`, 'alt+n'), { ok: false });
    const three = (title) => `${api}.message('Keep the setup?', { title: '${title}', kind: 'WARNING', buttons: 'YesNoCancel' })`;
    assert.deepEqual(await answerWith('E2E message no', three('E2E message no'), 'alt+n'), { ok: 'No' });
    assert.deepEqual(await answerWith('E2E message cancel', three('E2E message cancel'), 'Escape'), { ok: 'Cancel' });
    assert.deepEqual(
      await answerWith('E2E custom', `${api}.message('Saved', { title: 'E2E custom', buttons: { ok: 'Keep_it', cancel: 'Drop' } })`, 'Tab', 'Return'),
      { ok: 'Drop' },
    );
  });

  test("the page's alert returns at once and its confirm returns a promise of the answer", { timeout: 30000 }, async () => {
    const alerted = await call('main', `(() => { const r = window.alert('Lap saved'); return r === undefined ? 'returned' : 'other'; })()`);
    assert.deepEqual(alerted, { ok: 'returned' });
    const box = await shell.waitForWindow({ title: 'Kavro Racing Analytics' });
    await box.key('Return');
    await shell.waitFor('the alert to go away', async () => !(await shell.windows()).some((w) => w.id === box.id));

    await start('main', 'page confirm', `(() => { const p = window.confirm('Really?'); return p instanceof Promise ? p : 'not a promise'; })()`);
    const question = await shell.waitForWindow({ title: 'Kavro Racing Analytics' });
    await question.key('Return');
    assert.deepEqual(await settled('main', 'page confirm'), { ok: true });
  });

  test('a megabyte of text comes up at once, cut, and a page keeps at most 8 dialogs open', { timeout: 90000 }, async () => {
    const gone = (win) => shell.waitFor(`"${win.title}" to go away`, async () => !(await shell.windows()).some((w) => w.id === win.id));
    assert.deepEqual(await call('main', `(() => { window.alert('x'.repeat(3 << 20)); return 'sent'; })()`), { ok: 'sent' });
    const box = await shell.waitForWindow({ title: 'Kavro Racing Analytics' });
    assert.equal((await call('main', `window.__BRIDGE_INTERNALS__.invoke('get_platform_info')`)).ok.os, 'linux');
    await box.key('Return');
    await gone(box);

    await start('main', 'long title', `window.__BRIDGE__.dialog.message('Lap 3', 'E2E long ' + 'y'.repeat(1 << 20))`);
    const long = await shell.waitForWindow({ title: /^E2E long y+…$/ });
    assert.equal([...long.title].length, 200, 'the title is cut to 200 characters');
    await long.key('Return');
    assert.deepEqual(await settled('main', 'long title'), { ok: 'Ok' });

    const many = [];
    for (let i = 1; i <= 8; i++) await start('main', `many ${i}`, `window.__BRIDGE__.dialog.message('m', 'E2E many ${i}')`);
    for (let i = 1; i <= 8; i++) many.push(await shell.waitForWindow({ title: `E2E many ${i}` }));
    await start('main', 'ninth', `window.__BRIDGE__.dialog.confirm('Ninth?', 'E2E ninth')`);
    assert.deepEqual(await shell.waitFor('the ninth dialog call to be answered', () => outcome('main', 'ninth')), { error: TOO_MANY_DIALOGS });

    // Keys go to the newest of a window's modal dialogs.
    await many.pop().key('Escape');
    assert.deepEqual(await settled('main', 'many 8'), { ok: 'Ok' });
    await start('main', 'ninth again', `window.__BRIDGE__.dialog.confirm('Ninth?', 'E2E ninth')`);
    many.push(await shell.waitForWindow({ title: 'E2E ninth' }));
    for (const win of many.reverse()) {
      await win.key('Escape');
      await gone(win);
    }
    assert.deepEqual(await settled('main', 'ninth again'), { ok: false });
  });

  test('two dialogs wait at once while other calls still answer', { timeout: 60000 }, async () => {
    await shell.openLocalWindow('charts_dlg');
    await start('main', 'first', `window.__BRIDGE__.dialog.confirm('First?', 'E2E first')`);
    await start('charts_dlg', 'second', `window.__BRIDGE__.dialog.ask('Second?', 'E2E second')`);
    const first = await shell.waitForWindow({ title: 'E2E first' });
    const second = await shell.waitForWindow({ title: 'E2E second' });
    const charts = await shell.waitForWindow({ role: 'charts_dlg' });
    assert.equal(await second.transientFor(), charts.id);

    const info = await call('main', `window.__BRIDGE_INTERNALS__.invoke('get_platform_info')`);
    assert.equal(info.ok.os, 'linux');
    assert.deepEqual(await call('charts_dlg', `window.__BRIDGE__.shell.open('ftp://x.example')`), { error: OPEN_REFUSAL });

    await second.key('alt+y');
    assert.deepEqual(await settled('charts_dlg', 'second'), { ok: true });
    await first.key('Escape');
    assert.deepEqual(await settled('main', 'first'), { ok: false });
    await charts.close();
    await shell.waitFor('the charts window to close', async () => !(await shell.windows()).some((w) => w.role === 'charts_dlg'));
  });

  test('a cancelled save answers null', { timeout: 30000 }, async () => {
    const answer = await answerWith(
      'E2E save',
      `window.__BRIDGE__.dialog.save({ title: 'E2E save', defaultPath: ${JSON.stringify(path.join(session.scratch, 'laps.csv'))} })`,
      'Escape',
    );
    assert.deepEqual(answer, { ok: null });
  });

  test('a file picked in the open picker becomes readable through the file-system service, and only that file', { timeout: 30000 }, async () => {
    // Outside HOME, so that only the pick can make it readable.
    const folder = path.join(session.scratch, 'picked');
    fs.mkdirSync(folder, { recursive: true });
    const file = path.join(folder, 'report[1].csv');
    const sibling = path.join(folder, 'report1.csv');
    fs.writeFileSync(file, 'lap,time\n1,92.4\n');
    fs.writeFileSync(sibling, 'never picked\n');
    const read = (p) => call('main', `window.__BRIDGE__.fs.readTextFile(${JSON.stringify(p)})`);
    assert.deepEqual(await read(file), { error: `forbidden path: ${file}` });

    const options = { title: 'E2E open', defaultPath: file, filters: [{ name: 'Laps', extensions: ['csv'] }] };
    await start('main', 'E2E open', `window.__BRIDGE__.dialog.open(${JSON.stringify(options)})`);
    const picker = await shell.waitForWindow({ title: 'E2E open' });
    // The picker starts in the folder with the proposed file selected; the
    // user confirms with Open (Alt+O), pressed again until the folder has
    // loaded and the selection is there.
    await shell.waitFor('the picker to take the proposed file', async () => {
      if (!(await shell.windows()).some((w) => w.id === picker.id)) return true;
      await picker.key('alt+o').catch(() => {}); // the picker may close meanwhile
      return false;
    }, { interval: 300 });
    assert.deepEqual(await settled('main', 'E2E open'), { ok: file });
    assert.deepEqual(await read(file), { ok: 'lap,time\n1,92.4\n' });
    assert.deepEqual(await read(sibling), { error: `forbidden path: ${sibling}` });
  });

  // Lines the stand-in programs recorded so far.
  const opened = () => recordedStarts(record);
  const waitOpened = (count) =>
    shell.waitFor(`${count} recorded starts of the stand-in handler`, () => opened().length >= count && opened(), { describe: () => JSON.stringify(opened()) });

  test('open starts xdg-open with the text as its one argument, never read by a shell', { timeout: 30000 }, async () => {
    const texts = ['https://kavro.example/laps?a=1&b=2', 'https://x$(touch /tmp/kavro-owned)', 'https://x`id`', 'https://xy\n--help', 'mailto:driver@kavro.example'];
    for (const text of texts) assert.deepEqual(await call('main', `window.__BRIDGE__.shell.open(${JSON.stringify(text)})`), { ok: null });
    assert.deepEqual(await call('main', `window.__BRIDGE__.shell.open('https://kavro.example', 'FireFox')`), { ok: null });
    const starts = await waitOpened(texts.length + 1);
    const sorted = (list) => [...list].sort((a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b)));
    assert.deepEqual(sorted(starts), sorted([...texts.map((t) => ({ program: 'xdg-open', args: [t] })), { program: 'firefox', args: ['https://kavro.example'] }]));
    assert.equal(fs.existsSync('/tmp/kavro-owned'), false);
  });

  test('open refuses texts outside the rule, and unknown programs', { timeout: 30000 }, async () => {
    const before = opened().length;
    for (const text of ['mailto:', 'ftp://files.example/x', 'https://-x', 'file:///etc/passwd', '--help'])
      assert.deepEqual(await call('main', `window.__BRIDGE__.shell.open(${JSON.stringify(text)})`), { error: OPEN_REFUSAL }, text);
    assert.deepEqual(await call('main', `window.__BRIDGE__.shell.open('https://kavro.example', 'netscape')`), {
      error: 'invalid args `with` for command `open`: unknown program netscape',
    });
    assert.deepEqual(await call('main', `window.__BRIDGE__.shell.open('https://kavro.example', 'safari')`), { error: 'No such file or directory' });
    assert.equal(opened().length, before);
  });

  test('a click on a _blank web link opens it with the handler and the page stays', { timeout: 30000 }, async () => {
    const before = opened().length;
    const spot = await call('main', `(() => {
      const a = document.createElement('a');
      a.href = 'https://kavro.example/blank-target';
      a.target = '_blank';
      a.textContent = 'external link';
      a.style.cssText = 'position:fixed;left:40px;top:40px;width:200px;height:40px;display:block;font-size:24px';
      document.body.appendChild(a);
      const r = a.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, inner: window.innerHeight, url: location.href };
    })()`);
    const geometry = await main.geometry();
    const top = geometry.y + (geometry.height - spot.ok.inner); // the menu bar sits above the page
    await session.x11.click(geometry.x + spot.ok.x, top + spot.ok.y);
    const starts = await waitOpened(before + 1);
    assert.deepEqual(starts[before], { program: 'xdg-open', args: ['https://kavro.example/blank-target'] });
    assert.deepEqual(await call('main', 'location.href'), { ok: spot.ok.url });
  });
});
