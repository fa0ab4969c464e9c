// A small fake page for the bridge's page scripts: a node:vm context with the
// globals the scripts use, the scripts rendered and run in the shell's order,
// a recording fetch for the "ipc" scheme, a recording native message handler
// and a manual clock.
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const scriptDir = new URL('../../../../bridge/scripts/', import.meta.url);
export const source = (name) => readFileSync(new URL(name, scriptDir), 'utf8');

export const FETCH_KEY = 'plugin:__BRIDGE_CHANNEL__|fetch';
// The event that carries posted texts to the native handler (kIpcMessageEvent).
export const IPC_MESSAGE_EVENT = '__BRIDGE_IPC_MESSAGE__';

// The same one-pass substitution the shell does.
function render(text, values) {
  return text.replace(/__TEMPLATE_([A-Za-z0-9_]+?)__/g, (whole, name) =>
    name in values ? values[name] : whole);
}

const wrap = (script) => '(function () { ' + script + ' })();';

// The injected list, in order; `skip` leaves out pieces by name.
export function pageScripts({ os = 'linux', invokeKey = 'test-invoke-key-0123', windowLabel = 'main',
  webviewLabel = windowLabel, globalApi = true, opensLinks = true, skip = [] } = {}) {
  const osName = JSON.stringify(os);
  const piece = (name, text) => (skip.includes(name) ? '' : text);
  const bundle = '(function () {\n' + [
    piece('pattern', source('core/pattern.js')),
    piece('router', source('core/router.js')),
    piece('core', render(source('core/core.js'), { os_name: osName, protocol_scheme: '"http"' })),
    piece('listeners', source('core/listeners.js')),
  ].join('\n') + '\n})();';
  const list = [
    render(source('webview_ipc.js'), { ipc_message_event: JSON.stringify(IPC_MESSAGE_EVENT) }),
    source('flag.js'),
    render(source('invoke_init.js'), {
      process_ipc_message_fn: source('payload_encoder.js'),
      os_name: osName,
      fetch_channel_data_command: JSON.stringify(FETCH_KEY),
      invoke_key: JSON.stringify(invokeKey),
    }),
    render(source('metadata.js'), {
      window_label: JSON.stringify(windowLabel),
      webview_label: JSON.stringify(webviewLabel),
    }),
    bundle,
    wrap(render(source('services/shell_open.js'), { opens_links: String(opensLinks) })),
    wrap(source('services/dialog.js')),
    wrap(source('services/path.js')),
    wrap(source('services/event.js')),
    wrap(render(source('services/window.js'), { os_name: osName })),
    wrap(source('services/webview.js')),
  ];
  if (globalApi) {
    list.push(...['core', 'dialog', 'fs', 'shell', 'window_state'].map((n) => source(`api/${n}.js`)));
  }
  return list;
}

function fakeDocument() {
  const listeners = {};
  const body = {
    listeners: {},
    addEventListener(type, fn) { (this.listeners[type] ||= []).push(fn); },
  };
  return {
    readyState: 'loading',
    body,
    listeners,
    addEventListener(type, fn) { (listeners[type] ||= []).push(fn); },
    querySelector(selector) { return selector === 'body' ? body : null; },
    dispatch(type, event) { for (const fn of listeners[type] || []) fn(event); },
  };
}

// Answers of the fake shell: a value is a success, `{ error }` a failure,
// `{ status, text }` a plain-text 500 of the transport, a function computes
// one of these from the request.
function jsonResponse(value, outcome) {
  return new Response(JSON.stringify(value ?? null), {
    headers: { 'Content-Type': 'application/json', 'Bridge-Response': outcome },
  });
}

export async function flush() {
  for (let i = 0; i < 10; i++) await new Promise((resolve) => setImmediate(resolve));
}

export function loadPage(options = {}) {
  const warnings = [];
  const errors = [];
  const posted = [];
  const requests = [];
  const timers = [];
  let now = 0;
  const answers = new Map(options.answers || []);
  const randomIds = options.randomIds ? [...options.randomIds] : null;
  let nextId = 1000;

  const document = fakeDocument();
  const windowListeners = {};
  const context = vm.createContext({
    console: {
      warn: (...args) => warnings.push(args.map(String).join(' ')),
      error: (...args) => errors.push(args.map(String).join(' ')),
      log: () => {},
    },
    setTimeout: (fn, ms) => timers.push({ at: now + ms, fn }),
    fetch: options.fetch || (async (url, init) => {
      const cmd = decodeURIComponent(new URL(url).pathname.slice(1));
      const headers = Object.fromEntries(init.headers.entries());
      const request = { url, cmd, headers, body: init.body, method: init.method };
      requests.push(request);
      let answer = answers.has(cmd) ? answers.get(cmd) : null;
      if (typeof answer === 'function') answer = answer(request);
      if (answer instanceof Response) return answer;
      if (answer && answer.error !== undefined) return jsonResponse(answer.error, 'error');
      return jsonResponse(answer, 'ok');
    }),
    Headers, Response, URL, TextEncoder, TextDecoder,
    crypto: {
      getRandomValues: (array) => {
        array[0] = randomIds && randomIds.length ? randomIds.shift() : nextId++;
        return array;
      },
    },
    document,
    // The shell's own pages, unless a test names another address.
    location: new URL(options.url || 'bridge://localhost/app'),
    opener: options.opener ?? null,
    addEventListener: (type, fn) => (windowListeners[type] ||= []).push(fn),
    // The native end of message passing, as the platform's handler sees it:
    // the texts dispatched on the window.
    EventTarget: class {},
    CustomEvent: class { constructor(type, init) { this.type = type; this.detail = init.detail; } },
  });
  vm.runInContext('globalThis.window = globalThis;', context);
  context.EventTarget.prototype.dispatchEvent = function (event) {
    if (event.type === IPC_MESSAGE_EVENT) posted.push(event.detail);
    return true;
  };
  for (const script of pageScripts(options)) vm.runInContext(script, context);

  return {
    window: context,
    document,
    windowListeners,
    warnings,
    errors,
    requests,
    answers,
    // Messages posted to the native handler, parsed.
    get posted() { return posted.map((text) => JSON.parse(text)); },
    run: (code) => vm.runInContext(code, context),
    // Moves the clock and runs the timers that fall due.
    advance(ms) {
      now += ms;
      for (let due = timers.filter((t) => t.at <= now); due.length; due = timers.filter((t) => t.at <= now)) {
        for (const timer of due) {
          timers.splice(timers.indexOf(timer), 1);
          timer.fn();
        }
      }
    },
  };
}
