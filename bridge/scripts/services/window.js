// Drag regions: a primary-button press on an element marked with
// data-bridge-drag-region moves the window, a double press toggles
// maximization.
var osName = __TEMPLATE_os_name__;
var dragRegionAttribute = 'data-bridge-drag-region';
var clickableTags = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'];
var clickableRoles = ['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'];

function isClickable(element) {
  var contentEditable = element.getAttribute('contenteditable');
  var tabIndex = element.getAttribute('tabindex');
  return clickableTags.indexOf(element.tagName) !== -1 ||
    (contentEditable !== null && contentEditable !== 'false') ||
    (tabIndex !== null && tabIndex !== '-1') ||
    clickableRoles.indexOf(element.getAttribute('role')) !== -1;
}

// Walks from the target outwards; the first element that decides wins.
function isDragRegion(event) {
  var path = event.composedPath();
  for (var i = 0; i < path.length; i++) {
    var element = path[i];
    if (!element || element.nodeType !== 1) {
      continue;
    }
    var value = element.getAttribute(dragRegionAttribute);
    if (value === null) {
      if (isClickable(element)) {
        return false;
      }
      continue;
    }
    if (value === 'false') {
      return false;
    }
    if (value === 'deep') {
      return true;
    }
    if ((value === '' || value === 'true') && element === event.target) {
      return true;
    }
  }
  return false;
}

function windowCommand(name) {
  return window.__BRIDGE_INTERNALS__.invoke('plugin:window|' + name);
}

// On macOS a double click toggles on release, and only if the pointer has
// not moved since the second press.
var doubleClickPosition = null;

document.addEventListener('mousedown', function (event) {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2) || !isDragRegion(event)) {
    return;
  }
  if (osName === 'macos' && event.detail === 2) {
    doubleClickPosition = [event.clientX, event.clientY];
    return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
  windowCommand(event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging');
});

if (osName === 'macos') {
  document.addEventListener('mouseup', function (event) {
    if (event.button === 0 && event.detail === 2 && doubleClickPosition !== null &&
        doubleClickPosition[0] === event.clientX && doubleClickPosition[1] === event.clientY &&
        isDragRegion(event)) {
      windowCommand('internal_toggle_maximize');
    }
  });
}
