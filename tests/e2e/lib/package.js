// The package `make package` built for the tests (ctest names its folder).
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

function thePackage() {
  const dir = process.env.KAVRO_E2E_PACKAGE_DIR;
  assert.ok(dir, 'KAVRO_E2E_PACKAGE_DIR is not set (run the tests through ctest)');
  const debs = fs.readdirSync(dir).filter((f) => f.endsWith('.deb'));
  assert.equal(debs.length, 1, `one package in ${dir}: ${debs}`);
  return path.join(dir, debs[0]);
}

module.exports = { thePackage };
