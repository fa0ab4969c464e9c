// Resources benchmark page, one of the benchmark shell's own documents:
// makes and closes 10,000 of each kind of resource a page can hold (images
// from bytes and from pixels, menus with an item, tray entries without and
// with a menu), one at a
// time, and says "MARK <kind>-start" after a warm-up and "MARK <kind>-end"
// after the cycles, each followed by a pause, so that the runner samples the
// shell's resident memory there. A kind whose service is not there (its
// first call fails with "not found") is reported as skipped.
(function () {
  'use strict';
  const CYCLES = 10000;
  const WARM_UP = 500;
  const PAUSE_MS = 1500;
  const api = window.__BRIDGE__;
  const log = document.getElementById('log');
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  function say(line) {
    console.log(line);
    log.textContent += '\n' + line;
  }

  // A 32 x 32 PNG, as an icon would be.
  function png() {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 32;
    const context = canvas.getContext('2d');
    context.fillStyle = '#c0392b';
    context.fillRect(4, 4, 24, 24);
    const text = atob(canvas.toDataURL('image/png').split(',')[1]);
    return Uint8Array.from(text, (c) => c.charCodeAt(0));
  }
  const PNG = png();
  const RGBA = new Uint8Array(32 * 32 * 4).fill(200);

  const KINDS = {
    image_from_bytes: () => api.image.Image.fromBytes(PNG),
    image_from_rgba: () => api.image.Image.new(RGBA, 32, 32),
    menu: async () => {
      const item = await api.menu.MenuItem.new({ text: 'Lap times', action: () => {} });
      const menu = await api.menu.Menu.new({ items: [item] });
      await item.close();
      return menu;
    },
    tray: () => api.tray.TrayIcon.new({ tooltip: 'Kavro benchmark', icon: PNG }),
    // A tray entry with a menu on the bus: an item, and a submenu with an
    // item that shows an image; everything but the entry closed at once, so
    // that closing the entry lets go of the rest.
    tray_with_menu: async () => {
      const image = await api.image.Image.new(RGBA, 32, 32);
      const item = await api.menu.MenuItem.new({ text: 'Pause', action: () => {} });
      const icon = await api.menu.IconMenuItem.new({ text: 'Flag', icon: image });
      const sub = await api.menu.Submenu.new({ text: 'Session', items: [icon] });
      const menu = await api.menu.Menu.new({ items: [item, sub] });
      const tray = await api.tray.TrayIcon.new({ tooltip: 'Kavro benchmark', icon: image, menu });
      for (const made of [menu, sub, icon, item, image]) await made.close();
      return tray;
    },
  };

  async function cycles(make, count) {
    for (let i = 0; i < count; i++) await (await make()).close();
  }

  async function run(kind, make) {
    try {
      await (await make()).close();
    } catch (e) {
      if (/not found/.test(String(e))) return say('RESULT ' + JSON.stringify({ metric: kind, skipped: String(e) }));
      throw e;
    }
    await cycles(make, WARM_UP);
    say(`MARK ${kind}-start`);
    await sleep(PAUSE_MS);
    const started = performance.now();
    await cycles(make, CYCLES);
    const ms = performance.now() - started;
    say(`MARK ${kind}-end`);
    await sleep(PAUSE_MS);
    say('RESULT ' + JSON.stringify({ metric: kind, cycles: CYCLES, us_per_cycle: +((ms * 1000) / CYCLES).toFixed(1) }));
  }

  async function main() {
    try {
      for (const [kind, make] of Object.entries(KINDS)) await run(kind, make);
    } catch (e) {
      say('RESULT ' + JSON.stringify({ metric: 'error', error: String(e) }));
    }
    say('DONE');
  }
  main();
})();
