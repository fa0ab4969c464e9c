// Links that ask for a new browsing context (target "_blank") and lead to
// the web, a mail address or a telephone number open with the system's
// handler; every other click proceeds as usual.
var externalPrefixes = ['http://', 'https://', 'mailto:', 'tel:'];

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

if (document.readyState === 'complete' || document.readyState === 'interactive') {
  openLinks();
} else {
  window.addEventListener('DOMContentLoaded', openLinks, true);
}
