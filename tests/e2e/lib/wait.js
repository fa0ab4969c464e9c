// Polling with a deadline: every wait in the harness is a condition checked
// until it holds, and a timeout says what was awaited and what was last seen.
'use strict';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class WaitTimeout extends Error {}

// Calls `probe` until it returns a value other than undefined/null/false and
// returns that value. `describe()` (optional) tells what was seen last; an
// `abort()` that returns a text ends the wait early with that reason.
async function waitFor(what, probe, { timeout = 15000, interval = 100, describe, abort } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    const reason = abort && abort();
    if (reason) throw new Error(`gave up waiting for ${what}: ${reason}${await seen(describe)}`);
    try {
      const value = await probe();
      if (value !== undefined && value !== null && value !== false) return value;
      lastError = undefined;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() >= deadline) {
      const err = lastError ? `; last error: ${lastError.message}` : '';
      throw new WaitTimeout(`timed out after ${timeout} ms waiting for ${what}${err}${await seen(describe)}`);
    }
    await sleep(Math.min(interval, Math.max(0, deadline - Date.now())));
  }
}

async function seen(describe) {
  if (!describe) return '';
  try {
    return `; seen: ${await describe()}`;
  } catch (e) {
    return `; (could not describe the state: ${e.message})`;
  }
}

module.exports = { sleep, waitFor, WaitTimeout };
