// The user's pointer and keyboard on a page: a control put on the page and
// clicked where it is drawn, text typed into the focused field.
'use strict';

// Puts a control on the page of window `label` (made by `make`, a function
// body returning the element, placed at the page's top left unless `place`
// is false) and clicks it with the pointer once the page has drawn it. A
// click that does not reach it (the window still settling) is made again,
// so a control is clicked exactly once. `win` is the shell's Window.
async function clickOn(shell, label, win, make, { place = true } = {}) {
  const page = (body) => shell.page(label).eval(body);
  const spot = await page(`
    const element = (() => { ${make} })();
    ${place ? "element.style.cssText = 'position:fixed;left:40px;top:40px;width:240px;height:40px;display:block;font-size:20px;z-index:99999';" : ''}
    window.__clicked = false;
    element.addEventListener('click', () => { window.__clicked = true; });
    if (!element.isConnected) document.body.appendChild(element);
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const r = element.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, inner: window.innerHeight };`);
  await clickAt(shell, label, win, spot, 'window.__clicked');
}

// Clicks the page point `spot` ({ x, y, inner: the page's height }) until
// `arrived` (a script expression) holds in the page.
async function clickAt(shell, label, win, spot, arrived) {
  const x11 = shell.session.x11;
  await win.activate();
  await shell.waitFor(`a click in window "${label}" that the page heard`, async () => {
    const geometry = await win.geometry();
    const top = geometry.y + (geometry.height - spot.inner); // the menu bar sits above the page
    // Away first: a pointer already on the spot would never report arriving there.
    await x11.run('xdotool', ['mousemove', '--sync', '0', '0']).catch(() => {});
    await x11.click(geometry.x + spot.x, top + spot.y);
    for (let i = 0; i < 20; i++) {
      if (await shell.page(label).eval(`return Boolean(${arrived})`)) return true;
      await new Promise((r) => setTimeout(r, 100));
    }
    return false;
  }, { timeout: 30000 });
}

// Types `text` with the keyboard into whatever has the focus.
function type(shell, text) {
  return shell.session.x11.run('xdotool', ['type', '--clearmodifiers', '--delay', '20', text]);
}

module.exports = { clickOn, clickAt, type };
