// Menus and tray entries that the shell's own pages make through the page
// API's `menu` and `tray` namespaces: a page's tray entry and its menu read
// and clicked on the session bus as a panel would, a window menu and a
// context menu chosen from with real input, each gone with its document.
'use strict';
const assert = require('node:assert/strict');
const { before, describe, test } = require('node:test');
const { localShell } = require('./lib/local_shell');
const { inPage } = require('./lib/page_prelude');

// Page code: handlers made by record(tag) append what they are handed to
// window.__seen, tagged; seen(tag) is what one of them got.
const RECORDER = `
  const api = window.__BRIDGE__;
  const { Menu, Submenu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem } = api.menu;
  const { TrayIcon } = api.tray;
  window.__seen = window.__seen || [];
  window.__made = window.__made || {};
  const record = (tag) => (value) => { window.__seen.push({ tag, value }); };
  const square = (side, rgba) => api.image.Image.new(new Uint8Array(side * side * 4).map((_, i) => rgba[i % 4]), side, side);
`;
const run = (shell, label, body) => inPage(shell, label, RECORDER + body);

function waitSeen(shell, label, what, check) {
  let last = [];
  return shell.waitFor(`${what} in the page of "${label}"`, async () => {
    last = await run(shell, label, 'return window.__seen;');
    return check(last) ? last : undefined;
  }, { describe: () => JSON.stringify(last) });
}

// The page's entry (Id `id`) among the shell's tray entries, or undefined.
async function pageEntry(shell, id) {
  return (await shell.trayEntries()).find((e) => e.props && e.props.Id === id);
}

function waitEntry(shell, id, present = true) {
  return shell.waitFor(`the tray entry "${id}" ${present ? 'on' : 'off'} the bus`, async () => {
    const entry = await pageEntry(shell, id);
    return present ? entry : entry === undefined;
  });
}

// A menu layout as "label[toggle]{enabled}" lines, children indented.
function describeMenu(node, depth = 0) {
  return node.children.map((c) => {
    const mark = c['toggle-type'] ? `[${c['toggle-state'] ? 'x' : ' '}]` : '';
    const text = c.type === 'separator' ? '-' : c.label;
    const off = c.enabled === false ? ' (off)' : '';
    const sub = c['children-display'] === 'submenu' ? '\n' + describeMenu(c, depth + 1) : '';
    return '  '.repeat(depth) + mark + text + off + sub;
  }).join('\n');
}

// Opens the first menu of a window's menu bar with a click and chooses its
// first item with the keyboard, as a user would.
async function chooseFromMenuBar(session, win) {
  const g = await win.geometry();
  await win.activate();
  // The pointer may be where the click goes already, which xdotool would wait for.
  await session.x11.run('xdotool', ['mousemove', '--sync', '0', '0']);
  await session.x11.click(g.x + 12, g.y + 10);
  await session.x11.run('xdotool', ['key', 'Down', 'Return']);
}

describe('menus and tray entries made by pages', () => {
  const local = localShell({ windows: ['charts_mt'] });
  let shell, session;
  before(() => ({ shell, session } = local));

  test('a page tray entry is on the bus with its icon and menu; clicks reach its handlers and changes show under a new revision', { timeout: 60000 }, async () => {
    await run(shell, 'charts_mt', `
      const pause = await MenuItem.new({ id: 'pause', text: 'Pause', accelerator: 'Ctrl+P', action: record('item') });
      const follow = await CheckMenuItem.new({ id: 'follow', text: 'Follow car', checked: false, action: record('item') });
      const flag = await IconMenuItem.new({ id: 'flag', text: 'Flag', icon: await square(8, [0, 255, 0, 255]) });
      const session = await Submenu.new({ text: 'Session', items: [await PredefinedMenuItem.new({ item: 'Separator' }), flag] });
      const menu = await Menu.new({ items: [pause, follow] });
      await menu.append(session);
      const icon = await square(16, [255, 0, 0, 255]);
      const tray = await TrayIcon.new({ id: 'e2e-live', tooltip: 'Live timing', title: 'P1', icon, menu, menuOnLeftClick: false, action: record('tray') });
      Object.assign(window.__made, { pause, follow, menu, tray });
      return tray.id;`);
    const entry = await waitEntry(shell, 'e2e-live');
    assert.equal(entry.props.ToolTip.title, 'Live timing');
    assert.equal(entry.props.Title, 'P1');
    assert.equal(entry.props.ItemIsMenu, false);
    assert.deepEqual(entry.props.IconPixmap, [{ width: 16, height: 16, bytes: 16 * 16 * 4 }]);
    const first = await session.tray.layout(entry);
    assert.equal(describeMenu(first.root), 'Pause\n[ ]Follow car\nSession\n  -\n  Flag');
    const [pauseNode, followNode, sessionNode] = first.root.children;
    assert.deepEqual(pauseNode.shortcut, [['Control', 'p']]);
    assert.ok(sessionNode.children[1]['icon-data']?.bytes > 8, `the icon item carries PNG bytes: ${JSON.stringify(sessionNode)}`);

    // A click in the panel reaches the item's handler; a check item turns over and says so.
    await session.tray.click(entry, pauseNode.id);
    await session.tray.click(entry, followNode.id);
    await waitSeen(shell, 'charts_mt', 'both choices', (s) => s.filter((r) => r.tag === 'item').length === 2);
    assert.deepEqual((await run(shell, 'charts_mt', 'return window.__seen;')).map((r) => r.value), ['pause', 'follow']);
    assert.equal(await run(shell, 'charts_mt', 'return await window.__made.follow.isChecked();'), true);
    const checked = await session.tray.layout(entry);
    assert.ok(checked.revision > first.revision, `revision ${checked.revision} after ${first.revision}`);
    assert.equal(describeMenu(checked.root), 'Pause\n[x]Follow car\nSession\n  -\n  Flag');

    // Changes through the page API show at once, each under a new revision.
    await run(shell, 'charts_mt', `
      const { pause, follow, tray } = window.__made;
      await pause.setText('Resume');
      await pause.setEnabled(false);
      await follow.setChecked(false);
      await tray.setTooltip('Paused');
      await tray.setTitle(null);
      await tray.setShowMenuOnLeftClick(true);`);
    const changed = await session.tray.layout(entry);
    assert.ok(changed.revision > checked.revision);
    assert.equal(describeMenu(changed.root), 'Resume (off)\n[ ]Follow car\nSession\n  -\n  Flag');
    const props = (await pageEntry(shell, 'e2e-live')).props;
    assert.equal(props.ToolTip.title, 'Paused');
    assert.equal(props.Title, '');
    assert.equal(props.ItemIsMenu, true);

    // Activating the entry itself (no menu on the left) reaches the tray's handler.
    await run(shell, 'charts_mt', 'await window.__made.tray.setShowMenuOnLeftClick(false);');
    await session.tray.activate(entry, 12, 34);
    const [click] = (await waitSeen(shell, 'charts_mt', 'the click', (s) => s.some((r) => r.tag === 'tray'))).filter((r) => r.tag === 'tray');
    assert.deepEqual(click.value, { type: 'Click', id: 'e2e-live', position: { x: 12, y: 34 }, rect: { position: { x: 12, y: 34 }, size: { width: 0, height: 0 } }, button: 'Left', buttonState: 'Up' });

    // A new icon and a new menu.
    const before = (await session.tray.layout(entry)).revision;
    await run(shell, 'charts_mt', `
      const { tray } = window.__made;
      await tray.setIcon(await square(24, [0, 0, 0, 255]));
      await tray.setIconAsTemplate(true);
      await tray.setIconWithAsTemplate(await square(20, [9, 9, 9, 255]), false);
      await tray.setTempDirPath('/nowhere/in/particular');
      await tray.setMenu(await Menu.new({ items: [await MenuItem.new({ text: 'Only this' })] }));`);
    const replaced = await session.tray.layout(entry);
    assert.ok(replaced.revision > before);
    assert.equal(describeMenu(replaced.root), 'Only this');
    assert.deepEqual((await pageEntry(shell, 'e2e-live')).props.IconPixmap, [{ width: 20, height: 20, bytes: 20 * 20 * 4 }]);

    // Hidden, it leaves the bus; shown, it comes back; closed, it is gone.
    await run(shell, 'charts_mt', 'await window.__made.tray.setVisible(false);');
    await waitEntry(shell, 'e2e-live', false);
    await run(shell, 'charts_mt', 'await window.__made.tray.setVisible(true);');
    await waitEntry(shell, 'e2e-live');
    const closed = await run(shell, 'charts_mt', `
      const { tray } = window.__made;
      const found = await TrayIcon.getById('e2e-live');
      await tray.close();
      return { found: found && found.rid === tray.rid, after: await TrayIcon.getById('e2e-live'),
               again: await tray.setTitle('x').then(() => 'answered', (e) => String(e)) };`);
    assert.deepEqual(closed, { found: true, after: null, again: `resource \`${await run(shell, 'charts_mt', 'return window.__made.tray.rid;')}\` not found` });
    await waitEntry(shell, 'e2e-live', false);
    await run(shell, 'charts_mt', "await TrayIcon.new({ id: 'e2e-by-id' });");
    await waitEntry(shell, 'e2e-by-id');
    assert.equal(await run(shell, 'charts_mt', "return await TrayIcon.removeById('e2e-by-id');"), null);
    await waitEntry(shell, 'e2e-by-id', false);
    assert.equal((await shell.trayEntries()).length, 2, "the shell's own two entries stay");
  });

  test('the menu namespace answers as the page API expects, and bad input gets a clear error', { timeout: 60000 }, async () => {
    const outcome = await run(shell, 'main', `
      const a = await MenuItem.new({ id: 'a', text: 'A' });
      const b = await MenuItem.new({ id: 'b', text: 'B' });
      const c = await CheckMenuItem.new({ id: 'c', text: 'C', checked: true });
      const sub = await Submenu.new({ id: 'sub', text: 'Sub', items: [c] });
      const menu = await Menu.new({ items: [b] });
      await menu.prepend(a);
      await menu.insert([sub], 1);
      const ids = async () => (await menu.items()).map((i) => i.id + ':' + i.kind);
      const before = await ids();
      const gotten = await menu.get('c');
      const removed = await menu.removeAt(0);
      await menu.remove(b);
      await sub.setIcon(await square(4, [0, 0, 255, 255]));
      await c.setAccelerator('Shift+F2');
      await sub.setText('Renamed');
      const standard = await Menu.default();
      const failure = (p) => p.then(() => 'answered', (e) => String(e));
      let deep = await Submenu.new({ text: 'deepest' });
      for (let i = 0; i < 30; i++) deep = await Submenu.new({ text: String(i), items: [deep] });
      const tooDeep = await Menu.new({ items: [deep] });
      return {
        before, gotten: gotten.id + ':' + gotten.kind + ':' + (await gotten.isChecked()), removed: removed.id,
        after: await ids(), text: await sub.text(), enabled: await sub.isEnabled(),
        standard: (await standard.items()).map((i) => i.kind + ':' + i.text),
        help: await sub.setAsHelpMenuForNSApp(), windows: await sub.setAsWindowsMenuForNSApp(),
        selfAppend: await failure(sub.append(sub)),
        menuInMenu: await failure(sub.append(menu)),
        badAccelerator: await failure(a.setAccelerator('Ctrl+Nope')),
        tooDeep: await failure(tooDeep.setAsWindowMenu()),
        closed: await (async () => { await a.close(); return failure(a.text()); })(),
      };`);
    assert.deepEqual(outcome.before, ['a:MenuItem', 'sub:Submenu', 'b:MenuItem']);
    assert.equal(outcome.gotten, 'c:Check:true');
    assert.equal(outcome.removed, 'a');
    assert.deepEqual(outcome.after, ['sub:Submenu']);
    assert.equal(outcome.text, 'Renamed');
    assert.equal(outcome.enabled, true);
    assert.deepEqual(outcome.standard.map((s) => s.split(':')[0]), ['Submenu', 'Submenu', 'Submenu', 'Submenu', 'Submenu', 'Submenu']);
    assert.equal(outcome.help, null);
    assert.equal(outcome.windows, null);
    assert.match(outcome.selfAppend, /holds this menu: a menu cannot be an item of itself$/);
    assert.equal(outcome.menuInMenu, 'a Menu cannot be an item of another menu: make it a Submenu');
    assert.equal(outcome.badAccelerator, 'invalid accelerator `Ctrl+Nope`: unknown key `Nope`');
    assert.equal(outcome.tooDeep, 'a menu nested deeper than 16 submenus cannot be shown');
    assert.match(outcome.closed, /^resource `\d+` not found$/);
  });

  test("a window menu replaces the window's menu bar, a context menu opens over the page, and both are chosen from with real input", { timeout: 60000 }, async () => {
    const win = await shell.waitForWindow({ role: 'charts_mt' });
    await run(shell, 'charts_mt', `
      const run = await MenuItem.new({ id: 'run-check', text: 'Run check', action: record('menu') });
      const tools = await Submenu.new({ text: 'Tools', items: [run] });
      window.__made.bar = await Menu.new({ items: [tools] });
      await window.__made.bar.setAsWindowMenu();`);
    await chooseFromMenuBar(session, win);
    await waitSeen(shell, 'charts_mt', 'the window menu item', (s) => s.some((r) => r.tag === 'menu' && r.value === 'run-check'));

    // A context menu at a point of the page, chosen from with the keyboard.
    await run(shell, 'charts_mt', `
      const lap = await MenuItem.new({ id: 'copy-lap', text: 'Copy lap', action: record('popup') });
      const menu = await Menu.new({ items: [lap] });
      await menu.popup(new api.dpi.LogicalPosition(40, 40));`);
    await session.x11.run('xdotool', ['key', 'Down', 'Return']);
    await waitSeen(shell, 'charts_mt', 'the context menu item', (s) => s.some((r) => r.tag === 'popup' && r.value === 'copy-lap'));
  });

  test("a page's application menu shows in every window without a menu of its own; with the page's next document its tray entries leave the panel and the standard menu comes back", { timeout: 60000 }, async () => {
    await run(shell, 'charts_mt', `
      window.__oldDocument = true;
      await TrayIcon.new({ id: 'e2e-reload', tooltip: 'goes with the page' });
      const mine = await MenuItem.new({ id: 'from-app-menu', text: 'Only here', action: record('app') });
      await (await Menu.new({ items: [await Submenu.new({ text: 'Mine', items: [mine] })] })).setAsAppMenu();`);
    await waitEntry(shell, 'e2e-reload');
    // The main window, which shows the application menu, offers the page's item.
    await chooseFromMenuBar(session, local.main);
    await waitSeen(shell, 'charts_mt', 'the application menu item', (s) => s.some((r) => r.tag === 'app' && r.value === 'from-app-menu'));

    await inPage(shell, 'charts_mt', 'setTimeout(() => location.reload(), 20); return true;');
    await shell.waitFor('a new document in "charts_mt"', () =>
      inPage(shell, 'charts_mt', 'return window.__oldDocument === undefined && location.href;', { timeout: 3000 }));
    await waitEntry(shell, 'e2e-reload', false);

    // The window's own menu went, and the application menu is the standard
    // one again: its first submenu begins with About, which opens its dialog.
    await chooseFromMenuBar(session, await shell.waitForWindow({ role: 'charts_mt' }));
    const about = await shell.waitForWindow({ title: /^About/ });
    await about.close();
  });
});
