// vokpak's words on success as the package gives them (the packed file's name, the statistics
// lines, the warning for bytes after the last whole record) and the unit sizes: against cases
// worked by hand, a count made apart from the library, and the native tool's own output.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { vokpak } from './support.mjs';

test('the unit sizes are those of a record and a block', () => {
  assert.equal(vokpak.recordSize, 48);
  assert.equal(vokpak.blockSize, 36);
});

test('packedName cuts the last component at its first dot and adds .zvk', () => {
  const cases = [
    ['level1.obj', 'level1.zvk'],
    ['tail.part.obj', 'tail.zvk'],
    ['noext', 'noext.zvk'],
    ['.hidden', '.zvk'],
    ['dir.v2/file.obj', 'dir.v2/file.zvk'],
    ['data.zvk', 'data.zvk'],
    ['ünïcode.obj', 'ünïcode.zvk'],
    ['', '.zvk'],
  ];
  for (const [name, packed] of cases) assert.equal(vokpak.packedName(name), packed, name);
});

// The statistics counted apart from the library, in BigInt: the bytes of whole byte pairs, three
// quarters of them rounded up, and the share saved rounded down.
function statistics(bytesRead) {
  const n = BigInt(bytesRead) & ~1n;
  const w = n - n / 4n;
  const p = n > 0n ? ((n - w) * 100n) / n : 0n;
  return [`Bytes Read    = ${n}`, `Bytes Written = ${w}`, `Compressed by: ${p}%`];
}

test('packStatistics gives vokpak\'s three lines for any count', () => {
  assert.deepEqual(vokpak.packStatistics(4800), ['Bytes Read    = 4800', 'Bytes Written = 3600', 'Compressed by: 25%']);
  assert.deepEqual(vokpak.packStatistics(7), ['Bytes Read    = 6', 'Bytes Written = 5', 'Compressed by: 16%']);
  for (const count of [0, 1, 2, 3, 46, 47, 48, 50, 4802, 2 ** 32 + 2, 2 ** 53 - 1]) {
    assert.deepEqual(vokpak.packStatistics(count), statistics(count), `${count}`);
  }
  for (const wrong of [-1, 1.5, '48', 2 ** 53]) assert.throws(() => vokpak.packStatistics(wrong), TypeError);
});

test('trailingWarning names the bytes after the last whole record, or is null', () => {
  const cases = [
    ['a.obj', 0, null],
    ['a.obj', 96, null],
    ['a.obj', 49, 'vokpak: a.obj: warning: 1 byte after the last whole 48-byte record not packed'],
    ['tail.part.obj', 4803, 'vokpak: tail.part.obj: warning: 3 bytes after the last whole 48-byte record not packed'],
    ['b', 48 * 2 ** 34 + 47, 'vokpak: b: warning: 47 bytes after the last whole 48-byte record not packed'],
  ];
  for (const [name, count, warning] of cases) assert.equal(vokpak.trailingWarning(name, count), warning, `${count}`);
});

// The native tool of a host build, where the test finds one (VOKPAK_NATIVE_TOOLS).
const tools = process.env.VOKPAK_NATIVE_TOOLS;
const noTools = !tools || !fs.existsSync(path.join(tools, 'vokpak')) ? 'no native tools (VOKPAK_NATIVE_TOOLS)' : false;

test('the words are what the native vokpak prints and the name it writes', { skip: noTools }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vokpak-js-'));
  try {
    for (const [name, size] of [['empty.obj', 0], ['one.b.obj', 1], ['tail.part.obj', 4803], ['whole', 4800]]) {
      fs.writeFileSync(path.join(dir, name), new Uint8Array(size));
      const run = spawnSync(path.join(tools, 'vokpak'), [name], { cwd: dir, encoding: 'utf8' });
      assert.equal(run.status, 0, name);
      assert.ok(run.stdout.includes(`\n${vokpak.packStatistics(size).join('\n')}\n`), `${name}: ${run.stdout}`);
      const warning = vokpak.trailingWarning(name, size);
      assert.equal(run.stderr, warning ? `${warning}\n` : '', name);
      assert.ok(fs.existsSync(path.join(dir, vokpak.packedName(name))), name);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
