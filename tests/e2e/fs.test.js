// The file-system service from real pages: a local page in "main" with a
// temporary HOME uses the five granted commands inside HOME and is refused
// everything outside it, whatever the path's form; a window label the
// capability does not cover and a remote page are refused before the
// service, with nothing touched on disk.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { before, describe, test } = require('node:test');
const { localShell } = require('./lib/local_shell');
const { PRELUDE: SHARED_PRELUDE } = require('./lib/page_prelude');

const env = process.env;
const UNSAFE = 'unsafe path: cannot traverse directory, rewrite the path without the use of `../`';

// Page code: the shared prelude and the page's file API.
const PRELUDE = `${SHARED_PRELUDE}
  const api = window.__BRIDGE__.fs;
`;

function checksum(bytes) {
  let sum = 0;
  for (let i = 0; i < bytes.length; i++) sum = (Math.imul(sum, 31) + bytes[i]) >>> 0;
  return sum;
}

describe('file-system service', () => {
  let session, shell, home, outside;
  const inMain = (body, options) => shell.page('main').eval(PRELUDE + body, options);

  const local = localShell({
    prepare: (started) => {
      session = started;
      home = session.homeEnv.HOME;
      outside = path.join(session.scratch, 'outside');
      fs.mkdirSync(outside);
      fs.writeFileSync(path.join(outside, 'secret.txt'), 'outside secret');
      fs.mkdirSync(path.join(home, 'Documents'));
      fs.writeFileSync(path.join(home, 'notes.txt'), 'héllo notes');
      fs.writeFileSync(path.join(home, '.hidden'), 'hidden');
      fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(home, 'link-out'));
      fs.symlinkSync(outside, path.join(home, 'dir-out'));
      fs.symlinkSync(path.join(home, 'notes.txt'), path.join(home, 'link-in'));
    },
  });
  before(() => ({ shell } = local));

  test('exists, mkdir, read and write work inside HOME', async () => {
    const seen = await inMain(`
      const home = ${JSON.stringify(home)};
      return {
        exists: await settle(api.exists(home + '/notes.txt')),
        missing: await settle(api.exists(home + '/none.txt')),
        fileUrl: await settle(api.exists(new URL('file://' + home + '/notes.txt'))),
        localhostUrl: await settle(api.exists('file://localhost' + home + '/notes.txt')),
        otherUrl: await settle(api.exists('https://example.com/notes.txt')),
        mkdir: await settle(api.mkdir(home + '/made/deep', { recursive: true })),
        mkdirAgain: await settle(api.mkdir(home + '/made/deep')),
        write: await settle(api.writeTextFile(home + '/made/deep/out.txt', 'wrïtten')),
        readText: await settle(api.readTextFile(home + '/made/deep/out.txt')),
        readBytes: await settle(api.readFile(home + '/notes.txt')),
        linkIn: await settle(api.readTextFile(home + '/link-in')),
      };`);
    assert.deepEqual(seen, {
      exists: { ok: true },
      missing: { ok: false },
      fileUrl: { ok: true },
      localhostUrl: { ok: true },
      otherUrl: { error: 'URL is not a valid path' },
      mkdir: { ok: null },
      mkdirAgain: { error: `failed to create directory at path: ${home}/made/deep with error: File exists` },
      write: { ok: null },
      readText: { ok: 'wrïtten' },
      readBytes: { ok: { length: 12, checksum: checksum(Buffer.from('héllo notes')) } },
      linkIn: { ok: 'héllo notes' },
    });
    assert.equal(fs.readFileSync(path.join(home, 'made/deep/out.txt'), 'utf8'), 'wrïtten');
  });

  test('paths outside HOME, hidden names, links leading out and ".." are refused with nothing touched', async () => {
    const seen = await inMain(`
      const home = ${JSON.stringify(home)}, outside = ${JSON.stringify(outside)};
      return {
        hosts: await settle(api.exists('/etc/hosts')),
        hostsRead: await settle(api.readTextFile('/etc/hosts')),
        outsideWrite: await settle(api.writeTextFile(outside + '/new.txt', 'x')),
        outsideMkdir: await settle(api.mkdir(outside + '/made')),
        home: await settle(api.exists(home)),
        hidden: await settle(api.readTextFile(home + '/.hidden')),
        hiddenWrite: await settle(api.writeTextFile(home + '/.profile', 'x')),
        linkOut: await settle(api.readTextFile(home + '/link-out')),
        dirOut: await settle(api.writeTextFile(home + '/dir-out/new.txt', 'x')),
        dotDot: await settle(api.readTextFile(home + '/Documents/../../outside/secret.txt')),
        caseVariant: await settle(api.exists(home.toUpperCase() + '/notes.txt')),
      };`);
    assert.deepEqual(seen, {
      hosts: { error: 'forbidden path: /etc/hosts' },
      hostsRead: { error: 'forbidden path: /etc/hosts' },
      outsideWrite: { error: `forbidden path: ${outside}/new.txt` },
      outsideMkdir: { error: `forbidden path: ${outside}/made` },
      home: { error: `forbidden path: ${home}` },
      hidden: { error: `forbidden path: ${home}/.hidden` },
      hiddenWrite: { error: `forbidden path: ${home}/.profile` },
      linkOut: { error: `forbidden path: ${home}/link-out` },
      dirOut: { error: `forbidden path: ${home}/dir-out/new.txt` },
      dotDot: { error: UNSAFE },
      caseVariant: { error: `forbidden path: ${home.toUpperCase()}/notes.txt` },
    });
    assert.deepEqual(fs.readdirSync(outside), ['secret.txt']);
    assert.equal(fs.existsSync(path.join(home, '.profile')), false);
  });

  test('baseDir 6 is the Documents folder, 19 lies in a hidden folder, 24 is not a base directory', async () => {
    const seen = await inMain(`
      return {
        write: await settle(api.writeTextFile('report.txt', 'report', { baseDir: 6 })),
        read: await settle(api.readTextFile('report.txt', { baseDir: api.BaseDirectory.Document })),
        executable: await settle(api.exists('report.txt', { baseDir: 19 })),
        invalid: await settle(api.exists('report.txt', { baseDir: 24 })),
      };`);
    assert.deepEqual(seen, {
      write: { ok: null },
      read: { ok: 'report' },
      executable: { error: `forbidden path: ${home}/.local/bin/report.txt` },
      invalid: {
        error:
          'invalid args `options` for command `exists`: invalid value: 24, expected one of: ' +
          Array.from({ length: 23 }, (_, i) => i + 1).join(', '),
      },
    });
    assert.equal(fs.readFileSync(path.join(home, 'Documents/report.txt'), 'utf8'), 'report');
  });

  test('writes append, create new files only when asked, and replace whole files', async () => {
    const file = path.join(home, 'log.txt');
    const seen = await inMain(`
      const file = ${JSON.stringify(file)};
      return {
        first: await settle(api.writeTextFile(file, 'one')),
        append: await settle(api.writeTextFile(file, '+two', { append: true })),
        afterAppend: await settle(api.readTextFile(file)),
        createNew: await settle(api.writeTextFile(file, 'x', { createNew: true })),
        noCreate: await settle(api.writeTextFile(file + '.none', 'x', { create: false })),
        replace: await settle(api.writeTextFile(file, 'three')),
        afterReplace: await settle(api.readTextFile(file)),
      };`);
    assert.deepEqual(seen, {
      first: { ok: null },
      append: { ok: null },
      afterAppend: { ok: 'one+two' },
      createNew: { error: `failed to open file at path: ${file} with error: File exists` },
      noCreate: { error: `failed to open file at path: ${file}.none with error: No such file or directory` },
      replace: { ok: null },
      afterReplace: { ok: 'three' },
    });
    assert.deepEqual(fs.readdirSync(home).filter((name) => name.startsWith('log.txt')), ['log.txt']);
  });

  test('a 100 MiB file is read back intact', { timeout: 120000 }, async () => {
    const size = 100 * 1024 * 1024;
    const bytes = Buffer.alloc(size);
    for (let i = 0; i < size; i += 4) bytes.writeUInt32LE((i * 2654435761) >>> 0, i);
    fs.writeFileSync(path.join(home, 'big.bin'), bytes);
    const seen = await inMain(`return await settle(api.readFile(${JSON.stringify(path.join(home, 'big.bin'))}));`, {
      timeout: 90000,
    });
    assert.deepEqual(seen, { ok: { length: size, checksum: checksum(bytes) } });
    fs.rmSync(path.join(home, 'big.bin'));
  });

  test('a window the capability does not cover is refused before the service', async () => {
    await shell.openLocalWindow('scratchpad');
    const seen = await shell.page('scratchpad').eval(`${PRELUDE}
      return {
        exists: await settle(api.exists(${JSON.stringify(home + '/notes.txt')})),
        write: await settle(api.writeTextFile(${JSON.stringify(home + '/ungranted.txt')}, 'x')),
      };`);
    assert.deepEqual(seen, {
      exists: { error: 'Command plugin:fs|exists not allowed by ACL' },
      write: { error: 'Command plugin:fs|write_text_file not allowed by ACL' },
    });
    assert.equal(fs.existsSync(path.join(home, 'ungranted.txt')), false);
  });

  test('a remote page is refused before the service', async () => {
    await session.endShells();
    const remote = session.launch(env.KAVRO_E2E_SHELL_REMOTE);
    await remote.waitForWindow({ role: 'main' });
    const seen = await remote.page('main').eval(`${SHARED_PRELUDE}
      return {
        mkdir: await settle(invoke('plugin:fs|mkdir', { path: ${JSON.stringify(home + '/remote-made')} })),
        write: await settle(invoke('plugin:fs|write_text_file', new Uint8Array([65]),
          { headers: { path: encodeURIComponent(${JSON.stringify(home + '/remote.txt')}) } })),
        read: await settle(invoke('plugin:fs|read_file', { path: ${JSON.stringify(home + '/notes.txt')} })),
      };`);
    assert.deepEqual(seen, {
      mkdir: { error: 'Command plugin:fs|mkdir not allowed by ACL' },
      write: { error: 'Command plugin:fs|write_text_file not allowed by ACL' },
      read: { error: 'Command plugin:fs|read_file not allowed by ACL' },
    });
    assert.equal(fs.existsSync(path.join(home, 'remote-made')), false);
    assert.equal(fs.existsSync(path.join(home, 'remote.txt')), false);
  });
});
