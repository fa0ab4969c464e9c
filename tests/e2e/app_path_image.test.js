// The built-in app, path and image services from real pages: a local page in
// "main" and one in a "charts_" window call each granted command through
// its namespace function of the global page API. Images are made from bytes
// and from a file in HOME, a file outside the scope is refused, an image is
// found only by the page that made it, and closing it or reloading the page
// frees it.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { before, describe, test } = require('node:test');
const { localShell } = require('./lib/local_shell');
const { inPage } = require('./lib/page_prelude');

const WINDOWS = ['main', 'charts_api'];
const IDENTIFIER = process.env.KAVRO_E2E_APP_IDENTIFIER;

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// A PNG of RGBA pixels, rows top to bottom.
function png(width, height, rgba) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);  // 8 bits, RGBA
  const rows = [];
  for (let y = 0; y < height; y++) rows.push(Buffer.from([0]), rgba.subarray(y * width * 4, (y + 1) * width * 4));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function checksum(bytes) {
  let sum = 0;
  for (let i = 0; i < bytes.length; i++) sum = (Math.imul(sum, 31) + bytes[i]) >>> 0;
  return sum;
}

const RGBA = Buffer.from([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 250, 251, 252, 253, 9, 8, 7, 6]);
const PNG = png(3, 2, RGBA);

describe('the app, path and image services', () => {
  let session, shell, home, outside;
  const local = localShell({
    windows: ['charts_api'],
    prepare: (started) => {
      session = started;
      home = session.homeEnv.HOME;
      outside = path.join(session.scratch, 'outside');
      fs.mkdirSync(outside);
      fs.writeFileSync(path.join(home, 'track.png'), PNG);
      fs.writeFileSync(path.join(outside, 'track.png'), PNG);
    },
  });
  before(() => ({ shell } = local));

  test('app answers what the application is, in each window', async () => {
    for (const label of WINDOWS) {
      const seen = await inPage(shell, label, `
        const app = window.__BRIDGE__.app;
        return {
          name: await settle(app.getName()),
          version: await settle(app.getVersion()),
          identifier: await settle(app.getIdentifier()),
          platformVersion: await settle(app.getPlatformVersion()),
          bundleType: await settle(app.getBundleType()),
          multipleWindows: await settle(app.supportsMultipleWindows()),
          listener: await settle(window.__BRIDGE__.core.addPluginListener('app', 'back-button', () => {})),
          unregister: await settle(new window.__BRIDGE__.core.PluginListener('app', 'back-button', 7).unregister()),
        };`);
      assert.deepEqual(seen, {
        name: { ok: 'Kavro Racing Analytics' },
        version: { ok: '1.0.3' },
        identifier: { ok: IDENTIFIER },
        platformVersion: { ok: '1.0.3' },
        bundleType: { ok: null },  // a build, not the installed package
        multipleWindows: { ok: true },
        listener: { error: 'unknown app event `back-button`: the app service raises no events on Linux' },
        unregister: { ok: null },
      }, label);
    }
  });

  test('path resolves the base directories of the file-system service and takes paths apart', async () => {
    const env = session.homeEnv;
    const expected = {
      audioDir: `${home}/Music`, cacheDir: env.XDG_CACHE_HOME, configDir: env.XDG_CONFIG_HOME,
      dataDir: env.XDG_DATA_HOME, localDataDir: env.XDG_DATA_HOME, documentDir: `${home}/Documents`,
      downloadDir: `${home}/Downloads`, pictureDir: `${home}/Pictures`, publicDir: `${home}/Public`,
      videoDir: `${home}/Videos`, appConfigDir: `${env.XDG_CONFIG_HOME}/${IDENTIFIER}`,
      appDataDir: `${env.XDG_DATA_HOME}/${IDENTIFIER}`, appLocalDataDir: `${env.XDG_DATA_HOME}/${IDENTIFIER}`,
      appCacheDir: `${env.XDG_CACHE_HOME}/${IDENTIFIER}`, appLogDir: `${env.XDG_DATA_HOME}/${IDENTIFIER}/logs`,
      desktopDir: `${home}/Desktop`, executableDir: `${home}/.local/bin`, fontDir: `${env.XDG_DATA_HOME}/fonts`,
      homeDir: home, runtimeDir: env.XDG_RUNTIME_DIR,
    };
    for (const label of WINDOWS) {
      const seen = await inPage(shell, label, `
        const path = window.__BRIDGE__.path;
        const dirs = {};
        for (const name of Object.keys(path.BaseDirectory)) {
          const fn = name === 'Executable' ? 'executableDir' : name[0].toLowerCase() + name.slice(1) + 'Dir';
          dirs[fn] = await settle(path[fn]());
        }
        return {
          dirs,
          resource: await settle(path.resolveResource('icons/tray.png')),
          sep: path.sep(), delimiter: path.delimiter(),
          resolve: await settle(path.resolve('/laps', 'a', '../b/')),
          join: await settle(path.join('laps', '', '/2024/', '..', 'x.csv')),
          normalize: await settle(path.normalize('/a//b/./c/../')),
          dirname: await settle(path.dirname('/laps/x.csv')),
          extname: await settle(path.extname('/laps/x.tar.gz')),
          basename: await settle(path.basename('/laps/x.csv', '.csv')),
          absolute: await settle(path.isAbsolute('laps/x.csv')),
          notAPath: await settle(path.dirname(42)),
        };`);
      const { dirs, resource, ...rest } = seen;
      assert.equal(dirs.templateDir.error, 'unknown path', label);  // no user-dirs file names one
      assert.match(dirs.tempDir.ok, /^\//, label);
      assert.match(dirs.resourceDir.ok, /^\//, label);
      assert.equal(resource.ok, `${dirs.resourceDir.ok}/icons/tray.png`, label);
      for (const [fn, dir] of Object.entries(expected)) assert.deepEqual(dirs[fn], { ok: dir }, `${label}: ${fn}`);
      assert.deepEqual(rest, {
        sep: '/', delimiter: ':',
        resolve: { ok: '/laps/b' },
        join: { ok: 'laps/x.csv' },
        normalize: { ok: '/a/b/' },
        dirname: { ok: '/laps' },
        extname: { ok: '.gz' },
        basename: { ok: 'x' },
        absolute: { ok: false },
        notAPath: { error: 'invalid args `path` for command `dirname`: invalid type: integer `42`, expected a string' },
      }, label);
    }
  });

  test('images are made from bytes and from files in the scope, and read back', async () => {
    for (const label of WINDOWS) {
      const seen = await inPage(shell, label, `
        const { Image } = window.__BRIDGE__.image;
        const png = new Uint8Array(${JSON.stringify([...PNG])});
        const rgba = new Uint8Array(${JSON.stringify([...RGBA])});
        const made = {
          fromBytes: await Image.fromBytes(png),
          fromBuffer: await Image.fromBytes(png.buffer),
          fromPath: await Image.fromPath(${JSON.stringify(path.join(home, 'track.png'))}),
          fromRgba: await Image.new(rgba, 3, 2),
        };
        const seen = {};
        for (const [how, image] of Object.entries(made))
          seen[how] = { size: await settle(image.size()), rgba: await settle(image.rgba()) };
        for (const image of Object.values(made)) await image.close();
        seen.refused = {
          outside: await settle(Image.fromPath(${JSON.stringify(path.join(outside, 'track.png'))})),
          upwards: await settle(Image.fromPath(${JSON.stringify(`${home}/../outside/track.png`)})),
          notAnImage: await settle(Image.fromBytes([1, 2, 3])),
          wrongSize: await settle(Image.new(rgba, 2, 2)),
          tooLarge: await settle(Image.new([], 16385, 1)),
        };
        return seen;`);
      const pixels = { size: { ok: { width: 3, height: 2 } }, rgba: { ok: { length: 24, checksum: checksum(RGBA) } } };
      assert.deepEqual(seen, {
        fromBytes: pixels, fromBuffer: pixels, fromPath: pixels, fromRgba: pixels,
        refused: {
          outside: { error: `forbidden path: ${outside}/track.png` },
          upwards: { error: 'unsafe path: cannot traverse directory, rewrite the path without the use of `../`' },
          notAnImage: { error: 'unsupported image format: expected PNG, JPEG or WebP data' },
          wrongSize: { error: 'image data has 24 bytes, but 2x2 RGBA pixels need 16' },
          tooLarge: { error: 'image size out of range: 16385x1 (each side 1 to 16384, at most 16777216 pixels)' },
        },
      }, label);
    }
  });

  test('an image belongs to the page that made it until it is closed or the page goes', { timeout: 60000 }, async () => {
    const rid = await inPage(shell, 'main', `
      window.__kept = await window.__BRIDGE__.image.Image.fromBytes(new Uint8Array(${JSON.stringify([...PNG])}));
      return window.__kept.rid;`);
    const useFrom = (label) => inPage(shell, label, `
      return await settle(new window.__BRIDGE__.image.Image(${rid}).size());`);
    const notFound = { error: `resource \`${rid}\` not found` };
    assert.deepEqual(await useFrom('charts_api'), notFound, "another window's page cannot use it");
    assert.deepEqual(await useFrom('main'), { ok: { width: 3, height: 2 } });
    assert.deepEqual(await inPage(shell, 'main', `
      return [await settle(window.__kept.close()), await settle(window.__kept.size()), await settle(window.__kept.close())];`),
    [{ ok: null }, notFound, notFound]);

    // What a document made goes with it.
    const second = await inPage(shell, 'main', `
      window.__oldDocument = true;
      const image = await window.__BRIDGE__.image.Image.fromBytes(new Uint8Array(${JSON.stringify([...PNG])}));
      setTimeout(() => location.reload(), 20);
      return image.rid;`);
    await shell.waitFor('a new document in "main"', () =>
      inPage(shell, 'main', 'return window.__oldDocument === undefined;', { timeout: 3000 }));
    assert.deepEqual(await inPage(shell, 'main', `
      return await settle(new window.__BRIDGE__.image.Image(${second}).size());`),
    { error: `resource \`${second}\` not found` });
  });
});
