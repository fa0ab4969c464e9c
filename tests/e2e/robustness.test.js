// What a page cannot do to the shell or to another page: bodies nested too
// deeply, huge wrong keys, services that throw on a worker, other pages'
// parked channel data; and the page API's close-request helper, which must
// leave its window closable.
'use strict';
const assert = require('node:assert/strict');
const { before, describe, test } = require('node:test');
const { localShell } = require('./lib/local_shell');
const { inPage } = require('./lib/page_prelude');

const TOO_DEEP = 'JSON nested deeper than 256 levels is not accepted';

describe('a local page cannot harm the shell or another page', () => {
  const local = localShell();
  let shell;
  before(() => ({ shell } = local));

  const stillAnswers = async () => assert.deepEqual(await inPage(shell, 'main', `return invoke('plugin:test|echo', 'alive');`), 'alive');

  test('a body nested a million levels deep is refused on both transports, and the shell lives on', { timeout: 60000 }, async () => {
    const seen = await inPage(
      shell,
      'main',
      `const key = await launchKey();
       const deep = '['.repeat(1000000) + ']'.repeat(1000000);
       const justDeepEnough = '['.repeat(256) + ']'.repeat(256);
       return {
         scheme: await post('plugin:test|echo', { 'Bridge-Invoke-Key': key }, deep),
         schemeAtLimit: await post('plugin:test|echo', { 'Bridge-Invoke-Key': key }, justDeepEnough),
         posted: await postRaw((ok, error) =>
           '{"cmd":"plugin:test|echo","callback":' + ok + ',"error":' + error + ',"payload":' + deep + ',"__BRIDGE_INVOKE_KEY__":"' + key + '"}'),
       };`,
    );
    assert.deepEqual(seen.scheme, { status: 500, response: null, text: TOO_DEEP });
    assert.equal(seen.schemeAtLimit.status, 200, '256 levels are still accepted');
    assert.deepEqual(seen.posted, { error: TOO_DEEP });
    await stillAnswers();
    assert.equal(shell.running, true);
  });

  test('a megabyte of wrong key gives one short line on stderr', { timeout: 30000 }, async () => {
    const before = shell.stderr.length;
    const settled = await inPage(
      shell,
      'main',
      `const wrong = 'K'.repeat(1 << 20);
       let settled = false;
       post('plugin:test|echo', { 'Bridge-Invoke-Key': wrong }, '{}').then(() => (settled = true));
       await sleep(500);
       return settled;`,
    );
    assert.equal(settled, false, 'a wrong key is never answered');
    const line = await shell.waitFor('the mismatch line on stderr', () => shell.stderr.slice(before).split('\n').find((l) => l.includes('invoke key mismatch')));
    assert.equal(line, `bridge: call refused, invoke key mismatch; received key "${'K'.repeat(64)}" (first 64 of 1048576 bytes)`);
    assert.ok(shell.stderr.length - before < 1000, `stderr grew by ${shell.stderr.length - before} bytes`);
  });

  test('a command that throws on a worker thread answers its text, and the shell lives on', { timeout: 30000 }, async () => {
    const seen = await inPage(shell, 'main', `return settle(invoke('plugin:test|throw', { text: 'the lap file is locked' }));`);
    assert.deepEqual(seen, { error: 'the lap file is locked' });
    await stillAnswers();
  });

  test("a page cannot take another page's parked channel data; its owner still gets it", { timeout: 60000 }, async () => {
    await shell.openLocalWindow('charts_rb');
    // main streams one message above the inline limit and holds back its own
    // fetch, so the data stays parked under an id main learns.
    const id = await inPage(
      shell,
      'main',
      `window.__spy.holdChannelData = true;
       window.__got = [];
       const channel = new window.__BRIDGE__.core.Channel((m) => window.__got.push(m.length));
       await invoke('plugin:test|stream', { onMessage: channel, count: 1, size: 9000 });
       while (!window.__spy.heldIds.length) await sleep(20);
       window.__spy.holdChannelData = false;
       return window.__spy.heldIds[0];`,
    );
    assert.match(id, /^\d+$/);
    const fetchData = (dataId) => `settle(invoke('plugin:__BRIDGE_CHANNEL__|fetch', null, { headers: { 'Bridge-Channel-Id': '${dataId}' } }))`;
    // Another window that has the id (ids are random, so it would have to
    // be told) still finds nothing under it.
    assert.deepEqual(await inPage(shell, 'charts_rb', `return ${fetchData(id)};`), { error: 'data not found' });
    assert.deepEqual(await inPage(shell, 'main', `return ${fetchData(id)};`), { ok: '0:' + 'x'.repeat(8996) }, 'the owner gets its message');
  });

  test('the close-request helper closes its window unless the handler prevents it', { timeout: 60000 }, async () => {
    for (const [label, prevent] of [['laps_rb', true], ['map_rb', false]]) {
      const win = await shell.openLocalWindow(label);
      await inPage(
        shell,
        label,
        `window.__closeRequests = 0;
         await window.__BRIDGE__.window.getCurrentWindow().onCloseRequested((event) => {
           window.__closeRequests++;
           if (${prevent}) event.preventDefault();
         });`,
      );
      await win.close();
      if (prevent) {
        await shell.waitFor(`the handler of ${label} to run`, () => inPage(shell, label, 'return window.__closeRequests === 1;'));
        assert.ok((await shell.windows()).some((w) => w.role === label), `${label} stays open`);
      } else {
        await shell.waitFor(`${label} to close`, async () => !(await shell.windows()).some((w) => w.role === label));
      }
    }
  });
});
