// Files dragged from another program onto a shell window: the page hears the
// drag as bridge://drag-enter, bridge://drag-over and bridge://drag-drop with
// the files' paths and the pointer's place in the window, and stays where it
// is after the drop.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { before, describe, test } = require('node:test');
const { localShell } = require('./lib/local_shell');

const env = process.env;
const DRAG_EVENTS = ['bridge://drag-enter', 'bridge://drag-over', 'bridge://drag-drop', 'bridge://drag-leave'];

describe('dropping files onto a window', () => {
  const local = localShell();
  let session;
  let shell;
  before(() => ({ session, shell } = local));

  const page = (body) => shell.page('main').eval(body);
  const seen = () => page('return window.__drops;');
  const xdotool = (...args) => session.x11.run('xdotool', args.map(String));

  test('the page gets enter, over and drop with the paths and window positions, and is not replaced by a file', { timeout: 60000 }, async () => {
    // Names a file URI has to escape.
    const dir = path.join(session.scratch, 'dropped files');
    fs.mkdirSync(dir);
    const files = ['notes 1.txt', 'grüße#2.csv'].map((name) => path.join(dir, name));
    for (const file of files) fs.writeFileSync(file, 'x');

    await page(`
      const api = window.__BRIDGE__;
      window.__drops = [];
      window.__document = Math.random();
      for (const name of ${JSON.stringify(DRAG_EVENTS)})
        await api.event.listen(name, (e) => window.__drops.push({ event: e.event, payload: e.payload }), { target: { kind: 'AnyLabel', label: 'main' } });
      await api.window.getCurrentWindow().onDragDropEvent((e) => window.__drops.push({ helper: e.payload.type, paths: e.payload.paths }));
      window.__before = { href: location.href, document: window.__document };`);
    const before = await page('return window.__before;');

    // The shell's window on the right, the source on the left, apart.
    const main = await shell.waitForWindow({ role: 'main' });
    const source = session.launch(env.KAVRO_E2E_DRAG_SOURCE, { args: files });
    const sourceWindow = await source.waitForWindow({ title: 'drag source' });
    await session.x11.move(sourceWindow.id, 20, 40);
    await session.x11.move(main.id, 600, 100);
    const placed = (want) => async (g) => Math.abs(g.x - want.x) < 60 && Math.abs(g.y - want.y) < 60 && g;
    const from = await source.waitFor('the drag source at the left', async () => placed({ x: 20, y: 40 })(await sourceWindow.geometry()));
    const to = await shell.waitFor('the shell window at the right', async () => placed({ x: 600, y: 100 })(await main.geometry()));

    // Window positions are relative to the window's inner area (scale 1 here).
    const inWindow = ([x, y]) => ({ x: x - to.x, y: y - to.y });
    let step = 0;
    const visited = [];
    const moveTo = async (x, y) => {
      visited.push(inWindow([x, y]));
      await xdotool('mousemove', x, y);
    };
    const events = (name) => (records) => records.filter((r) => r.event === name);
    // Keeps the pointer moving inside the window until the page has seen `what`.
    const moveUntil = (what, check) =>
      shell.waitFor(what, async () => {
        const records = await seen();
        if (check(records)) return records;
        step += 1;
        await moveTo(to.x + 100 + step * 3, to.y + 80 + step * 2);
        return undefined;
      }, { timeout: 20000, interval: 150, describe: () => JSON.stringify(visited.slice(-3)) });

    await xdotool('mousemove', from.x + 80, from.y + 80);
    await xdotool('mousedown', 1);
    for (const dx of [10, 20, 40, 80]) await xdotool('mousemove', from.x + 80 + dx, from.y + 80);
    await moveUntil('bridge://drag-enter', (r) => events('bridge://drag-enter')(r).length > 0);
    await moveUntil('bridge://drag-over after the enter', (r) => events('bridge://drag-over')(r).length > 0);
    await xdotool('mouseup', 1);

    await shell.waitFor('bridge://drag-drop', async () => events('bridge://drag-drop')(await seen()).length > 0, { timeout: 20000 });
    // A leave would come after the drop; a round trip through the shell
    // after it shows there is none.
    await page(`await window.__BRIDGE__.event.emit('e2e-after-drop');`);
    const all = await seen();

    const [enter] = events('bridge://drag-enter')(all);
    assert.deepEqual(enter.payload.paths, files);
    assert.ok(visited.some((p) => p.x === enter.payload.position.x && p.y === enter.payload.position.y), `enter at ${JSON.stringify(enter.payload.position)}`);
    for (const over of events('bridge://drag-over')(all)) {
      assert.deepEqual(Object.keys(over.payload), ['position']);
      assert.ok(visited.some((p) => p.x === over.payload.position.x && p.y === over.payload.position.y), `over at ${JSON.stringify(over.payload.position)}`);
    }
    // The drop lands at the last position the window was told of.
    const drag = all.filter((r) => r.event);
    const dropAt = drag.findIndex((r) => r.event === 'bridge://drag-drop');
    const lastOver = drag.slice(0, dropAt).filter((r) => r.event === 'bridge://drag-over').pop();
    assert.deepEqual(events('bridge://drag-drop')(all).map((r) => r.payload), [{ paths: files, position: lastOver.payload.position }]);
    assert.deepEqual(events('bridge://drag-leave')(all), []);
    // The window-level helper saw the same drag.
    const helper = all.filter((r) => r.helper && r.helper !== 'over');
    assert.deepEqual(helper, [{ helper: 'enter', paths: files }, { helper: 'drop', paths: files }]);
    assert.ok(all.some((r) => r.helper === 'over'));

    assert.deepEqual(await page('return { href: location.href, document: window.__document };'), before);
    await source.kill();
  });
});
