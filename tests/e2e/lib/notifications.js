// A stand-in desktop notification service on the session's bus
// (notifications.py, python3-gi): what the shell asked it to show, and a
// user's click on an action.
'use strict';
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { waitFor } = require('./wait');

const HELPER = path.join(__dirname, 'notifications.py');
const PYTHON = process.env.KAVRO_E2E_PYTHON || '/usr/bin/python3';

class NotificationService {
  // Starts the stand-in in `session` and waits until it owns its name.
  static async start(session) {
    const service = new NotificationService(session);
    service.child = session.owned.spawn(PYTHON, [HELPER, 'serve', service.record], { env: session.env, stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    service.child.stderr.on('data', (d) => (errors += d));
    await waitFor('the stand-in notification service to own its name', () => service.lines().some((l) => l.ready), {
      timeout: 15000,
      abort: () => service.child.exitCode !== null && `notifications.py exited with status ${service.child.exitCode}: ${errors.trim()}`,
    });
    return service;
  }

  constructor(session) {
    this.session = session;
    this.record = path.join(session.scratch, `notifications-${Date.now()}.jsonl`);
  }

  lines() {
    if (!fs.existsSync(this.record)) return [];
    return fs.readFileSync(this.record, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
  }

  // Every Notify call so far, in order.
  shown() {
    return this.lines().filter((l) => l.id !== undefined);
  }

  // The first notification shown that `match` accepts, once there is one.
  waitFor(what, match, { timeout = 30000 } = {}) {
    return waitFor(`a notification: ${what}`, () => this.shown().find(match), {
      timeout,
      describe: () => JSON.stringify(this.shown().map(({ hints, ...rest }) => rest)),
    });
  }

  // A user's click on the action `key` of notification `id`.
  invoke(id, key) {
    return new Promise((resolve, reject) => {
      execFile(PYTHON, [HELPER, 'invoke', String(id), key], { env: this.session.env, timeout: 15000 }, (error, stdout, stderr) => {
        if (error) reject(new Error(`notifications.py invoke ${id} ${key} failed: ${stderr.trim() || error.message}`));
        else resolve();
      });
    });
  }

  async stop() {
    await this.session.owned.end(this.child, 1000);
  }
}

module.exports = { NotificationService };
