#!/usr/bin/env node
// A stand-in for the system browser, installed on PATH as `xdg-open` by the
// tests of links into the application: it opens one http(s) address and
// follows the server's redirects (keeping the cookies the server sets, as a
// browser would) until one leads to a link of another scheme, which it hands
// to the desktop with `gio open`, as a browser hands such links on.
//
//   xdg-open <address>      (STANDIN_BROWSER_LOG: a file it appends each step to)
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');

const MAX_STEPS = 20;

function log(line) {
  if (process.env.STANDIN_BROWSER_LOG) fs.appendFileSync(process.env.STANDIN_BROWSER_LOG, `${line}\n`);
}

// Cookies by name, with the path they were set for (one host per test).
const jar = new Map();

function cookiesFor(url) {
  return [...jar.values()].filter((c) => url.pathname.startsWith(c.path)).map((c) => `${c.name}=${c.value}`).join('; ');
}

function keep(setCookies, url) {
  for (const header of setCookies) {
    const [pair, ...attributes] = header.split(';').map((part) => part.trim());
    const eq = pair.indexOf('=');
    const name = pair.slice(0, eq);
    const value = pair.slice(eq + 1);
    const pathAttribute = attributes.find((a) => /^path=/i.test(a));
    const expired = attributes.some((a) => /^expires=/i.test(a) && Date.parse(a.slice(8)) < Date.now()) || attributes.some((a) => /^max-age=0$/i.test(a));
    const path = pathAttribute ? pathAttribute.slice(5) : url.pathname.replace(/\/[^/]*$/, '/') || '/';
    if (expired || value === '') jar.delete(name);
    else jar.set(name, { name, value, path });
  }
}

async function browse(address) {
  let url = new URL(address);
  for (let step = 0; step < MAX_STEPS; ++step) {
    if (url.protocol !== 'http:' && url.protocol !== 'https:') {
      log(`handing on ${url.href}`);
      execFileSync('gio', ['open', url.href], { stdio: 'inherit' });
      return;
    }
    log(`GET ${url.href}`);
    const response = await fetch(url, { redirect: 'manual', headers: { cookie: cookiesFor(url) } });
    keep(response.headers.getSetCookie(), url);
    const location = response.headers.get('location');
    if (response.status < 300 || response.status >= 400 || !location) {
      log(`stopped at ${response.status} ${url.href}: ${(await response.text()).slice(0, 500)}`);
      process.exitCode = 1;
      return;
    }
    url = new URL(location, url);
  }
  log(`more than ${MAX_STEPS} redirects`);
  process.exitCode = 1;
}

browse(process.argv[2]).catch((e) => {
  log(`failed: ${e.stack || e}`);
  process.exitCode = 1;
});
