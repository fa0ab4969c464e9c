// Windows that pages ask for, and pages with unsaved work, as a user meets
// them in the real web view with real clicks and keys: target="_blank"
// links to other sites go to the system browser once (a stand-in xdg-open
// records its arguments) and to the application's own origin open a
// window of the application; window.open opens popups, sized and placed
// as asked, titled with their page and its host, related to their opener
// and given no command; a real OpenID Connect client signs in through a
// popup at a real provider on another origin; and a page with unsaved work
// asks before its window closes or the application quits.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { startProvider, ACCOUNT, PASSWORD } = require('./lib/oidc_provider');
const { inPage } = require('./lib/page_prelude');
const { clickAt, clickOn, type } = require('./lib/pointer');
const { installRecorders, recordedStarts } = require('./lib/recorder');
const { Session } = require('./lib/session');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);
const BASE = `http://127.0.0.1:${HTTP_PORT}`;
// Another site than the web application's, as an identity provider is.
const PROVIDER_PORT = Number(env.KAVRO_E2E_OIDC_PORT || 17813);
const PROVIDER = `http://localhost:${PROVIDER_PORT}`;
const REFUSAL = 'Command plugin:test|echo not allowed by ACL';

const CLIENT_SETTINGS = `{
  authority: ${JSON.stringify(PROVIDER)},
  client_id: 'kavro-popup',
  redirect_uri: ${JSON.stringify(`${BASE}/signin/callback`)},
  response_type: 'code',
  scope: 'openid',
  userStore: new oidc.WebStorageStateStore({ store: window.localStorage }),
  popupWindowFeatures: { width: 480, height: 520, left: 200, top: 100 },
}`;
const CALLBACK_PAGE = `<!doctype html><html><head><title>Signing in</title>
<script src="/vendor/oidc-client-ts.js"></script>
<script>new oidc.UserManager(${CLIENT_SETTINGS}).signinPopupCallback().catch((e) => console.error(String(e)));</script>
</head><body><p>Signing in</p></body></html>`;

describe('popups, links that leave the page, and unsaved work', () => {
  let session, shell, main, provider, record;
  before(async () => {
    session = await Session.start({ http: [HTTP_PORT] });
    const bin = path.join(session.scratch, 'bin');
    record = path.join(session.scratch, 'opened.jsonl');
    fs.mkdirSync(bin);
    installRecorders(bin, ['xdg-open'], record);
    // A popup's page runs its opener's page scripts, whose metadata names the
    // opener: the popups' pages name themselves to the page agent.
    const child = (name) => `<!doctype html><html><head><title>Child page</title><script src="/agent.js" data-label="${name}"></script></head><body><p>${name}</p></body></html>`;
    session.server.serve('/popup/first', 'text/html; charset=utf-8', child('first'));
    session.server.serve('/popup/second', 'text/html; charset=utf-8', child('second'));
    session.server.serve('/popup/app', 'text/html; charset=utf-8', '<!doctype html><html><head><title>App page</title></head><body><p>app</p></body></html>');
    const vendor = path.join(__dirname, 'node_modules/oidc-client-ts/dist/browser/oidc-client-ts.js');
    session.server.serve('/vendor/oidc-client-ts.js', 'text/javascript', fs.readFileSync(vendor));
    session.server.serve('/signin/callback', 'text/html; charset=utf-8', CALLBACK_PAGE);
    provider = await startProvider({
      issuer: PROVIDER,
      port: PROVIDER_PORT,
      clients: [{
        client_id: 'kavro-popup',
        application_type: 'native',
        token_endpoint_auth_method: 'none',
        redirect_uris: [`${BASE}/signin/callback`],
        grant_types: ['authorization_code'],
        response_types: ['code'],
      }],
      corsOrigin: BASE,
      signIn: 'form',
      // The provider's page gets the test's page agent, as the test server's pages do.
      pageHead: `<script src="${BASE}/agent.js" data-server="${BASE}" data-label="sign-in"></script>`,
      cookieKey: 'kavro-e2e-popups',
    });
    // Remote pages of the main window may call the test service; a popup on
    // the same origin may not.
    shell = session.launch(env.KAVRO_E2E_SHELL_REMOTE_GRANTED, { env: { PATH: `${bin}:${env.PATH}` } });
    main = await shell.waitForWindow({ role: 'main' });
    await shell.page('main').waitReady({ timeout: 30000 });
  });
  after(async () => {
    await session?.stop();
    await provider?.close();
  });

  const page = (label, body) => shell.page(label).eval(body);
  const opened = () => recordedStarts(record);
  const waitOpened = (count) =>
    shell.waitFor(`${count} starts of the system browser`, () => opened().length >= count && opened(), { describe: () => JSON.stringify(opened()) });
  const link = (href) => `
    const a = document.createElement('a');
    a.href = ${JSON.stringify(href)};
    a.target = '_blank';
    a.textContent = 'a link';
    return a;`;
  const button = (onclick) => `
    const b = document.createElement('button');
    b.textContent = 'press';
    b.onclick = () => { ${onclick} };
    return b;`;
  const labels = async () => (await shell.windows()).map((w) => w.role).sort();
  const popup = (title) => shell.waitForWindow({ role: /^popup-\d+$/, title }, { timeout: 30000 });
  const gone = (label) => shell.waitFor(`window "${label}" to go`, async () => !(await labels()).includes(label), { describe: () => labels().then(JSON.stringify) });
  const leaveBox = (parent) =>
    shell.waitFor('the box "Leave this page?"', async () => {
      for (const w of await shell.windows()) if (w.title === 'Leave this page?' && (await w.transientFor()) === parent.id) return w;
      return undefined;
    }, { describe: () => shell.describeWindows() });

  test('_blank links to other sites and noopener windows open once in the system browser, only from the user\'s click', { timeout: 90000 }, async () => {
    const before = await page('main', 'return location.href');
    await clickOn(shell, 'main', main, link('https://kavro.example/blank-link'));
    await clickOn(shell, 'main', main, link('mailto:pit@kavro.example'));
    await clickOn(shell, 'main', main, button("window.open('https://kavro.example/noopener', '_blank', 'noopener')"));
    // What a page does on its own opens nothing; the user's click after it
    // is handled after it.
    await page('main', `
      const a = document.createElement('a');
      a.href = 'https://kavro.example/script-click';
      a.target = '_blank';
      document.body.appendChild(a);
      a.click();
      window.open('https://kavro.example/script-open', '_blank', 'noopener');
      a.remove();`);
    await clickOn(shell, 'main', main, link('https://kavro.example/after'));
    const starts = await waitOpened(4);
    assert.deepEqual(starts, ['https://kavro.example/blank-link', 'mailto:pit@kavro.example', 'https://kavro.example/noopener',
      'https://kavro.example/after'].map((url) => ({ program: 'xdg-open', args: [url] })));
    assert.equal(await page('main', 'return location.href'), before, 'the page stayed');
    assert.deepEqual(await labels(), ['main']);
  });

  test('a _blank link to the application\'s own origin opens a window of the application', { timeout: 60000 }, async () => {
    await clickOn(shell, 'main', main, link(`${BASE}/popup/app?app`));
    const app = await shell.waitForWindow({ role: 'app_1' });
    assert.equal(app.title, 'Kavro — Kavrolytics');
    await shell.page('app_1').waitReady({ href: /\/popup\/app\?app$/ });
    assert.equal(await page('app_1', 'return window.opener'), null);
    await app.close();
    await gone('app_1');
  });

  test('window.open opens a popup as asked, titled with its page and host, related to its opener and given no command', { timeout: 90000 }, async () => {
    await page('main', "window.__messages = []; window.addEventListener('message', (e) => window.__messages.push(e.data));");
    await clickOn(shell, 'main', main, button("window.__child = window.open('/popup/first', 'first', 'width=420,height=360,left=150,top=120')"));
    const first = await popup(`Child page — 127.0.0.1:${HTTP_PORT}`);
    await shell.page('first').waitReady();
    assert.deepEqual(await page('first', 'return [innerWidth, innerHeight, window.opener.location.href]'), [420, 360, `${BASE}/app`]);
    const g = await first.geometry();
    assert.deepEqual([g.x - g.frame.left, g.y - g.frame.top], [150, 120], 'the frame where the page asked');

    // Its opener reaches it and hears from it.
    await page('first', "window.opener.postMessage('from the popup', location.origin)");
    assert.equal(await shell.waitFor('the message in the opener', () => page('main', 'return window.__messages[0]')), 'from the popup');
    assert.equal(await page('main', 'return window.__child.location.pathname'), '/popup/first');

    // The bridge credits its calls to the popup on both transports, though
    // the engine runs the popup's page with its opener's scripts.
    assert.ok('ok' in (await inPage(shell, 'main', "return await settle(invoke('plugin:test|echo', { lap: 7 }))")));
    const calls = await inPage(shell, 'first', `
      const key = await launchKey();
      return [await settle(invoke('plugin:test|echo', { lap: 7 })),
              await postRaw((ok, error) => JSON.stringify({ cmd: 'plugin:test|echo', callback: ok, error, payload: {}, __BRIDGE_INVOKE_KEY__: key }))];`);
    assert.deepEqual(calls, [{ error: REFUSAL }, { error: REFUSAL }]);

    // The title follows the page.
    await page('first', "document.title = 'Lap 7'");
    await shell.waitForWindow({ role: first.role, title: `Lap 7 — 127.0.0.1:${HTTP_PORT}` });

    // A popup of the popup outlives the popup, which the user closes.
    await clickOn(shell, 'first', first, button("window.open('/popup/second', 'second', 'width=300,height=240')"));
    // The first one is titled "Lap 7" by now.
    const second = await popup(`Child page — 127.0.0.1:${HTTP_PORT}`);
    await shell.page('second').waitReady();
    assert.equal(await page('second', 'return window.opener.location.pathname'), '/popup/first');
    await first.close();
    await gone(first.role);
    assert.equal(await page('second', 'return window.opener === null || window.opener.closed'), true);
    // A popup closes when its page says so.
    await page('second', 'return () => window.close()');
    await gone(second.role);
    assert.deepEqual(await labels(), ['main']);
  });

  test('a sign-in in a popup with a real OpenID Connect client completes through its opener', { timeout: 120000 }, async () => {
    await page('main', `
      await new Promise((resolve, reject) => {
        const s = document.createElement('script');
        s.src = '/vendor/oidc-client-ts.js';
        s.onload = resolve;
        s.onerror = () => reject(new Error('no client library'));
        document.head.appendChild(s);
      });`);
    await clickOn(shell, 'main', main, button(`
      window.__signedIn = new oidc.UserManager(${CLIENT_SETTINGS}).signinPopup().then(
        (user) => ({ sub: user.profile.sub, accessToken: Boolean(user.access_token) }),
        (e) => ({ error: String(e) }));`));
    // The user sees where they type the password.
    const signIn = await popup(`Sign-in — localhost:${PROVIDER_PORT}`);
    await shell.page('sign-in').waitReady({ href: /\/interaction\//, timeout: 30000 });
    // The form as it is drawn, once it is there.
    const spots = await shell.waitFor('the provider\'s form', () => page('sign-in', `
      const spot = (id) => { const r = document.getElementById(id)?.getBoundingClientRect(); return r && r.width ? { x: r.left + r.width / 2, y: r.top + r.height / 2, inner: innerHeight } : null; };
      const login = spot('login'), password = spot('password');
      return login && password && { login, password };`));
    await clickAt(shell, 'sign-in', signIn, spots.login, "document.activeElement.id === 'login'");
    await type(shell, ACCOUNT);
    await clickAt(shell, 'sign-in', signIn, spots.password, "document.activeElement.id === 'password'");
    await type(shell, PASSWORD);
    assert.deepEqual(await page('sign-in', "return [document.getElementById('login').value, document.getElementById('password').value]"), [ACCOUNT, PASSWORD]);
    await signIn.key('Return');

    const signedIn = await shell.waitFor('the sign-in in the main window', () => page('main', 'return window.__signedIn ? window.__signedIn : null'), { timeout: 60000 });
    assert.deepEqual(signedIn, { sub: ACCOUNT, accessToken: true });
    await gone(signIn.role);
  });

  test('a page with unsaved work asks before its window closes or the application quits; the signals do not ask', { timeout: 120000 }, async () => {
    const dirty = `
      const area = document.createElement('textarea');
      area.style.cssText = 'position:fixed;left:40px;top:40px;width:300px;height:80px;z-index:99999';
      document.body.appendChild(area);
      window.addEventListener('beforeunload', (e) => { if (area.value) { e.preventDefault(); e.returnValue = ''; } });
      return area;`;
    const typeNotes = async (label, win) => {
      await clickOn(shell, label, win, dirty, { place: false });
      await type(shell, 'lap notes');
      await shell.waitFor('the notes in the page', () => page(label, "return document.querySelector('textarea').value === 'lap notes'"));
    };

    // A window of the application: Stay keeps it, Leave closes it.
    await clickOn(shell, 'main', main, link(`${BASE}/popup/app?notes`));
    const notes = await shell.waitForWindow({ role: 'app_1' });
    await shell.page('app_1').waitReady({ href: /\?notes$/ });
    await typeNotes('app_1', notes);
    await notes.close();
    await (await leaveBox(notes)).key('Return');
    await shell.waitFor('the box to go', async () => !(await shell.windows()).some((w) => w.title === 'Leave this page?'));
    assert.equal(await page('app_1', "return document.querySelector('textarea').value"), 'lap notes', 'Stay kept the page');
    await notes.close();
    await (await leaveBox(notes)).key('Tab', 'Return');
    await gone('app_1');

    // The tray's Quit: Stay keeps the application.
    await typeNotes('main', main);
    const [tray] = await session.tray.withMenus(await shell.waitForTrayEntries(2));
    await session.tray.choose(tray, 'Quit Kavro');
    await (await leaveBox(main)).key('Return');
    await shell.waitFor('the box to go', async () => !(await shell.windows()).some((w) => w.title === 'Leave this page?'));
    assert.ok(shell.running, 'Stay kept the application');
    assert.equal(await page('main', "return document.querySelector('textarea').value"), 'lap notes');

    // SIGTERM ends the shell as Quit does, without asking.
    shell.child.kill('SIGTERM');
    assert.deepEqual(await shell.waitForExit(15000), { code: 0, signal: null });
    const state = JSON.parse(fs.readFileSync(path.join(session.env.XDG_CONFIG_HOME, 'app.kavro.desktop', '.window-state.json'), 'utf8'));
    assert.deepEqual(Object.keys(state).sort(), ['app_1', 'main'], 'popups are not remembered');
  });
});
