// Assertions shared by the end-to-end tests.
'use strict';
const assert = require('node:assert/strict');

// The window (its frame, or its inner area when the window manager puts the
// whole frame offset onto one side) sits in the middle of the screen.
function assertCentred(g, what = 'the window') {
  const { left, right, top, bottom } = g.frame;
  const slackX = 2 + Math.max(left, right);
  const slackY = 2 + Math.max(top, bottom);
  const centreX = g.x - left + (left + g.width + right) / 2;
  const centreY = g.y - top + (top + g.height + bottom) / 2;
  const off = `${what} at ${g.x},${g.y} ${g.width}x${g.height} (frame ${left},${right},${top},${bottom}) on a ${g.screen.width}x${g.screen.height} screen`;
  assert.ok(Math.abs(centreX - g.screen.width / 2) <= slackX, `${off} is not centred horizontally`);
  assert.ok(Math.abs(centreY - g.screen.height / 2) <= slackY, `${off} is not centred vertically`);
}

// The window's inner size is its page's viewport: the X11 client window may
// hold more than the web view (a menu bar above it). Checks the viewport, and
// that the minimum size hint, if `min` is given, keeps the viewport at least
// `min` too. Returns the X11 geometry.
async function assertInnerSize(shell, win, size, min) {
  const g = await win.geometry();
  const [width, height] = await shell.page(win.role).eval('return [innerWidth, innerHeight]');
  assert.deepEqual({ width, height }, size, `viewport of the window "${win.role}"`);
  const extra = { width: g.width - width, height: g.height - height };
  assert.ok(extra.width >= 0 && extra.height >= 0, `the X11 window (${g.width}x${g.height}) is smaller than its page (${width}x${height})`);
  if (min !== undefined) {
    const hints = await win.sizeHints();
    assert.deepEqual(
      hints,
      { min: { width: min.width + extra.width, height: min.height + extra.height }, max: null },
      `size hints of the window "${win.role}", whose X11 window is ${extra.width}x${extra.height} larger than its page`,
    );
  }
  return g;
}

// Waits for the shell to end and checks how it ended.
async function assertExits(shell, code, timeout = 15000) {
  const exit = await shell.waitForExit(timeout);
  assert.deepEqual(exit, { code, signal: null }, `${shell.name} should exit with status ${code}; stderr: ${JSON.stringify(shell.stderr)}`);
}

module.exports = { assertCentred, assertExits, assertInnerSize };
