// The Debian package, unpacked into a temporary root as dpkg would install
// it: what it declares, what the desktop's menu finds in it, and the
// installed binary started from there.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { thePackage } = require('./lib/package');
const { Session } = require('./lib/session');
const { assertExits } = require('./lib/expect');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);
const IDENTIFIER = 'app.kavro.desktop';
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

// Width and height from a PNG's header.
function pngSize(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString(), 'PNG', `${file} is a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe('the installed package', () => {
  let session, deb, root;
  before(async () => {
    deb = thePackage();
    session = await Session.start({ http: [HTTP_PORT] });
    root = path.join(session.scratch, 'root');
    execFileSync('dpkg-deb', ['-x', deb, root]);
  });
  after(() => session?.stop());

  test('depends on the libraries its binary links, as dpkg-shlibdeps found them', () => {
    const field = (name) => execFileSync('dpkg-deb', ['-f', deb, name]).toString().trim();
    assert.equal(field('Package'), 'kavro-desktop');
    assert.equal(field('Version'), '1.0.3');
    const depends = field('Depends').split(/,\s*/).map((d) => d.split(/[\s(]/)[0]);
    for (const lib of ['libc6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libglib2.0-0', 'libpcre2-8-0'])
      assert.ok(depends.includes(lib), `Depends names ${lib}: ${field('Depends')}`);
  });

  test('puts the binary, desktop entry, icons and metadata where desktops look', () => {
    const usr = path.join(root, 'usr');
    fs.accessSync(path.join(usr, 'bin/kavro-desktop'), fs.constants.X_OK);
    for (const size of ICON_SIZES) {
      const icon = path.join(usr, `share/icons/hicolor/${size}x${size}/apps/${IDENTIFIER}.png`);
      assert.deepEqual(pngSize(icon), [size, size], icon);
    }
    assert.match(fs.readFileSync(path.join(usr, `share/metainfo/${IDENTIFIER}.metainfo.xml`), 'utf8'), /<launchable type="desktop-id">app\.kavro\.desktop\.desktop</);
  });

  test("the desktop's menu lists the launcher, which starts the installed binary", { timeout: 60000 }, async () => {
    // GIO's list of applications, as menus and launchers read it, with the
    // unpacked root as the only data directory.
    const script = `
import json, sys
from gi.repository import Gio
info = Gio.DesktopAppInfo.new(sys.argv[1])
print(json.dumps(info and {'name': info.get_name(), 'icon': info.get_icon().to_string(), 'show': info.should_show(),
                           'executable': info.get_executable(), 'wmclass': info.get_startup_wm_class(),
                           'categories': info.get_categories()}))`;
    const menuEnv = { ...session.env, XDG_DATA_DIRS: path.join(root, 'usr/share'), PATH: `${path.join(root, 'usr/bin')}:${env.PATH}` };
    const entry = JSON.parse(execFileSync(env.KAVRO_E2E_PYTHON || 'python3', ['-c', script, `${IDENTIFIER}.desktop`], { env: menuEnv }).toString());
    assert.deepEqual(entry, {
      name: 'Kavro Racing Analytics',
      icon: IDENTIFIER,
      show: true,
      executable: 'kavro-desktop',
      wmclass: IDENTIFIER,
      categories: 'Science;DataVisualization;',
    });

    const installed = execFileSync('sh', ['-c', 'command -v kavro-desktop'], { env: menuEnv }).toString().trim();
    assert.equal(installed, path.join(root, 'usr/bin/kavro-desktop'));
    const shell = session.launch(installed);
    const main = await shell.waitForWindow({ role: 'main' });
    assert.equal(main.title, 'Kavro — Kavrolytics');
    const { WM_CLASS } = await session.x11.props(main.id, ['WM_CLASS']);
    assert.deepEqual(WM_CLASS, [IDENTIFIER, IDENTIFIER], 'WM_CLASS matches the entry, so docks group the windows with it');
    await main.close();
    await assertExits(shell, 0);
  });
});
