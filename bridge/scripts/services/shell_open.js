// Links that ask for a new browsing context (target "_blank") and lead to
// the web, a mail address or a telephone number open with the system's
// handler; every other click proceeds as usual.
//
// Only in the shell's own pages, and only in a window whose pages may call
// "open" (`opensLinks`, as the shell rendered this script for the window;
// not in a popup, which the engine runs with its opener's scripts):
// any other page's click goes on to the engine, whose request for a new
// window the shell follows by the same rule (and opens nothing without the
// user's click), so that no such link is dead where "open" is refused.
var opensLinks = __TEMPLATE_opens_links__;
var externalPrefixes = ['http://', 'https://', 'mailto:', 'tel:'];

function isLocalPage() {
  return window.location.protocol === 'bridge:' && window.location.hostname === 'localhost';
}

function openLinks() {
  document.querySelector('body').addEventListener('click', function (event) {
    for (var node = event.target; node; node = node.parentElement) {
      if (node.nodeName !== 'A') {
        continue;
      }
      var href = node.href;
      var external = href !== '' && externalPrefixes.some(function (prefix) {
        return href.startsWith(prefix);
      });
      if (external && node.target === '_blank') {
        window.__BRIDGE_INTERNALS__.invoke('plugin:shell|open', { path: href });
        event.preventDefault();
      }
      return;
    }
  });
}

if (opensLinks && isLocalPage() && window.opener === null) {
  if (document.readyState === 'complete' || document.readyState === 'interactive') {
    openLinks();
  } else {
    window.addEventListener('DOMContentLoaded', openLinks, true);
  }
}
