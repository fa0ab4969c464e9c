// Who holds a local TCP port: read from the kernel's socket tables
// (/proc/net/tcp, /proc/net/tcp6) and the processes' open files
// (/proc/<pid>/fd), so that a test server that cannot listen says plainly
// which port is taken and by whom.
'use strict';
const fs = require('node:fs');

// TCP states of /proc/net/tcp (include/net/tcp_states.h).
const STATES = {
  '01': 'ESTABLISHED', '02': 'SYN_SENT', '03': 'SYN_RECV', '04': 'FIN_WAIT1', '05': 'FIN_WAIT2', '06': 'TIME_WAIT',
  '07': 'CLOSE', '08': 'CLOSE_WAIT', '09': 'LAST_ACK', '0A': 'LISTEN', '0B': 'CLOSING',
};

// Sockets whose local port is `port`: [{ state, inode }].
function socketsOnPort(port) {
  const hex = port.toString(16).toUpperCase().padStart(4, '0');
  const found = [];
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text = '';
    try {
      text = fs.readFileSync(table, 'utf8');
    } catch {
      continue;
    }
    for (const line of text.split('\n').slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields.length < 10 || fields[1].split(':')[1] !== hex) continue;
      found.push({ state: STATES[fields[3]] || fields[3], inode: fields[9] });
    }
  }
  return found;
}

// Processes that have one of `inodes` open: [{ pid, command }]. Only the
// processes this user may look into can be named.
function processesWithSockets(inodes) {
  const wanted = new Set([...inodes].filter((inode) => inode !== '0').map((inode) => `socket:[${inode}]`));
  const holders = [];
  if (!wanted.size) return holders;
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let fds = [];
    try {
      fds = fs.readdirSync(`/proc/${pid}/fd`);
    } catch {
      continue;
    }
    const holds = fds.some((fd) => {
      try {
        return wanted.has(fs.readlinkSync(`/proc/${pid}/fd/${fd}`));
      } catch {
        return false;
      }
    });
    if (holds) holders.push({ pid: Number(pid), command: commandLine(pid) });
  }
  return holders;
}

function commandLine(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean).join(' ');
    return text.length > 160 ? `${text.slice(0, 160)}…` : text;
  } catch {
    return '?';
  }
}

// One sentence on who holds `port`.
function describePortHolder(port) {
  const sockets = socketsOnPort(port);
  if (!sockets.length) return `no socket on port ${port} is in the kernel's tables any more`;
  const states = [...new Set(sockets.map((s) => s.state))].join(', ');
  const holders = processesWithSockets(sockets.map((s) => s.inode));
  if (holders.length) {
    return `port ${port} is held (${states}) by ${holders.map((h) => `pid ${h.pid} (${h.command})`).join(', ')}`;
  }
  const why = sockets.every((s) => s.inode === '0')
    ? 'a connection the kernel still keeps after its process let go of it'
    : 'a process this user cannot look into';
  return `port ${port} is held (${states}) by ${why}`;
}

module.exports = { describePortHolder };
