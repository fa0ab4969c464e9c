import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from './fake_page.mjs';

// What the menu and tray namespaces send: items the page holds as [rid,
// kind], items described inline as their options with their own items and
// icons sent the same way, and no functions.
test('menus send held items as [rid, kind] and inline items as options, at every depth', async () => {
  const page = loadPage({
    answers: [
      ['plugin:menu|new', (request) => [JSON.parse(request.body).kind === 'Submenu' ? 7 : 8, 'id']],
      ['plugin:image|new', 3],
      ['plugin:tray|new', [9, 'tray']],
    ],
  });
  await page.run(`(async () => {
    const { menu: { Menu, Submenu }, tray: { TrayIcon }, image: { Image } } = __BRIDGE__;
    const held = await Submenu.new({ text: 'Held' });
    const icon = await Image.new([1, 2, 3, 4], 1, 1);
    const menu = await Menu.new({ action: () => {}, items: [
      held,
      { text: 'Inline', action: () => {}, items: [held, { text: 'Deeper', icon }] },
    ] });
    await TrayIcon.new({ menu, icon: new Uint8Array([137, 80]) });
  })()`);
  const bodies = page.requests.map((r) => [r.cmd, JSON.parse(r.body)]);
  const [, menuCall] = bodies.filter(([cmd]) => cmd === 'plugin:menu|new')[1];
  assert.equal(menuCall.kind, 'Menu');
  assert.deepEqual(menuCall.options, {
    items: [[7, 'Submenu'], { text: 'Inline', items: [[7, 'Submenu'], { text: 'Deeper', icon: 3 }] }],
  });
  assert.match(menuCall.handler, /^__CHANNEL__:\d+$/);
  const [, trayCall] = bodies.find(([cmd]) => cmd === 'plugin:tray|new');
  assert.deepEqual(trayCall.options, { menu: [8, 'Menu'], icon: [137, 80] });
});
