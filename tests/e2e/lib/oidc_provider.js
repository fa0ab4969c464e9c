// A real OpenID Connect provider on loopback (oidc-provider, from the npm
// registry), for the tests' sign-ins. Its test account agrees to whatever a
// client asks. The sign-in either ends at once (`signIn: 'at once'`) or asks
// for a login and a password on a page of its own (`signIn: 'form'`),
// titled "Sign-in": the password is PASSWORD, and `pageHead` goes into that
// page's head (a test's page agent, say).
//
//   const provider = await startProvider({ issuer: 'http://127.0.0.1:17813', port: 17813,
//     clients: [{ client_id: 'app', ... }], corsOrigin: 'http://127.0.0.1:17811' });
//   ...
//   await provider.close();
'use strict';
const http = require('node:http');

const ACCOUNT = 'racer-1';
const PASSWORD = 'pit-lane-42';

// The sign-in page: plain fields at fixed places, so that a test can click
// and type into them as a user does.
function signInPage(uid, pageHead, failed) {
  const field = (top) => `position:absolute;left:20px;top:${top}px;width:300px;height:32px;font-size:18px`;
  return `<!doctype html><html><head><meta charset="utf-8"><title>Sign-in</title>${pageHead}</head>
<body style="margin:0">
<form id="sign-in" method="post" action="/interaction/${uid}/login">
<input id="login" name="login" autocomplete="username" style="${field(20)}">
<input id="password" name="password" type="password" autocomplete="current-password" style="${field(70)}">
<button id="submit" type="submit" style="${field(120)}">Sign in</button>
${failed ? '<p id="failed" style="position:absolute;top:170px;left:20px">Wrong password</p>' : ''}
</form></body></html>`;
}

function readForm(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(new URLSearchParams(Buffer.concat(chunks).toString('utf8'))));
    req.on('error', reject);
  });
}

async function startProvider({ issuer, port, clients, corsOrigin, signIn = 'at once', pageHead = '', cookieKey = 'kavro-e2e' }) {
  const { default: Provider } = await import('oidc-provider');
  const provider = new Provider(issuer, {
    clients,
    // The web application's pages exchange the code from their own origin.
    clientBasedCORS: (ctx, origin) => origin === corsOrigin,
    findAccount: async (ctx, sub) => ({ accountId: sub, claims: async () => ({ sub }) }),
    interactions: { url: (ctx, interaction) => `/interaction/${interaction.uid}` },
    features: { devInteractions: { enabled: false } },
    cookies: { keys: [cookieKey] },
  });
  const callback = provider.callback();

  const consent = async (details) => {
    const grant = details.grantId
      ? await provider.Grant.find(details.grantId)
      : new provider.Grant({ accountId: details.session.accountId, clientId: details.params.client_id });
    const missing = details.prompt.details;
    if (missing.missingOIDCScope) grant.addOIDCScope(missing.missingOIDCScope.join(' '));
    if (missing.missingOIDCClaims) grant.addOIDCClaims(missing.missingOIDCClaims);
    return { consent: { grantId: await grant.save() } };
  };
  const interact = async (req, res) => {
    const details = await provider.interactionDetails(req, res);
    if (details.prompt.name !== 'login') {
      return provider.interactionFinished(req, res, await consent(details), { mergeWithLastSubmission: false });
    }
    if (signIn === 'at once') {
      return provider.interactionFinished(req, res, { login: { accountId: ACCOUNT } }, { mergeWithLastSubmission: false });
    }
    if (req.method === 'POST' && req.url.endsWith('/login')) {
      const form = await readForm(req);
      if (form.get('password') === PASSWORD) {
        return provider.interactionFinished(req, res, { login: { accountId: form.get('login') || ACCOUNT } },
          { mergeWithLastSubmission: false });
      }
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      return res.end(signInPage(details.uid, pageHead, true));
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(signInPage(details.uid, pageHead, false));
  };
  const server = http.createServer((req, res) => {
    if (req.url.startsWith('/interaction/')) {
      interact(req, res).catch((e) => {
        res.writeHead(500, { 'Content-Type': 'text/plain' });
        res.end(String(e.stack || e));
      });
    } else {
      callback(req, res);
    }
  });
  await new Promise((resolve, reject) => server.once('error', reject).listen(port, '127.0.0.1', resolve));
  return {
    server,
    close: () => new Promise((resolve) => (server.closeAllConnections(), server.close(resolve))),
  };
}

module.exports = { startProvider, ACCOUNT, PASSWORD };
