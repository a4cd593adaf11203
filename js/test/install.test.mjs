// The package as its users get it: `npm pack` makes vokpak-VERSION.tgz, which installs into an
// empty folder with no network access, where a script imports it by name and packs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { packageDir } from './support.mjs';

test('npm pack makes a tarball that installs offline and works where installed', () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vokpak-npm-'));
  try {
    const npm = (args, cwd) => execFileSync('npm', [...args, '--cache', path.join(work, 'cache'), '--offline',
                                                    '--no-audit', '--no-fund', '--loglevel=error'],
                                            { cwd, encoding: 'utf8' });
    const version = process.env.VOKPAK_PROJECT_VERSION;
    const tarball = npm(['pack', '--pack-destination', work, packageDir], work).trim().split('\n').pop();
    assert.equal(tarball, `vokpak-${version}.tgz`);

    const app = path.join(work, 'app');
    fs.mkdirSync(app);
    npm(['install', path.join(work, tarball)], app);
    const installed = path.join(app, 'node_modules', 'vokpak');
    assert.deepEqual(fs.readdirSync(installed).sort(),
                     ['LICENSE', 'README.md', 'index.d.ts', 'index.js', 'package.json', 'statuses.js',
                      'vokpak_wasm.mjs', 'vokpak_wasm_scalar.mjs']);
    assert.match(fs.readFileSync(path.join(installed, 'README.md'), 'utf8'), /^# JavaScript\n[^]*\n## Use\n/);

    fs.writeFileSync(path.join(app, 'main.mjs'), `
      import { pack, partialUnitMessage, unpack, version } from 'vokpak';
      const records = new Uint8Array(96).map((_, i) => i);
      const blocks = pack(records);
      console.log(version, blocks.length, Buffer.from(blocks.subarray(0, 6)).toString('hex'), unpack(blocks).length);
      console.log(partialUnitMessage('a.zvk'));
    `);
    const printed = execFileSync(process.execPath, ['main.mjs'], { cwd: app, encoding: 'utf8' });
    assert.equal(printed, `${version} 72 0001810201a1 96\n` +
                 'vokunpak: a.zvk: not a packed file (its size is not a multiple of 36 bytes)\n');

    // A CommonJS program loads it by require(), as Node loads an ES module without top-level
    // await, and gets the same package.
    fs.writeFileSync(path.join(app, 'main.cjs'), `
      const { pack, recordSize, version } = require('vokpak');
      console.log(version, recordSize, Buffer.from(pack(new Uint8Array(48).fill(0x11))).toString('hex', 0, 3));
    `);
    const required = execFileSync(process.execPath, ['main.cjs'], { cwd: app, encoding: 'utf8' });
    assert.equal(required, `${version} 48 111111\n`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
