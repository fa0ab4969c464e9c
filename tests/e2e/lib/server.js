// The test server: the stand-in web application (standin/) over http and
// https on fixed loopback ports, the test pages under /e2e/, and the page
// agent's endpoints. It records every request it sees.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const path = require('node:path');
const standin = require('../../../standin/server.js');
const { describePortHolder } = require('./ports');
const { waitFor } = require('./wait');

const PAGES_DIR = path.join(__dirname, '..', 'pages');
const AGENT_TAG = '<script src="/agent.js"></script>';
const CORS = { 'Access-Control-Allow-Origin': '*' };
const POLL_MS = 20000;

class TestServer {
  // listeners: [{ port, tls: { cert, key } | undefined }]
  constructor(listeners) {
    this.listeners = listeners;
    this.servers = [];
    this.requests = [];
    this.agents = new Map(); // label -> { page, href, seen }
    this.waiting = new Map(); // label -> [response]
    this.queued = new Map(); // label -> [job]
    this.jobs = new Map(); // id -> job
    this.nextJob = 1;
    this.held = { path: null, responses: [] };
    this.routes = new Map(); // pathname -> handler(req, res, url), added by a test
    this.served = new Map(); // pathname -> { type, body }
  }

  // Answers requests for `pathname` with `handler(req, res, url)` (a test's
  // own responses: attachments, slow or broken bodies).
  route(pathname, handler) {
    this.routes.set(pathname, handler);
  }

  // Answers `pathname` with a download of 30 KiB named `filename`, sent a
  // KiB every 100 ms: about three seconds, long enough to watch it run (its
  // progress shown, its page process killed meanwhile).
  routeSlowDownload(pathname, filename) {
    this.route(pathname, (req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Disposition': `attachment; filename="${filename}"`, 'Content-Length': String(30 * 1024) });
      let sent = 0;
      const timer = setInterval(() => {
        res.write(Buffer.alloc(1024, 1));
        if (++sent === 30) clearInterval(timer), res.end();
      }, 100);
      res.on('close', () => clearInterval(timer));
    });
  }

  // Answers GET `pathname` with `body` of media type `type` from now on; an
  // HTML page gets the page agent, as the stand-in's pages do.
  serve(pathname, type, body) {
    this.served.set(pathname, { type, body: Buffer.from(body) });
  }

  async start() {
    for (const { port, tls } of this.listeners) {
      const handler = (req, res) => this.handle(req, res, port, tls ? 'https' : 'http');
      const server = tls
        ? https.createServer({ cert: fs.readFileSync(tls.cert), key: fs.readFileSync(tls.key) }, handler)
        : http.createServer(handler);
      try {
        await new Promise((resolve, reject) => {
          server.once('error', (e) => {
            const who = e.code === 'EADDRINUSE' ? `; ${describePortHolder(port)}` : '';
            reject(new Error(`test server cannot listen on 127.0.0.1:${port}: ${e.message}${who}`));
          });
          server.listen(port, '127.0.0.1', resolve);
        });
      } catch (e) {
        await this.stop();
        throw e;
      }
      this.servers.push(server);
    }
    return this;
  }

  // Requests for `pathname` are taken in and left unanswered, as by a server
  // that accepts connections and never answers, until release().
  hold(pathname) {
    this.held.path = pathname;
  }

  release() {
    this.held.path = null;
    for (const res of this.held.responses.splice(0)) res.destroy();
  }

  async stop() {
    this.release();
    for (const responses of this.waiting.values()) for (const res of responses) res.destroy();
    for (const job of this.jobs.values()) job.fail(new Error('the test server stopped'));
    await Promise.all(this.servers.map((s) => new Promise((resolve) => (s.closeAllConnections(), s.close(resolve)))));
    this.servers = [];
  }

  handle(req, res, port, scheme) {
    const url = new URL(req.url, `${scheme}://127.0.0.1:${port}`);
    if (!url.pathname.startsWith('/agent/')) {
      this.requests.push({ method: req.method, path: url.pathname, query: url.search, port, scheme, headers: req.headers });
    }
    if (url.pathname === this.held.path) return void this.held.responses.push(res);
    if (this.routes.has(url.pathname)) return void this.routes.get(url.pathname)(req, res, url);
    if (req.method === 'OPTIONS') {
      res.writeHead(204, { ...CORS, 'Access-Control-Allow-Headers': '*', 'Access-Control-Allow-Methods': 'GET, POST' });
      return res.end();
    }
    if (url.pathname === '/agent/next') return this.agentPoll(url, req, res);
    if (url.pathname === '/agent/result') return this.agentResult(url, req, res);
    if (url.pathname === '/agent.js') return sendFile(res, path.join(PAGES_DIR, 'agent.js'), 'text/javascript');
    if (url.pathname.startsWith('/e2e/')) {
      const file = path.join(PAGES_DIR, path.normalize(url.pathname.slice(5)));
      if (file.startsWith(PAGES_DIR + path.sep) && fs.existsSync(file) && fs.statSync(file).isFile()) {
        return sendFile(res, file, typeOf(file));
      }
    }
    const served = req.method === 'GET' && this.served.get(url.pathname);
    if (served) return sendPage(res, served.body, served.type);
    const found = req.method === 'GET' && standin.route(url.pathname);
    if (!found) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      return res.end('not found\n');
    }
    sendPage(res, fs.readFileSync(found.file), found.type);
  }

  // Requests seen so far that match { method, path, port, scheme } (all optional).
  requestsMatching(filter = {}) {
    return this.requests.filter((r) => Object.entries(filter).every(([k, v]) => (v instanceof RegExp ? v.test(r[k]) : r[k] === v)));
  }

  waitForRequest(filter, { timeout = 15000, abort } = {}) {
    return waitFor(`a request ${JSON.stringify(filter)} at the test server`, () => this.requestsMatching(filter)[0], {
      timeout,
      abort,
      describe: () => this.requests.map((r) => `${r.method} ${r.scheme}:${r.port}${r.path}${r.query}`).join(', ') || 'no requests',
    });
  }

  // ---- the page agent (pages/agent.js) ----

  page(label) {
    return new PageHandle(this, label);
  }

  describeAgents() {
    const list = [...this.agents].map(([label, a]) => `"${label}" at ${a.href}`);
    return list.length ? `agents seen: ${list.join('; ')}` : 'no page agent has called in';
  }

  agentPoll(url, req, res) {
    const label = url.searchParams.get('label') || '';
    this.agents.set(label, { page: url.searchParams.get('page'), href: url.searchParams.get('href'), seen: Date.now() });
    const job = (this.queued.get(label) || []).shift();
    if (job) return this.deliver(job, res, url.searchParams.get('page'));
    const list = this.waiting.get(label) || [];
    list.push(res);
    this.waiting.set(label, list);
    const drop = () => {
      const i = list.indexOf(res);
      if (i >= 0) list.splice(i, 1);
    };
    res.on('close', drop);
    setTimeout(() => {
      if (list.includes(res)) {
        drop();
        res.writeHead(204, CORS);
        res.end();
      }
    }, POLL_MS).unref();
  }

  deliver(job, res, page) {
    job.deliveredTo = page;
    res.writeHead(200, { ...CORS, 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' });
    res.end(JSON.stringify({ id: job.id, body: job.body }));
  }

  submit(label, body, timeout) {
    return new Promise((resolve, reject) => {
      const job = { id: this.nextJob++, label, body };
      const finish = () => {
        clearTimeout(job.timer);
        this.jobs.delete(job.id);
        const q = this.queued.get(label) || [];
        if (q.includes(job)) q.splice(q.indexOf(job), 1);
      };
      job.done = (value) => (finish(), resolve(value));
      job.fail = (error) => (finish(), reject(error));
      job.timer = setTimeout(() => {
        const where = job.deliveredTo ? 'the page took the script but sent no result' : 'no page of that label took the script';
        job.fail(new Error(`no answer from the page of window "${label}" within ${timeout} ms (${where}; ${this.describeAgents()})`));
      }, timeout);
      this.jobs.set(job.id, job);
      const waiter = (this.waiting.get(label) || []).shift();
      if (waiter) this.deliver(job, waiter);
      else this.queued.set(label, [...(this.queued.get(label) || []), job]);
    });
  }

  agentResult(url, req, res) {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      res.writeHead(204, CORS);
      res.end();
      const job = this.jobs.get(Number(url.searchParams.get('id')));
      if (!job) return;
      const result = JSON.parse(Buffer.concat(chunks).toString('utf8'));
      if (result.ok) job.done(result.value);
      else job.fail(Object.assign(new Error(`the page of window "${job.label}" threw: ${result.error}`), { pageError: result.error }));
    });
  }
}

// One window's page, driven through the agent.
class PageHandle {
  constructor(server, label) {
    this.server = server;
    this.label = label;
  }

  // Runs `body` as an async function in the page; resolves with its JSON
  // result, rejects with an Error whose `pageError` is what the page threw.
  eval(body, { timeout = 15000 } = {}) {
    return this.server.submit(this.label, body, timeout);
  }

  // Waits until the page's agent has called in (optionally from an address
  // matching `href`).
  waitReady({ href, timeout = 15000, abort } = {}) {
    return waitFor(
      `the page agent of window "${this.label}"${href ? ` at ${href}` : ''}`,
      () => {
        const a = this.server.agents.get(this.label);
        return a && (!href || href.test(a.href)) ? a : undefined;
      },
      { timeout, abort, describe: () => this.server.describeAgents() },
    );
  }
}

function sendPage(res, body, type) {
  if (type.startsWith('text/html')) body = Buffer.from(body.toString('utf8').replace('</head>', `${AGENT_TAG}\n</head>`));
  res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
  res.end(body);
}

function sendFile(res, file, type) {
  res.writeHead(200, { ...CORS, 'Content-Type': type, 'Cache-Control': 'no-store' });
  res.end(fs.readFileSync(file));
}

function typeOf(file) {
  return { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json' }[path.extname(file)] || 'application/octet-stream';
}

module.exports = { TestServer };
