// Tray entries on the session bus, through tray.py (python3-gi).
'use strict';
const { execFile } = require('node:child_process');
const path = require('node:path');

const HELPER = path.join(__dirname, 'tray.py');
const PYTHON = process.env.KAVRO_E2E_PYTHON || '/usr/bin/python3';

class Tray {
  constructor(env) {
    this.env = env;
  }

  run(args) {
    return new Promise((resolve, reject) => {
      execFile(PYTHON, [HELPER, ...args], { env: this.env, timeout: 15000, maxBuffer: 16 << 20 }, (error, stdout, stderr) => {
        if (error) reject(new Error(`tray.py ${args.join(' ')} failed: ${stderr.trim() || error.message}`));
        else resolve(JSON.parse(stdout));
      });
    });
  }

  // [{ name, pid, props: { ToolTip: {title, ...}, IconPixmap: [{width, height, bytes}], Menu, ... } }]
  entries(pid) {
    return this.run(pid === undefined ? ['entries'] : ['entries', '--pid', String(pid)]);
  }

  // The menu of an entry as { id, label, type, enabled, visible, children }.
  async menu(entry) {
    const { root } = await this.run(['menu', entry.name, menuPath(entry)]);
    const simplify = (node) => ({ id: node.id, ...node.props, children: node.children.map(simplify) });
    return simplify(root);
  }

  click(entry, itemId) {
    return this.run(['click', entry.name, menuPath(entry), String(itemId)]);
  }
}

function menuPath(entry) {
  const menu = entry.props && entry.props.Menu;
  return menu && menu !== '/' ? menu : '/MenuBar';
}

module.exports = { Tray };
