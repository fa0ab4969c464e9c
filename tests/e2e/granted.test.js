// `make run-granted`: the shell built with standin/grants.json, the README's
// worked capability file, answers the stand-in web application's calls that
// the plain product build refuses.
'use strict';
const assert = require('node:assert/strict');
const { after, before, describe, test } = require('node:test');
const { Session } = require('./lib/session');

const env = process.env;
const HTTP_PORT = Number(env.KAVRO_E2E_HTTP_PORT || 17811);
const product = new URL(env.KAVRO_E2E_PRODUCT_BASE_URL || 'http://127.0.0.1:17800');
const served = product.protocol === 'http:' && product.hostname === '127.0.0.1' && product.port && Number(product.port) !== HTTP_PORT;

describe('the shell of make run-granted', { skip: !served && `the base URL ${product.origin} is not one the test server can serve` }, () => {
  let session;
  before(async () => {
    session = await Session.start({ http: [Number(product.port)] });
  });
  after(() => session?.stop());

  test("answers the stand-in's calls of the shell's commands, which the product build refuses", { timeout: 60000 }, async () => {
    const call = `try { return { value: await window.__BRIDGE__.core.invoke('get_platform_info') }; }
                  catch (e) { return { error: String(e) }; }`;
    const granted = session.launch(env.KAVRO_E2E_SHELL_GRANTED);
    const answer = await granted.page('main').eval(call);
    assert.equal(answer.value?.app_version, '1.0.3', JSON.stringify(answer));
    await session.endShells();

    const plain = session.launch(env.KAVRO_E2E_SHELL);
    assert.deepEqual(await plain.page('main').eval(call), { error: 'Command get_platform_info not allowed by ACL' });
  });
});
