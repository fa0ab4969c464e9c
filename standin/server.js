#!/usr/bin/env node
// The stand-in of the analytics web application: a few static pages served
// on loopback. Used by `make run` and, through `route`, by the end-to-end
// test server.
//
//   node standin/server.js [--port 17800] [--host 127.0.0.1]
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const ROOT = __dirname;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.svg': 'image/svg+xml',
};

// Routes of the web application to the files that answer them.
const PAGES = {
  '/app': 'app.html',
  '/app/': 'app.html',
  '/pro': 'pro.html',
  '/pro/': 'pro.html',
  '/favicon.ico': 'favicon.svg',
  '/favicon.svg': 'favicon.svg',
};
const STATIC = new Set(['style.css', 'app.js', 'pro.js', 'common.js']);

// The file that answers `pathname`, or null.
function route(pathname) {
  let file = PAGES[pathname];
  if (!file && pathname.startsWith('/static/') && STATIC.has(pathname.slice(8))) file = pathname.slice(8);
  if (!file) return null;
  return { file: path.join(ROOT, file), type: TYPES[path.extname(file)] };
}

function handle(req, res) {
  const url = new URL(req.url, 'http://localhost');
  const found = (req.method === 'GET' || req.method === 'HEAD') && route(url.pathname);
  if (!found) {
    res.writeHead(req.method === 'GET' || req.method === 'HEAD' ? 404 : 405, { 'Content-Type': 'text/plain' });
    res.end('not found\n');
    return;
  }
  const body = fs.readFileSync(found.file);
  res.writeHead(200, { 'Content-Type': found.type, 'Content-Length': body.length, 'Cache-Control': 'no-store' });
  res.end(req.method === 'HEAD' ? undefined : body);
}

function main(argv) {
  const arg = (name, fallback) => {
    const i = argv.indexOf(name);
    return i >= 0 && argv[i + 1] ? argv[i + 1] : fallback;
  };
  const port = Number(arg('--port', '17800'));
  const host = arg('--host', '127.0.0.1');
  const server = http.createServer(handle);
  server.on('error', (e) => {
    console.error(`stand-in: cannot listen on ${host}:${port}: ${e.message}`);
    process.exit(1);
  });
  server.listen(port, host, () => console.log(`stand-in: serving http://${host}:${port}/app`));
  for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => server.close(() => process.exit(0)));
}

module.exports = { route, handle };
if (require.main === module) main(process.argv.slice(2));
