// Processes a test session starts, each in a process group of its own, so
// that ending one also ends whatever it started (a shell's web processes).
// Every group is killed at teardown, when this process exits, and, through a
// watchdog, even when this process is killed without a chance to clean up.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { sleep } = require('./wait');

const WATCHDOG = `
parent=$1 list=$2 scratch=$3
while kill -0 "$parent" 2>/dev/null; do sleep 0.5; done
if [ -f "$list" ]; then
  while read -r group; do [ -n "$group" ] && kill -KILL -- "-$group" 2>/dev/null; done < "$list"
fi
rm -rf -- "$scratch"
`;

class OwnedProcesses {
  constructor(scratchDir) {
    this.listFile = path.join(scratchDir, 'process-groups');
    this.groups = new Set();
    this.watchdog = spawn('bash', ['-c', WATCHDOG, 'e2e-watchdog', String(process.pid), this.listFile, scratchDir], {
      detached: true,
      stdio: 'ignore',
    });
    this.watchdog.unref();
    this.onExit = () => this.killAllNow();
    process.on('exit', this.onExit);
  }

  // Starts `command` as the leader of a new process group.
  spawn(command, args, options = {}) {
    const child = spawn(command, args, { ...options, detached: true });
    if (child.pid) {
      this.groups.add(child.pid);
      this.save();
    }
    return child;
  }

  // Ends the group led by `child`: SIGTERM, then SIGKILL after `graceMs`.
  async end(child, graceMs = 3000) {
    if (!child.pid || !this.groups.has(child.pid)) return;
    const exited = child.exitCode !== null || child.signalCode !== null;
    signalGroup(child.pid, 'SIGTERM');
    if (!exited) {
      const deadline = Date.now() + graceMs;
      while (child.exitCode === null && child.signalCode === null && Date.now() < deadline) await sleep(25);
    }
    // Whatever is left of the group (the leader or its children) goes now.
    signalGroup(child.pid, 'SIGKILL');
    this.groups.delete(child.pid);
    this.save();
  }

  killAllNow() {
    for (const group of this.groups) signalGroup(group, 'SIGKILL');
    this.groups.clear();
  }

  async close() {
    this.killAllNow();
    process.removeListener('exit', this.onExit);
    if (this.watchdog.exitCode === null) {
      try {
        process.kill(this.watchdog.pid, 'SIGKILL');
      } catch {}
    }
  }

  save() {
    fs.writeFileSync(this.listFile, [...this.groups].join('\n') + '\n');
  }
}

function signalGroup(group, signal) {
  try {
    process.kill(-group, signal);
  } catch {}
}

module.exports = { OwnedProcesses };
