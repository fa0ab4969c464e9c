// A program's process tree read from /proc: for counting a shell's web
// processes and summing its memory.
'use strict';
const fs = require('node:fs');

// `pid` followed by every process below it.
function processTree(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  return tree;
}

// Whether `pid` is one of the engine's web processes (the kernel keeps 15
// characters of the name).
function isWebProcess(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
  } catch {
    return false;
  }
}

const webProcesses = (pid) => processTree(pid).filter(isWebProcess);

module.exports = { processTree, isWebProcess, webProcesses };
