// Events between the shell's own pages in several windows, and the shell's
// window events (close requests, resize, move, focus, window creation), seen
// by the pages' handlers.
'use strict';
const assert = require('node:assert/strict');
const { before, describe, test } = require('node:test');
const { localShell } = require('./lib/local_shell');
const { sleep } = require('./lib/session');

const NAME_RULE = 'Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.';

// Page code: every handler made by record(tag) appends what it is handed to
// window.__seen, tagged.
const RECORDER = `
  const api = window.__BRIDGE__;
  window.__seen = window.__seen || [];
  window.__unlisten = window.__unlisten || {};
  const record = (tag) => (e) => { window.__seen.push({ tag, event: e.event, payload: e.payload, id: e.id }); };
  const failure = (e) => (typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e));
`;

// Runs page code with the recorder in scope.
const run = (shell, label, body) => shell.page(label).eval(RECORDER + body);

// Subscribes in a page: `subs` maps tags to [event name, listen options].
const listenAll = (shell, label, subs) =>
  run(shell, label, `
    for (const [tag, [name, options]] of Object.entries(${JSON.stringify(subs)}))
      window.__unlisten[tag] = await api.event.listen(name, record(tag), options);
  `);

// What a page's handlers recorded so far.
const seen = (shell, label) => run(shell, label, 'return window.__seen;');

// Waits until a page's records satisfy `check` (given the records) and
// returns them.
function waitSeen(shell, label, what, check, { timeout = 10000 } = {}) {
  let last = [];
  return shell.waitFor(`${what} in the page of "${label}"`, async () => ((last = await seen(shell, label)), check(last) ? last : undefined), {
    timeout,
    describe: () => JSON.stringify(last),
  });
}

describe('events between local pages', () => {
  const local = localShell({ windows: ['charts_ev'] });
  let shell;
  before(() => ({ shell } = local));

  test('a handler in one window receives what another window emits, as {event, payload, id}', { timeout: 30000 }, async () => {
    await listenAll(shell, 'main', { ping: ['e2e-ping'] });
    const [id] = await run(shell, 'main', `return Object.keys(window.__internal_unstable_listeners_object_id__['e2e-ping']).map(Number);`);
    await run(shell, 'charts_ev', `await api.event.emit('e2e-ping', { n: 1, text: 'grüße', list: [1, null] });`);
    const records = await waitSeen(shell, 'main', 'the ping', (r) => r.some((s) => s.tag === 'ping'));
    assert.deepEqual(records.filter((s) => s.tag === 'ping'), [
      { tag: 'ping', event: 'e2e-ping', payload: { n: 1, text: 'grüße', list: [1, null] }, id },
    ]);
  });

  test('once hands over one emission and unsubscribes, while a listener beside it gets every one', { timeout: 30000 }, async () => {
    await run(shell, 'main', `await api.event.once('e2e-once', record('once'));`);
    await listenAll(shell, 'main', { fence: ['e2e-once'] });
    for (const n of [1, 2]) await run(shell, 'charts_ev', `await api.event.emit('e2e-once', ${n});`);
    const records = await waitSeen(shell, 'main', 'both emissions at the fence', (r) => r.filter((s) => s.tag === 'fence').length === 2);
    assert.deepEqual(records.filter((s) => s.tag === 'once').map((s) => s.payload), [1]);
  });

  test('emitTo reaches exactly the subscriptions its target selects, in every window', { timeout: 60000 }, async () => {
    const inMain = {
      any: ['e2e-sel'],
      anyLabel: ['e2e-sel', { target: 'main' }],
      window: ['e2e-sel', { target: { kind: 'Window', label: 'main' } }],
      webview: ['e2e-sel', { target: { kind: 'Webview', label: 'main' } }],
      webviewWindow: ['e2e-sel', { target: { kind: 'WebviewWindow', label: 'main' } }],
      app: ['e2e-sel', { target: { kind: 'App' } }],
      otherWindow: ['e2e-sel', { target: { kind: 'Window', label: 'charts_ev' } }],
    };
    await listenAll(shell, 'main', inMain);
    await listenAll(shell, 'charts_ev', { 'b-any': ['e2e-sel'], 'b-anyLabel': ['e2e-sel', { target: 'charts_ev' }] });

    // Emission target (null: emit to all) -> tags reached in main and in charts_ev.
    const cases = [
      [{ kind: 'AnyLabel', label: 'main' }, ['any', 'anyLabel', 'window', 'webview', 'webviewWindow'], ['b-any']],
      [{ kind: 'Window', label: 'main' }, ['any', 'anyLabel', 'window'], ['b-any']],
      [{ kind: 'Webview', label: 'main' }, ['any', 'anyLabel', 'webview'], ['b-any']],
      [{ kind: 'WebviewWindow', label: 'main' }, ['any', 'anyLabel', 'webviewWindow'], ['b-any']],
      [{ kind: 'App' }, ['any', 'app'], ['b-any']],
      [{ kind: 'AnyLabel', label: 'charts_ev' }, ['any', 'otherWindow'], ['b-any', 'b-anyLabel']],
      [{ kind: 'Any' }, Object.keys(inMain), ['b-any', 'b-anyLabel']],
      [null, Object.keys(inMain), ['b-any', 'b-anyLabel']],
    ];
    for (const [n, [target, main, charts]] of cases.entries()) {
      const emission = target ? `api.event.emitTo(${JSON.stringify(target)}, 'e2e-sel', ${n})` : `api.event.emit('e2e-sel', ${n})`;
      await run(shell, 'charts_ev', `await ${emission};`);
      // Each page gets one delivery per emission for all its selected
      // subscriptions, so once "Any" has it, every other selected one has too.
      const reached = async (label, anyTag) => {
        const records = await waitSeen(shell, label, `emission ${n} at the "Any" subscription`, (r) => r.some((s) => s.tag === anyTag && s.payload === n));
        return records.filter((s) => s.event === 'e2e-sel' && s.payload === n).map((s) => s.tag).sort();
      };
      assert.deepEqual(await reached('main', 'any'), [...main].sort(), `main, emission to ${JSON.stringify(target)}`);
      assert.deepEqual(await reached('charts_ev', 'b-any'), [...charts].sort(), `charts_ev, emission to ${JSON.stringify(target)}`);
    }
  });

  test('after unlisten a page gets no more deliveries while another page still does', { timeout: 30000 }, async () => {
    await listenAll(shell, 'main', { 'a-un': ['e2e-un'], fence: ['e2e-fence'] });
    await listenAll(shell, 'charts_ev', { 'b-un': ['e2e-un'] });
    const payloads = (records, tag) => records.filter((s) => s.tag === tag).map((s) => s.payload);

    await run(shell, 'charts_ev', `await api.event.emit('e2e-un', 'before');`);
    await waitSeen(shell, 'main', 'the first emission', (r) => payloads(r, 'a-un').length === 1);

    await run(shell, 'main', `await window.__unlisten['a-un']();`);
    await run(shell, 'charts_ev', `await api.event.emit('e2e-un', 'after'); await api.event.emit('e2e-fence', 'after');`);
    // Deliveries to one page are evaluated in order: once the fence is
    // there, an emission before it would be too.
    const mainRecords = await waitSeen(shell, 'main', 'the fence', (r) => payloads(r, 'fence').includes('after'));
    assert.deepEqual(payloads(mainRecords, 'a-un'), ['before']);
    const chartsRecords = await waitSeen(shell, 'charts_ev', 'the second emission', (r) => payloads(r, 'b-un').length === 2);
    assert.deepEqual(payloads(chartsRecords, 'b-un'), ['before', 'after']);
  });

  test('event names: letters, digits, - / : _ and the empty name pass; anything else is an argument failure', { timeout: 30000 }, async () => {
    const results = await run(shell, 'main', `
      const outcome = (p) => p.then(() => 'ok', failure);
      const out = {};
      for (const name of ['has space', 'a-b/c:d_e9', '', 'Größe2', 'dot.ted'])
        out[name] = {
          listen: await outcome(api.event.listen(name, () => {})),
          emit: await outcome(api.event.emit(name)),
          emitTo: await outcome(api.event.emitTo('main', name)),
        };
      out.badTarget = await outcome(api.event.listen('ok', () => {}, { target: { kind: 'Window' } }));
      return out;`);
    const refused = (command) => `invalid args \`event\` for command \`${command}\`: ${NAME_RULE}`;
    const refusedAll = { listen: refused('listen'), emit: refused('emit'), emitTo: refused('emit_to') };
    const passedAll = { listen: 'ok', emit: 'ok', emitTo: 'ok' };
    assert.deepEqual(results, {
      'has space': refusedAll,
      'a-b/c:d_e9': passedAll,
      '': passedAll,
      'Größe2': passedAll,
      'dot.ted': refusedAll,
      badTarget: 'invalid args `target` for command `listen`: missing field `label`',
    });
  });
});

describe('window events', () => {
  const local = localShell();
  let session;
  let shell;
  let main;
  before(() => ({ session, shell, main } = local));

  const windowTarget = (label) => ({ target: { kind: 'Window', label } });
  const ofTag = (records, tag) => records.filter((s) => s.tag === tag);

  test('opening a window emits bridge://window-created with its label to every page', { timeout: 30000 }, async () => {
    await listenAll(shell, 'main', { created: ['bridge://window-created'] });
    await shell.openLocalWindow('laps_ev');
    const records = await waitSeen(shell, 'main', 'bridge://window-created', (r) => ofTag(r, 'created').length > 0);
    assert.deepEqual(ofTag(records, 'created').map((s) => [s.event, s.payload]), [['bridge://window-created', { label: 'laps_ev' }]]);
  });

  test('a resize is delivered as bridge://resize with the page size in physical pixels, to "Window" subscriptions only', { timeout: 30000 }, async () => {
    const win = await shell.waitForWindow({ role: 'laps_ev' });
    // The shell's window events are window-scoped: an "AnyLabel" subscription
    // with the same label is not among their targets.
    await listenAll(shell, 'laps_ev', {
      resize: ['bridge://resize', windowTarget('laps_ev')],
      'resize-any-label': ['bridge://resize', { target: 'laps_ev' }],
    });
    await win.resize(640, 420);
    let state;
    await shell.waitFor(
      'a bridge://resize event with the new physical size of the page',
      async () => {
        state = await run(shell, 'laps_ev', `return { inner: { width: innerWidth, height: innerHeight }, dpr: devicePixelRatio,
                                               last: window.__seen.filter((s) => s.tag === 'resize').pop() || null };`);
        const { inner, dpr, last } = state;
        return inner.width !== 500 && last && last.payload.width === inner.width * dpr && last.payload.height === inner.height * dpr;
      },
      { timeout: 10000, describe: () => JSON.stringify(state) },
    );
    assert.equal(state.last.event, 'bridge://resize');
    assert.deepEqual(Object.keys(state.last.payload), ['width', 'height']);
    // One delivery carries every selected subscription of the page.
    assert.deepEqual(ofTag(await seen(shell, 'laps_ev'), 'resize-any-label'), []);
  });

  test('a move is delivered as bridge://move with the window\'s new position in physical pixels', { timeout: 30000 }, async () => {
    const win = await shell.waitForWindow({ role: 'laps_ev' });
    await listenAll(shell, 'laps_ev', { move: ['bridge://move', windowTarget('laps_ev')] });
    await session.x11.move(win.id, 300, 200);
    // The position is the window's outer top-left corner: the frame's.
    let last;
    let framed;
    await shell.waitFor(
      'a bridge://move event with the position of the moved window',
      async () => {
        const g = await win.geometry();
        const dpr = await run(shell, 'laps_ev', 'return devicePixelRatio;');
        framed = { x: (g.x - g.frame.left) * dpr, y: (g.y - g.frame.top) * dpr };
        last = ofTag(await seen(shell, 'laps_ev'), 'move').pop();
        return last && JSON.stringify(last.payload) === JSON.stringify(framed);
      },
      { timeout: 10000, describe: () => `last event ${JSON.stringify(last)}, window frame at ${JSON.stringify(framed)}` },
    );
    assert.equal(last.event, 'bridge://move');
  });

  test('activating another window blurs the active one and focuses the other', { timeout: 30000 }, async () => {
    const laps = await shell.waitForWindow({ role: 'laps_ev' });
    await main.activate();
    await shell.waitFor('the main window to be active', () => main.isActive());
    await listenAll(shell, 'main', { 'main-focus': ['bridge://focus', windowTarget('main')], 'main-blur': ['bridge://blur', windowTarget('main')] });
    await listenAll(shell, 'laps_ev', { 'laps-focus': ['bridge://focus', windowTarget('laps_ev')], 'laps-blur': ['bridge://blur', windowTarget('laps_ev')] });

    await laps.activate();
    await waitSeen(shell, 'laps_ev', 'bridge://focus', (r) => ofTag(r, 'laps-focus').length === 1);
    await waitSeen(shell, 'main', 'bridge://blur', (r) => ofTag(r, 'main-blur').length === 1);

    await main.activate();
    const mainRecords = await waitSeen(shell, 'main', 'bridge://focus', (r) => ofTag(r, 'main-focus').length === 1);
    const lapsRecords = await waitSeen(shell, 'laps_ev', 'bridge://blur', (r) => ofTag(r, 'laps-blur').length === 1);
    const events = (records) => records.filter((s) => /focus|blur/.test(s.tag)).map((s) => [s.event, s.payload]);
    assert.deepEqual(events(mainRecords), [['bridge://blur', null], ['bridge://focus', null]]);
    assert.deepEqual(events(lapsRecords), [['bridge://focus', null], ['bridge://blur', null]]);
  });

  test('a close request is held back by a "Window" subscription to bridge://close-requested, not by an "Any" one', { timeout: 60000 }, async () => {
    // main watches every close request.
    await listenAll(shell, 'main', { 'any-close': ['bridge://close-requested'] });

    // laps_ev asks for its own close requests: the close is held back.
    const laps = await shell.waitForWindow({ role: 'laps_ev' });
    await listenAll(shell, 'laps_ev', { 'own-close': ['bridge://close-requested', windowTarget('laps_ev')] });
    await laps.close();
    const lapsRecords = await waitSeen(shell, 'laps_ev', 'bridge://close-requested', (r) => ofTag(r, 'own-close').length > 0);
    assert.deepEqual(ofTag(lapsRecords, 'own-close').map((s) => [s.event, s.payload]), [['bridge://close-requested', null]]);
    const mainRecords = await waitSeen(shell, 'main', 'bridge://close-requested of laps_ev', (r) => ofTag(r, 'any-close').length > 0);
    assert.equal(ofTag(mainRecords, 'any-close').length, 1);
    await sleep(750);
    assert.ok((await shell.windows()).some((w) => w.role === 'laps_ev'), 'laps_ev is still open');
    assert.equal(await run(shell, 'laps_ev', 'return location.pathname;'), '/app', 'its page still runs');

    // Once the page lets go of the subscription, the close proceeds.
    await run(shell, 'laps_ev', `await window.__unlisten['own-close']();`);
    await laps.close();
    await shell.waitFor('laps_ev to close', async () => !(await shell.windows()).some((w) => w.role === 'laps_ev'));

    // map_ev listens with an "Any" target only: its close proceeds, and
    // nothing is emitted for it.
    const map = await shell.openLocalWindow('map_ev');
    await listenAll(shell, 'map_ev', { 'any-close': ['bridge://close-requested'] });
    await map.close();
    await shell.waitFor('map_ev to close', async () => !(await shell.windows()).some((w) => w.role === 'map_ev'));
    await listenAll(shell, 'main', { fence: ['e2e-fence'] });
    await run(shell, 'main', `await api.event.emit('e2e-fence');`);
    const finalRecords = await waitSeen(shell, 'main', 'the fence', (r) => ofTag(r, 'fence').length > 0);
    assert.equal(ofTag(finalRecords, 'any-close').length, 1, 'main saw no close request for laps_ev\'s second close or for map_ev');
  });
});
