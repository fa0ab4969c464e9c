// Links into the application, as the desktop delivers them: the Debian
// package unpacked into a temporary root, its desktop entry found by GIO
// (XDG_DATA_DIRS) and its D-Bus service file by the session bus
// (<servicedir>). `gio open kavro://…` starts the installed shell through the
// bus or reaches the one running; the main window loads the linked page of
// the web application. Then a whole sign-in through a stand-in system
// browser, with a real OpenID Connect client in the page and a real provider
// on loopback.
'use strict';
const assert = require('node:assert/strict');
const { execFile, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { startProvider } = require('./lib/oidc_provider');
const { thePackage } = require('./lib/package');
const { Session } = require('./lib/session');
const { waitFor } = require('./lib/wait');

const env = process.env;
const product = new URL(env.KAVRO_E2E_PRODUCT_BASE_URL || 'http://127.0.0.1:17800');
const PROVIDER_PORT = Number(env.KAVRO_E2E_OIDC_PORT || 17813);
const PROVIDER = `http://127.0.0.1:${PROVIDER_PORT}`;
const IDENTIFIER = 'app.kavro.desktop';
const OBJECT_PATH = '/app/kavro/desktop';
const REDIRECT = 'kavro://auth/callback';

function run(program, args, options) {
  return new Promise((resolve) => {
    execFile(program, args, { timeout: 90000, ...options }, (error, stdout, stderr) =>
      resolve({ code: error ? (error.code ?? error.signal) : 0, stdout: String(stdout), stderr: String(stderr) }),
    );
  });
}

// ---- the identity provider: its test account signs in and agrees at once ----

const startLinkProvider = () =>
  startProvider({
    issuer: PROVIDER,
    port: PROVIDER_PORT,
    clients: [
      {
        client_id: 'kavro-desktop',
        application_type: 'native',
        token_endpoint_auth_method: 'none',
        redirect_uris: [REDIRECT],
        grant_types: ['authorization_code'],
        response_types: ['code'],
      },
    ],
    corsOrigin: product.origin,
    cookieKey: 'kavro-e2e-links',
  });

// The web application's sign-in as its developers would write it: the
// client keeps the PKCE verifier and the state in the page's own storage
// (createSigninRequest); the callback page, which the link opens, completes
// the code exchange with them (processSigninResponse).
const CLIENT_SETTINGS = `{
  authority: ${JSON.stringify(PROVIDER)},
  client_id: 'kavro-desktop',
  redirect_uri: ${JSON.stringify(REDIRECT)},
  response_type: 'code',
  scope: 'openid',
  stateStore: new oidc.WebStorageStateStore({ store: window.localStorage }),
  userStore: new oidc.WebStorageStateStore({ store: window.localStorage }),
}`;
const SIGN_IN_PAGE = `<!doctype html><html><head><title>Sign in</title>
<script src="/vendor/oidc-client-ts.js"></script>
</head><body><p>Sign in</p></body></html>`;
const CALLBACK_PAGE = `<!doctype html><html><head><title>Signing in</title>
<script src="/vendor/oidc-client-ts.js"></script>
<script>
window.signedIn = new oidc.OidcClient(${CLIENT_SETTINGS}).processSigninResponse(location.href).then(
  (response) => ({ sub: response.profile.sub, accessToken: Boolean(response.access_token), state: response.userState }),
  (e) => ({ error: String(e) }));
</script>
</head><body><p>Signing in</p></body></html>`;

describe('links into the application', () => {
  let session, root, scratch, provider, gioEnv, shellPid;

  before(async () => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kavro-links-'));
    root = path.join(scratch, 'root');
    execFileSync('dpkg-deb', ['-x', thePackage(), root]);
    const share = path.join(root, 'usr/share');
    // The service file names the binary where the package puts it; here the
    // package's root is a temporary folder.
    const installed = fs.readFileSync(path.join(share, `dbus-1/services/${IDENTIFIER}.service`), 'utf8');
    assert.match(installed, /^Exec=\/usr\/bin\/kavro-desktop$/m);
    const services = path.join(scratch, 'services');
    fs.mkdirSync(services);
    fs.writeFileSync(path.join(services, `${IDENTIFIER}.service`), installed.replace(/^Exec=.*$/m, `Exec=${path.join(root, 'usr/bin/kavro-desktop')}`));
    execFileSync('update-desktop-database', [path.join(share, 'applications')]);
    // The stand-in system browser, where a desktop would find its browser.
    const bin = path.join(scratch, 'bin');
    fs.mkdirSync(bin);
    fs.symlinkSync(path.join(__dirname, 'lib/standin_browser.js'), path.join(bin, 'xdg-open'));

    session = await Session.start({ http: [Number(product.port)], serviceDirs: [services] });
    // GIO lists a launcher only when its program is on the search path, as
    // the installed one would be.
    const PATH = [bin, path.join(root, 'usr/bin'), env.PATH].join(':');
    gioEnv = { ...session.env, XDG_DATA_DIRS: share, PATH, STANDIN_BROWSER_LOG: path.join(scratch, 'browser.log') };
    const vendor = path.join(__dirname, 'node_modules/oidc-client-ts/dist/browser/oidc-client-ts.js');
    session.server.serve('/vendor/oidc-client-ts.js', 'text/javascript', fs.readFileSync(vendor));
    session.server.serve('/signin', 'text/html; charset=utf-8', SIGN_IN_PAGE);
    session.server.serve('/auth/callback', 'text/html; charset=utf-8', CALLBACK_PAGE);
    provider = await startLinkProvider();
  });

  after(async () => {
    // The bus started the shell: it is no child of the session's.
    if (shellPid) {
      try {
        process.kill(shellPid, 'SIGTERM');
      } catch {}
    }
    await session?.stop();
    await provider?.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  });

  // Opens a link as the desktop does.
  async function open(link) {
    const opened = await run('gio', ['open', link], { env: gioEnv });
    assert.equal(opened.code, 0, `gio open ${link}: ${opened.stderr}`);
  }

  // Pid of the process that owns the application's name on the bus, or null.
  async function owner() {
    const asked = await run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', IDENTIFIER], { env: session.env });
    const pid = asked.code === 0 && asked.stdout.match(/uint32 (\d+)/);
    return pid ? Number(pid[1]) : null;
  }

  // Processes running the installed binary.
  function installedShells() {
    const binary = path.join(root, 'usr/bin/kavro-desktop');
    return fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p)).map(Number).filter((pid) => {
      try {
        return fs.readlinkSync(`/proc/${pid}/exe`) === binary;
      } catch {
        return false;
      }
    });
  }

  // Page loads (navigations) the web application's server saw since `mark`.
  function pageLoadsSince(mark) {
    return session.server.requests.slice(mark).filter((r) => /text\/html/.test(r.headers.accept || '')).map((r) => r.path + r.query);
  }

  test('a link with no shell running starts the installed shell through the bus, which loads the linked page in its main window', { timeout: 120000 }, async () => {
    assert.equal(await owner(), null, 'no shell runs yet');
    await open('kavro://auth/callback?code=abc&state=xyz');
    await session.server.waitForRequest({ path: '/auth/callback', query: '?code=abc&state=xyz' }, { timeout: 60000 });
    shellPid = await owner();
    assert.ok(shellPid, 'the bus started the shell, which owns the application\'s name');
    assert.deepEqual(installedShells(), [shellPid]);
    await waitFor('the main window of the started shell', async () => (await session.x11.windows()).find((w) => w.pid === shellPid && w.role === 'main'));
  });

  test('with the shell running, a link loads in its main window and no second process starts', { timeout: 120000 }, async () => {
    assert.ok(shellPid, 'the shell of the first test runs');
    await open('kavro://sessions/42?view=laps#lap-7');
    await session.server.waitForRequest({ path: '/sessions/42', query: '?view=laps' }, { timeout: 60000 });
    assert.equal(await owner(), shellPid);
    assert.deepEqual(installedShells(), [shellPid], 'one shell process');
    const windows = await session.x11.windows();
    assert.deepEqual(windows.map((w) => [w.pid, w.role]), [[shellPid, 'main']], 'one window, the first shell\'s main window');
  });

  test('links that would leave the web application load nothing', { timeout: 120000 }, async () => {
    assert.ok(shellPid, 'the shell of the first test runs');
    const mark = session.server.requests.length;
    for (const link of ['kavro://a/../../etc/passwd', 'kavro:////127.0.0.1:18249/elsewhere', 'kavro://a%2F..%2F..%2Fx', 'kavro://a%5C..%5Cx', 'kavro://a\\b'])
      await open(link);
    // Another program on the bus may send anything; with several links, the
    // last one counts.
    const direct = await run('gdbus', ['call', '--session', '--dest', IDENTIFIER, '--object-path', OBJECT_PATH,
      '--method', 'org.freedesktop.Application.Open', `['kavro://fine', 'http://127.0.0.1:18249/', 'kavro://${'x'.repeat(40000)}']`, '{}'], { env: session.env });
    assert.equal(direct.code, 0, direct.stderr);
    // Links are handled in order: once this one has loaded, the ones before
    // it would have.
    await open('kavro://after-the-refused-links');
    await session.server.waitForRequest({ path: '/after-the-refused-links' }, { timeout: 60000 });
    assert.deepEqual(pageLoadsSince(mark), ['/after-the-refused-links']);
    assert.deepEqual(installedShells(), [shellPid]);
  });

  test('a sign-in in the system browser comes back through the link and completes in the main window', { timeout: 180000 }, async () => {
    assert.ok(shellPid, 'the shell of the first test runs');
    const page = session.server.page('main');
    await open('kavro://signin');
    await page.waitReady({ href: /\/signin$/, timeout: 60000 });
    const authorization = await page.eval(`
      const client = new oidc.OidcClient(${CLIENT_SETTINGS});
      const request = await client.createSigninRequest({ state: { returnTo: '/sessions/42' } });
      return request.url;`);
    assert.ok(authorization.startsWith(`${PROVIDER}/auth?`), authorization);
    assert.match(authorization, /code_challenge_method=S256/);

    // A _blank link in the page would hand the address to the system browser
    // (popups.test.js clicks one); the bus started this shell without the
    // stand-in browser on its search path, so the test hands it over, as
    // the desktop would.
    const browsed = await run('xdg-open', [authorization], { env: gioEnv });
    const steps = fs.existsSync(gioEnv.STANDIN_BROWSER_LOG) ? fs.readFileSync(gioEnv.STANDIN_BROWSER_LOG, 'utf8') : '';
    assert.equal(browsed.code, 0, `the stand-in browser: ${browsed.stderr}\n${steps}`);
    assert.match(steps, /^handing on kavro:\/\/auth\/callback\?code=/m);

    await page.waitReady({ href: /\/auth\/callback\?code=/, timeout: 60000 });
    const signedIn = await page.eval('return await window.signedIn', { timeout: 60000 });
    assert.deepEqual(signedIn, { sub: 'racer-1', accessToken: true, state: { returnTo: '/sessions/42' } });
    assert.deepEqual(installedShells(), [shellPid]);
  });
});

describe('a page that handles links itself', () => {
  const session = Session.shared({ http: [Number(env.KAVRO_E2E_HTTP_PORT || 17811)] });

  // What another program on the bus (the desktop) sends.
  async function open(...links) {
    const list = `[${links.map((l) => `'${l}'`).join(', ')}]`;
    const sent = await run('gdbus', ['call', '--session', '--dest', IDENTIFIER, '--object-path', OBJECT_PATH,
      '--method', 'org.freedesktop.Application.Open', list, '{}'], { env: session.env });
    assert.equal(sent.code, 0, sent.stderr);
  }

  test('a page of the main window that subscribed gets the link instead of the navigation', { timeout: 120000 }, async () => {
    // The shell's own pages may subscribe to events.
    const shell = session.launch(env.KAVRO_E2E_SHELL_LOCAL);
    await shell.waitForWindow({ role: 'main' });
    const page = shell.page('main');
    await page.waitReady();
    await page.eval(`
      window.__links = [];
      window.__unlisten = await window.__BRIDGE__.event.listen(window.__BRIDGE__.event.BridgeEvent.OPEN_URL, (e) => window.__links.push(e.payload));
      return true;`);
    const before = await page.eval('return location.href');

    await open('kavro://a/../x', 'kavro://reports?lap=3#s2');
    await open('kavro:///refused');
    await open('kavro://reports?lap=4');
    const links = await shell.waitFor('two links in the page', async () => {
      const got = await page.eval('return window.__links');
      return got.length >= 2 && got;
    });
    assert.deepEqual(links, [{ url: 'kavro://reports?lap=3#s2' }, { url: 'kavro://reports?lap=4' }], 'accepted links only, in order');
    assert.equal(await page.eval('return location.href'), before, 'the page stayed');

    // Without the subscription the link navigates.
    await page.eval('window.__unlisten(); return true');
    await open('kavro://reports?lap=5');
    await page.waitReady({ href: /\/reports\?lap=5$/, timeout: 30000 });
  });
});
