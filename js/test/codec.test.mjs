// pack, unpack, packInto and unpackInto against the reference of the layout and against the
// native tool, and the package's identity.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { indexUrl, randomBytes, referencePack, referenceUnpack, vokpak } from './support.mjs';

const sizes = [0, 1, 47, 48, 49, 95, 96, 48 * 7 + 13, 4096, 65536 + 5, (1 << 20) + 29];

test('pack gives the layout of the record code on random inputs, tail dropped', () => {
  for (const [i, size] of sizes.entries()) {
    const input = randomBytes(size, i + 1);
    assert.deepEqual(vokpak.pack(input), referencePack(input), `size ${size}`);
  }
});

test('unpack restores every word code, low halves 0, and undoes pack', () => {
  for (const [i, size] of sizes.entries()) {
    const blocks = randomBytes(Math.floor(size / 36) * 36, i + 100);
    const records = vokpak.unpack(blocks);
    assert.deepEqual(records, referenceUnpack(blocks), `size ${size}`);
    assert.deepEqual(vokpak.pack(records), blocks, `size ${size}`);
  }
});

test('every kind of input view and buffer gives the bytes of its own range', () => {
  const bytes = randomBytes(48 * 5 + 8, 7);
  const inner = bytes.subarray(8);  // a view that does not start at its buffer's start
  const expected = referencePack(inner);
  const cases = [
    ['Uint8Array at an offset', inner],
    ['ArrayBuffer', inner.slice().buffer],
    ['DataView', new DataView(bytes.buffer, 8)],
    ['Uint16Array', new Uint16Array(bytes.buffer, 8)],
    ['Float64Array', new Float64Array(bytes.buffer, 8)],
    ['Node Buffer', Buffer.from(inner)],
  ];
  for (const [name, data] of cases) assert.deepEqual(vokpak.pack(data), expected, name);
});

test('packInto and unpackInto write only what they return, into any view', () => {
  const input = randomBytes(48 * 3 + 5, 11);
  const out = new Uint8Array(200).fill(0xee);
  assert.equal(vokpak.packInto(input, out.subarray(10)), 108);
  assert.deepEqual(out.subarray(10, 118), referencePack(input));
  assert.ok(out.subarray(0, 10).every((b) => b === 0xee) && out.subarray(118).every((b) => b === 0xee));

  const restored = new Uint16Array(100);
  assert.equal(vokpak.unpackInto(out.subarray(10, 118), restored), 144);
  assert.deepEqual(new Uint8Array(restored.buffer, 0, 144), referenceUnpack(out.subarray(10, 118)));
});

// Under Node the package takes a result's memory uninitialised; where there is no Buffer (a
// browser) it takes a zeroed array. Either way each call returns a plain Uint8Array of its own.
test('every result is a new Uint8Array that owns its whole buffer, with or without Buffer', async () => {
  const saved = Object.getOwnPropertyDescriptor(globalThis, 'Buffer');
  delete globalThis.Buffer;
  let browserLike;
  try {
    browserLike = await import(`${indexUrl}?without-buffer`);  // a second instance of the package
  } finally {
    Object.defineProperty(globalThis, 'Buffer', saved);
  }
  const records = randomBytes(48 * 3000 + 5, 31);
  const blocks = referencePack(records);
  for (const [name, instance] of [['Node', vokpak], ['no Buffer', browserLike]]) {
    const calls = [
      ['pack', () => instance.pack(records), blocks],
      ['unpack', () => instance.unpack(blocks), referenceUnpack(blocks)],
      ['Packer.update', () => new instance.Packer().update(records), blocks],
    ];
    for (const [call, run, expected] of calls) {
      const first = run();
      const second = run();
      for (const result of [first, second]) {
        assert.equal(Object.getPrototypeOf(result), Uint8Array.prototype, `${name} ${call}`);
        assert.equal(result.byteOffset, 0, `${name} ${call}`);
        assert.equal(result.buffer.byteLength, expected.length, `${name} ${call}`);
      }
      assert.notEqual(first.buffer, second.buffer, `${name} ${call}`);
      first.fill(0);
      assert.deepEqual(second, expected, `${name} ${call}`);
    }
  }
});

test('the version is the project\'s and the codec path the SIMD one where Node validates SIMD', () => {
  assert.equal(vokpak.version, process.env.VOKPAK_PROJECT_VERSION);
  assert.equal(vokpak.codecPath(), 'wasm_simd128');
});

test('an engine that does not validate SIMD gets the scalar module, with the same bytes', async () => {
  const validate = WebAssembly.validate;
  WebAssembly.validate = () => false;
  let scalar;
  try {
    scalar = await import(`${indexUrl}?without-simd`);  // a second instance of the package
  } finally {
    WebAssembly.validate = validate;
  }
  assert.equal(scalar.codecPath(), 'scalar');
  for (const [i, size] of sizes.entries()) {
    const input = randomBytes(size, i + 200);
    const blocks = scalar.pack(input);
    assert.deepEqual(blocks, referencePack(input), `size ${size}`);
    assert.deepEqual(scalar.unpack(blocks), referenceUnpack(blocks), `size ${size}`);
  }
});

// The native tool of a host build, where the test finds one (VOKPAK_NATIVE_TOOLS, a directory
// holding vokpak and vokunpak).
const tools = process.env.VOKPAK_NATIVE_TOOLS;
const noTools = !tools || !fs.existsSync(path.join(tools, 'vokpak')) ? 'no native tools (VOKPAK_NATIVE_TOOLS)' : false;

test('pack gives the native tool\'s bytes on random inputs', { skip: noTools }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vokpak-js-'));
  try {
    for (const [i, size] of [0, 47, 48 * 1000 + 7, (3 << 20) + 1].entries()) {
      const input = randomBytes(size, 500 + i);
      fs.writeFileSync(path.join(dir, `r${i}.obj`), input);
      execFileSync(path.join(tools, 'vokpak'), [`r${i}.obj`], { cwd: dir, stdio: 'ignore' });
      assert.deepEqual(vokpak.pack(input), new Uint8Array(fs.readFileSync(path.join(dir, `r${i}.zvk`))));
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('partialUnitMessage is what vokunpak prints for a file that is not whole blocks', { skip: noTools }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vokpak-js-'));
  try {
    fs.writeFileSync(path.join(dir, 'odd.zvk'), randomBytes(37, 3));
    let printed = '';
    try {
      execFileSync(path.join(tools, 'vokunpak'), ['odd.zvk', 'odd.obj'], { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
    } catch (e) {
      printed = e.stderr.toString();
    }
    assert.equal(printed, `${vokpak.partialUnitMessage('odd.zvk')}\n`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
