import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, flush } from './fake_page.mjs';

// Elements as 'tag' or 'tag[attribute=value,...]', written from the target
// outwards.
function element(text) {
  const [, tag, attrs = ''] = /^(\w+)(?:\[(.*)\])?$/.exec(text);
  const attributes = Object.fromEntries(attrs.split(',').filter(Boolean).map((a) => {
    const [name, value = ''] = a.split('=');
    return [name === 'drag' ? 'data-bridge-drag-region' : name, value];
  }));
  return { nodeType: 1, tagName: tag.toUpperCase(), getAttribute: (n) => (n in attributes ? attributes[n] : null) };
}

function mouseEvent(type, elements, init = {}) {
  const path = [...elements.map(element), { nodeType: 9 }, {}];
  const event = {
    type, button: 0, detail: 1, clientX: 10, clientY: 20, ...init,
    target: path[0],
    composedPath: () => path,
    prevented: false,
    stopped: false,
    preventDefault() { this.prevented = true; },
    stopImmediatePropagation() { this.stopped = true; },
  };
  return event;
}

const commands = (page) => page.requests.map((r) => r.cmd);

test('drag regions: the walk from the target outwards', async (t) => {
  const cases = [
    // [path from the target outwards, is a drag region]
    [['div[drag=]'], true],
    [['div[drag=true]'], true],
    [['span', 'div[drag=]'], false],
    [['span', 'div[drag=true]', 'div[drag=deep]'], true],
    [['span', 'div[drag=deep]'], true],
    [['div[drag=other]', 'div[drag=deep]'], true],
    [['span', 'div[drag=false]', 'div[drag=deep]'], false],
    [['button', 'div[drag=deep]'], false],
    [['button[drag=]'], true],
    [['span', 'a', 'div[drag=deep]'], false],
    [['span[role=tab]', 'div[drag=deep]'], false],
    [['span[role=heading]', 'div[drag=deep]'], true],
    [['span[tabindex=0]', 'div[drag=deep]'], false],
    [['span[tabindex=-1]', 'div[drag=deep]'], true],
    [['span[contenteditable=]', 'div[drag=deep]'], false],
    [['span[contenteditable=false]', 'div[drag=deep]'], true],
    [['div', 'body'], false],
  ];
  for (const [path, dragging] of cases) {
    await t.test(path.join(' < '), async () => {
      const page = loadPage();
      const event = mouseEvent('mousedown', path);
      page.document.dispatch('mousedown', event);
      await flush();
      assert.deepEqual(commands(page), dragging ? ['plugin:window|start_dragging'] : []);
      assert.equal(event.prevented, dragging);
      assert.equal(event.stopped, dragging);
    });
  }
});

test('drag regions: which presses drag or toggle maximization', async (t) => {
  const cases = [
    // [os, [event type, init]..., commands sent]
    ['linux', [['mousedown', { detail: 1 }]], ['plugin:window|start_dragging']],
    ['linux', [['mousedown', { detail: 2 }]], ['plugin:window|internal_toggle_maximize']],
    ['linux', [['mousedown', { detail: 3 }]], []],
    ['linux', [['mousedown', { button: 2 }]], []],
    ['linux', [['mousedown', { detail: 2 }], ['mouseup', { detail: 2 }]], ['plugin:window|internal_toggle_maximize']],
    ['macos', [['mousedown', { detail: 1 }]], ['plugin:window|start_dragging']],
    ['macos', [['mousedown', { detail: 2 }]], []],
    ['macos', [['mousedown', { detail: 2 }], ['mouseup', { detail: 2 }]], ['plugin:window|internal_toggle_maximize']],
    ['macos', [['mousedown', { detail: 2 }], ['mouseup', { detail: 2, clientX: 11 }]], []],
    ['macos', [['mouseup', { detail: 2 }]], []],
  ];
  for (const [os, events, expected] of cases) {
    await t.test(`${os}: ${JSON.stringify(events)}`, async () => {
      const page = loadPage({ os });
      for (const [type, init] of events) page.document.dispatch(type, mouseEvent(type, ['div[drag=]'], init));
      await flush();
      assert.deepEqual(commands(page), expected);
    });
  }
});

test('external links with target _blank open with the system handler once the document is loaded', async (t) => {
  const link = (href, target) => ({ nodeName: 'A', href, target, parentElement: null });
  const cases = [
    // [clicked link, opened]
    [link('https://kavro.example/x', '_blank'), true],
    [link('mailto:team@kavro.example', '_blank'), true],
    [link('tel:123', '_blank'), true],
    [link('https://kavro.example/x', ''), false],
    [link('javascript:alert(1)', '_blank'), false],
    [link('file:///etc/hosts', '_blank'), false],
    [link('', '_blank'), false],
  ];
  for (const [anchor, opened] of cases) {
    await t.test(`${anchor.href} ${anchor.target}`, async () => {
      const page = loadPage();
      assert.equal(page.document.body.listeners.click, undefined, 'nothing before the document is loaded');
      page.windowListeners.DOMContentLoaded.forEach((fn) => fn());
      const child = { nodeName: 'SPAN', parentElement: anchor };
      const event = { target: child, prevented: false, preventDefault() { this.prevented = true; } };
      page.document.body.listeners.click.forEach((fn) => fn(event));
      await flush();
      assert.equal(event.prevented, opened);
      assert.deepEqual(page.requests.map((r) => [r.cmd, JSON.parse(r.body)]),
        opened ? [['plugin:shell|open', { path: anchor.href }]] : []);
    });
  }
});

test('alert, confirm and print go to the shell', async () => {
  const page = loadPage({ answers: [['plugin:dialog|confirm', true], ['plugin:webview|print', { error: 'Command plugin:webview|print not allowed by ACL' }]] });
  assert.equal(page.run('alert(42)'), undefined);
  const confirmed = page.run('confirm("Sure?")');
  assert.equal(await confirmed, true);
  await assert.rejects(page.run('print()'), (e) => e === 'Command plugin:webview|print not allowed by ACL');
  assert.deepEqual(page.requests.map((r) => [r.cmd, JSON.parse(r.body)]), [
    ['plugin:dialog|message', { message: '42' }],
    ['plugin:dialog|confirm', { message: 'Sure?' }],
    ['plugin:webview|print', {}],
  ]);
});

test('service namespaces send the commands and argument keys of their services', async (t) => {
  const cases = [
    // [call, command, arguments]
    ['__BRIDGE__.dialog.message("m", "Title")', 'plugin:dialog|message', { message: 'm', title: 'Title' }],
    ['__BRIDGE__.dialog.message("m", { kind: "warning", okLabel: "Go", buttons: { ok: "A", cancel: "B" } })',
      'plugin:dialog|message', { message: 'm', kind: 'warning', okButtonLabel: 'Go', buttons: { OkCancelCustom: ['A', 'B'] } }],
    ['__BRIDGE__.dialog.message("m", { buttons: { yes: "Y", no: "N", cancel: "C" } })', 'plugin:dialog|message',
      { message: 'm', buttons: { YesNoCancelCustom: ['Y', 'N', 'C'] } }],
    ['__BRIDGE__.dialog.message("m", { buttons: { ok: "Fine" } })', 'plugin:dialog|message',
      { message: 'm', buttons: { OkCustom: 'Fine' } }],
    ['__BRIDGE__.dialog.message("m", { buttons: "YesNo" })', 'plugin:dialog|message', { message: 'm', buttons: 'YesNo' }],
    ['__BRIDGE__.dialog.ask("q", { okLabel: "Y", cancelLabel: "N" })', 'plugin:dialog|ask',
      { message: 'q', yesButtonLabel: 'Y', noButtonLabel: 'N' }],
    ['__BRIDGE__.dialog.confirm("q", { okLabel: "O", cancelLabel: "C" })', 'plugin:dialog|confirm',
      { message: 'q', okButtonLabel: 'O', cancelButtonLabel: 'C' }],
    ['__BRIDGE__.dialog.open()', 'plugin:dialog|open', { options: {} }],
    ['__BRIDGE__.dialog.save({ defaultPath: "/tmp/a" })', 'plugin:dialog|save', { options: { defaultPath: '/tmp/a' } }],
    ['__BRIDGE__.fs.exists("a.txt", { baseDir: __BRIDGE__.fs.BaseDirectory.Document })', 'plugin:fs|exists',
      { path: 'a.txt', options: { baseDir: 6 } }],
    ['__BRIDGE__.fs.mkdir(new URL("file:///tmp/d"), { recursive: true })', 'plugin:fs|mkdir',
      { path: 'file:///tmp/d', options: { recursive: true } }],
    ['__BRIDGE__.shell.open("https://kavro.example", "firefox")', 'plugin:shell|open',
      { path: 'https://kavro.example', with: 'firefox' }],
    ['__BRIDGE__.windowState.saveWindowState(__BRIDGE__.windowState.StateFlags.ALL)',
      'plugin:window-state|save_window_state', { flags: 63 }],
    ['__BRIDGE__.windowState.restoreStateCurrent(3)', 'plugin:window-state|restore_state', { label: 'laps_1', flags: 3 }],
    ['__BRIDGE__.windowState.filename()', 'plugin:window-state|filename', {}],
    ['__BRIDGE__.app.getVersion()', 'plugin:app|version', {}],
    ['__BRIDGE__.path.documentDir()', 'plugin:path|resolve_directory', { directory: 6 }],
    ['__BRIDGE__.window.getCurrentWindow().setSize(new __BRIDGE__.dpi.LogicalSize(900, 600))', 'plugin:window|set_size',
      { label: 'laps_1', value: { kind: 'Logical', width: 900, height: 600 } }],
    ['__BRIDGE__.core.checkPermissions("fs")', 'plugin:fs|check_permissions', {}],
    ['new __BRIDGE__.core.Resource(7).close()', 'plugin:resources|close', { rid: 7 }],
  ];
  for (const [call, cmd, args] of cases) {
    await t.test(call, async () => {
      const page = loadPage({ windowLabel: 'laps_1' });
      await page.run(call);
      assert.deepEqual(page.requests.map((r) => [r.cmd, JSON.parse(r.body)]), [[cmd, args]]);
    });
  }
});

test('fs: text goes out as UTF-8 bytes with the path in a header, and comes back decoded', async () => {
  const page = loadPage({
    answers: [['plugin:fs|read_text_file', () => new Response(new TextEncoder().encode('grüße'),
      { headers: { 'Content-Type': 'application/octet-stream', 'Bridge-Response': 'ok' } })]],
  });
  await page.run('__BRIDGE__.fs.writeTextFile("/home/u/Documents/ä b.txt", "grüße", { append: true })');
  const [write] = page.requests;
  assert.equal(write.cmd, 'plugin:fs|write_text_file');
  assert.equal(write.headers['content-type'], 'application/octet-stream');
  assert.equal(write.headers.path, encodeURIComponent('/home/u/Documents/ä b.txt'));
  assert.equal(write.headers.options, '{"append":true}');
  assert.deepEqual([...write.body], [...new TextEncoder().encode('grüße')]);
  assert.equal(await page.run('__BRIDGE__.fs.readTextFile("/x")'), 'grüße');

  await page.run('__BRIDGE__.fs.writeTextFile("/y", "")');
  assert.equal('options' in page.requests[2].headers, false);
});

test('fs: a URL of another scheme is refused in the page', async () => {
  const page = loadPage();
  await assert.rejects(page.run('__BRIDGE__.fs.readFile(new URL("https://kavro.example/a"))'),
    (e) => e.message === 'Must be a file URL.');
  assert.equal(page.requests.length, 0);
});

test('window and web view namespaces: what each function sends', async (t) => {
  const W = '__BRIDGE__.window';
  const cases = [
    [`${W}.getCurrentWindow().innerSize()`, 'plugin:window|inner_size', { label: 'laps_1' }],
    [`${W}.getCurrentWindow().isMaximized()`, 'plugin:window|is_maximized', { label: 'laps_1' }],
    [`${W}.getCurrentWindow().setTitle("Lap 3")`, 'plugin:window|set_title', { label: 'laps_1', value: 'Lap 3' }],
    [`${W}.getCurrentWindow().setPosition(new __BRIDGE__.dpi.PhysicalPosition(-4, 9))`, 'plugin:window|set_position',
      { label: 'laps_1', value: { kind: 'Physical', x: -4, y: 9 } }],
    [`${W}.getCurrentWindow().setMinSize(null)`, 'plugin:window|set_min_size', { label: 'laps_1', value: null }],
    [`${W}.getCurrentWindow().setFullscreen(true)`, 'plugin:window|set_fullscreen', { label: 'laps_1', value: true }],
    [`${W}.getCurrentWindow().requestUserAttention(${W}.UserAttentionType.Critical)`,
      'plugin:window|request_user_attention', { label: 'laps_1', value: 1 }],
    [`${W}.getCurrentWindow().center()`, 'plugin:window|center', { label: 'laps_1' }],
    [`${W}.getCurrentWindow().monitorFromPoint(5, 6)`, 'plugin:window|monitor_from_point', { label: 'laps_1', x: 5, y: 6 }],
    [`${W}.monitorFromPoint(5, 6)`, 'plugin:window|monitor_from_point', { x: 5, y: 6 }],
    [`${W}.availableMonitors()`, 'plugin:window|available_monitors', {}],
    [`${W}.cursorPosition()`, 'plugin:window|cursor_position', {}],
    [`new ${W}.Window("charts_2", { url: "/app", width: 640 })`, 'plugin:window|create',
      { options: { url: '/app', width: 640, label: 'charts_2' } }],
    ['new __BRIDGE__.webviewWindow.WebviewWindow("map_2", { url: "/app" })', 'plugin:webview|create_webview_window',
      { options: { url: '/app', label: 'map_2' } }],
    ['__BRIDGE__.webviewWindow.getCurrentWebviewWindow().size()', 'plugin:webview|webview_size', { label: 'laps_1' }],
    ['__BRIDGE__.webview.getCurrentWebview().position()', 'plugin:webview|webview_position', { label: 'laps_1' }],
    ['__BRIDGE__.webview.getCurrentWebview().toggleDevtools()', 'plugin:webview|internal_toggle_devtools', { label: 'laps_1' }],
    ['__BRIDGE__.webview.getCurrentWebview().setZoom(1.5)', 'plugin:webview|set_webview_zoom', { label: 'laps_1', value: 1.5 }],
    ['window.print()', 'plugin:webview|print', {}],
  ];
  for (const [call, cmd, args] of cases) {
    await t.test(call, async () => {
      const page = loadPage({ windowLabel: 'laps_1' });
      // The fake shell answers null, which not every conversion takes.
      await Promise.resolve(page.run(call)).catch(() => {});
      await flush();
      assert.deepEqual(page.requests.map((r) => [r.cmd, JSON.parse(r.body)]), [[cmd, args]]);
    });
  }
});

test('window answers become the page API\'s sizes, positions and monitors', async () => {
  const rect = { position: { x: 0, y: 30 }, size: { width: 1920, height: 1050 } };
  const monitor = { name: 'left', position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1, workArea: rect };
  const page = loadPage({
    answers: [
      ['plugin:window|inner_size', { width: 2560, height: 1600 }],
      ['plugin:window|available_monitors', [monitor]],
      ['plugin:window|current_monitor', null],
      ['plugin:webview|get_all_webviews', [{ label: 'main', windowLabel: 'main' }]],
    ],
  });
  const size = await page.run('__BRIDGE__.window.getCurrentWindow().innerSize()');
  assert.equal(size.constructor.name, 'PhysicalSize');
  assert.deepEqual({ ...size.toLogical(2) }, { width: 1280, height: 800 });
  const [shown] = await page.run('__BRIDGE__.window.availableMonitors()');
  assert.equal(shown.position.constructor.name, 'PhysicalPosition');
  assert.equal(shown.workArea.size.constructor.name, 'PhysicalSize');
  assert.deepEqual({ ...shown.workArea.position }, { x: 0, y: 30 });
  assert.equal(await page.run('__BRIDGE__.window.getCurrentWindow().currentMonitor()'), null);
  const [webviewWindow] = await page.run('__BRIDGE__.webviewWindow.getAllWebviewWindows()');
  assert.equal(webviewWindow.label, 'main');
});
