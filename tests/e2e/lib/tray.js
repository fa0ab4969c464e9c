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
    return (await this.layout(entry)).root;
  }

  // The menu and its revision: { revision, root }.
  async layout(entry) {
    const { revision, root } = await this.run(['menu', entry.name, menuPath(entry)]);
    const simplify = (node) => ({ id: node.id, ...node.props, children: node.children.map(simplify) });
    return { revision, root: simplify(root) };
  }

  click(entry, itemId) {
    return this.run(['click', entry.name, menuPath(entry), String(itemId)]);
  }

  // Activates the entry itself, as a primary click on it at (x, y).
  activate(entry, x, y) {
    return this.run(['activate', entry.name, String(x), String(y)]);
  }

  // GetGroupProperties naming `count` ids, `ids` over and over: { ids } answered.
  groupProperties(entry, count, ids) {
    return this.run(['group-properties', entry.name, menuPath(entry), String(count), ...ids.map(String)]);
  }

  // EventGroup of `count` events, `events` ([id, 'clicked'], ...) over and
  // over: { errors }, the ids reported unknown.
  eventGroup(entry, count, events) {
    return this.run(['event-group', entry.name, menuPath(entry), String(count), ...events.map(([id, event]) => `${id}:${event}`)]);
  }

  // The entries of `entries` that carry a menu, each with its menu.
  async withMenus(entries) {
    const out = [];
    for (const entry of entries) {
      const menu = await this.menu(entry).catch(() => null);
      if (menu && menu.children.length) out.push({ entry, menu });
    }
    return out;
  }

  // Chooses the item with this label in the menu of `entry`, as a panel would.
  async choose({ entry, menu }, label) {
    const item = menu.children.find((c) => c.label === label);
    if (!item) throw new Error(`no tray menu item "${label}" in ${JSON.stringify(menu.children.map((c) => c.label))}`);
    await this.click(entry, item.id);
  }
}

function menuPath(entry) {
  const menu = entry.props && entry.props.Menu;
  return menu && menu !== '/' ? menu : '/MenuBar';
}

module.exports = { Tray };
