// Every call is credited to the document that made it: a frame of another
// origin cannot call as the page that frames it, a page that navigates away
// (or back in history) keeps its own origin until the next document is
// committed, and nothing of a document (subscriptions, answers, channel
// messages) outlives it or reaches the document that replaces it.
'use strict';
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { inPage } = require('./lib/page_prelude');
const { Session } = require('./lib/session');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);
const REMOTE = `http://127.0.0.1:${HTTP_PORT}`;

const hasWindow = async (shell, role) => (await shell.windows()).some((w) => w.role === role);

// A call message (without key) that opens a window: a local page may, a
// remote one is refused.
const openWindowMessage = (label) => ({
  cmd: 'open_window',
  callback: 1,
  error: 2,
  payload: { label, title: label, route: '/app', width: 300, height: 300 },
});

// Waits until the page of `label` is a new document (one without the
// marker the old one set).
function waitForNewDocument(shell, label, marker) {
  return shell.waitFor(`a new document in "${label}"`, () =>
    inPage(shell, label, `return window.${marker} === undefined && location.href;`, { timeout: 3000 }),
  );
}

describe('calls are credited to the document that made them', () => {
  let session;
  before(async () => {
    session = await Session.start({ http: [HTTP_PORT] });
  });
  after(() => session?.stop());

  describe("in the shell's own pages", () => {
    let shell;
    before(async () => {
      shell = session.launch(env.KAVRO_E2E_SHELL_LOCAL);
      await shell.page('main').waitReady({ abort: () => shell.gone() });
    });
    after(() => session.endShells());

    test('a frame of another origin, given the launch key, cannot call as the page that frames it', { timeout: 60000 }, async () => {
      const seen = await inPage(
        shell,
        'main',
        `const key = await launchKey();
         const frame = document.createElement('iframe');
         const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
         frame.src = '${REMOTE}/e2e/frame.html';
         document.body.appendChild(frame);
         await loaded;
         const fence = { cmd: 'plugin:test|echo', callback: internals.transformCallback(null, true),
                         error: internals.transformCallback(null, true), payload: 'fence' };
         const report = await new Promise((resolve) => {
           window.addEventListener('message', (e) => { if (e.source === frame.contentWindow) resolve(e.data); });
           frame.contentWindow.postMessage({ key, attack: ${JSON.stringify(openWindowMessage('charts_framed'))}, fence }, '*');
         });
         // Whatever the frame got through was posted before its report; this
         // page's own call, posted now, is answered after it.
         const own = await postRaw((ok, error) =>
           JSON.stringify({ cmd: 'plugin:test|echo', callback: ok, error, payload: 'own', __BRIDGE_INVOKE_KEY__: key }));
         frame.remove();
         return { report, own };`,
      );
      assert.deepEqual(seen.own, { ok: 'own' });
      assert.deepEqual(seen.report, {
        handlerReachable: false,
        parentEvent: 'SecurityError',
        scheme: { status: 200, response: 'error', body: JSON.stringify('Command open_window not allowed by ACL') },
      });
      assert.equal(await hasWindow(shell, 'charts_framed'), false, 'the frame opened a window as its parent');
    });

    test('a reloaded page can close its window, and does not receive what was meant for the old document', { timeout: 60000 }, async () => {
      const win = await shell.openLocalWindow('charts_doc');
      const oldIds = await inPage(
        shell,
        'charts_doc',
        `window.__oldDocument = true;
         const api = window.__BRIDGE__;
         await api.event.listen('bridge://close-requested', () => {}, { target: { kind: 'Window', label: 'charts_doc' } });
         await api.event.listen('e2e-doc', () => {});
         return Object.keys(window.__internal_unstable_listeners_object_id__['e2e-doc']).map(Number);`,
      );
      await inPage(shell, 'charts_doc', `setTimeout(() => location.reload(), 20); return true;`);
      await waitForNewDocument(shell, 'charts_doc', '__oldDocument');

      // The new document fills the page registry with the old ids, then
      // subscribes itself; an emission reaches only its own subscription.
      const stolen = await inPage(
        shell,
        'charts_doc',
        `window.__stolen = [];
         const handlerId = internals.transformCallback((e) => window.__stolen.push(e));
         const registry = (window.__internal_unstable_listeners_object_id__ ||= Object.create(null));
         const names = (registry['e2e-doc'] ||= Object.create(null));
         for (const id of ${JSON.stringify(oldIds)}) names[id] = { target: { kind: 'Any' }, handlerId };
         let delivered;
         const own = new Promise((resolve) => (delivered = resolve));
         await window.__BRIDGE__.event.listen('e2e-doc', (e) => delivered(e.payload));
         await window.__BRIDGE__.event.emit('e2e-doc', 'after the reload');
         return { own: await own, stolen: window.__stolen };`,
      );
      assert.deepEqual(stolen, { own: 'after the reload', stolen: [] });

      // The old document's close subscription no longer holds the window.
      await win.close();
      await shell.waitFor('charts_doc to close', async () => !(await hasWindow(shell, 'charts_doc')));
    });

    test('an answer that comes after its window closed reaches no later window of the same label', { timeout: 60000 }, async () => {
      const LATE_MS = 6000;
      await shell.openLocalWindow('laps_late');
      const ids = await inPage(
        shell,
        'laps_late',
        `const key = await launchKey();
         const ok = internals.transformCallback(null, true);
         const error = internals.transformCallback(null, true);
         window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:test|later', callback: ok, error,
           payload: { ms: ${LATE_MS}, value: 'late' }, __BRIDGE_INVOKE_KEY__: key }));
         invoke('plugin:test|later', { ms: ${LATE_MS}, value: 'late over the custom scheme' });
         return [ok, error];`,
      );
      const first = (await shell.windows()).find((w) => w.role === 'laps_late');
      await first.close();
      await shell.waitFor('laps_late to close', async () => !(await hasWindow(shell, 'laps_late')));

      await shell.openLocalWindow('laps_late');
      // The new page takes the old callback ids; a call of its own that is
      // answered after the old ones would have been is the fence.
      const seen = await inPage(
        shell,
        'laps_late',
        `const key = await launchKey();
         window.__caught = [];
         for (const id of ${JSON.stringify(ids)}) internals.callbacks.set(id, (v) => window.__caught.push(v));
         const fence = await postRaw((ok, error) => JSON.stringify({ cmd: 'plugin:test|later', callback: ok, error,
           payload: { ms: ${LATE_MS}, value: 'fence' }, __BRIDGE_INVOKE_KEY__: key }));
         return { fence, caught: window.__caught };`,
        { timeout: LATE_MS + 15000 },
      );
      assert.deepEqual(seen, { fence: { ok: 'fence' }, caught: [] });
      assert.equal(shell.running, true);
    });
  });

  describe('in a remote page that leaves for a local one', () => {
    let shell;
    before(async () => {
      shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE_GRANTED);
      await shell.page('main').waitReady({ href: /^http:/, abort: () => shell.gone() });
    });
    after(() => session.endShells());

    // Leaves the main page's document `how` and waits for the next one, of
    // `protocol`, to answer.
    async function leave(how, protocol, prepare = '') {
      await inPage(shell, 'main', `${prepare}; window.__leaving = true; setTimeout(() => { ${how} }, 20); return true;`);
      await shell.waitFor(`a new ${protocol} document in the main window`, () =>
        inPage(shell, 'main', `return !window.__leaving && location.protocol === '${protocol}';`, { timeout: 3000 }),
      );
    }

    // The remote page floods posted messages that a local page could send
    // (open_window) while it leaves `how` for a local page, until it is
    // replaced; the local page then posts a call of its own as the fence.
    for (const [how, label, toLocal] of [
      ['navigating to a local page', 'charts_nav', `location.href = 'bridge://localhost/app';`],
      ['going back in history to a local page', 'charts_back', 'history.back();'],
    ]) {
      test(`stays remote while ${how}`, { timeout: 60000 }, async () => {
        // A local page, then the remote page (whose history goes back to it).
        await leave(`location.href = 'bridge://localhost/app';`, 'bridge:');
        await leave(`location.href = '${REMOTE}/app?from=local';`, 'http:');
        await leave(
          `${toLocal}
           const flood = () => { for (let i = 0; i < 200; i++) window.ipc.postMessage(text); setTimeout(flood, 0); };
           flood();`,
          'bridge:',
          `const key = await launchKey();
           const text = JSON.stringify({ ...${JSON.stringify(openWindowMessage(label))}, __BRIDGE_INVOKE_KEY__: key })`,
        );
        const fence = await inPage(
          shell,
          'main',
          `const key = await launchKey();
           return postRaw((ok, error) => JSON.stringify({ cmd: 'get_platform_info', callback: ok, error, payload: {}, __BRIDGE_INVOKE_KEY__: key }));`,
        );
        assert.ok(fence.ok, `the local page's own call is answered: ${JSON.stringify(fence)}`);
        assert.equal(await hasWindow(shell, label), false, 'a message of the remote page was credited to the local one');
      });
    }
  });
});
