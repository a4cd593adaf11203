// Every refusal: a TypeError for a wrong type, a VokpakError with the C status's name for the
// library's own, and nothing written when a call is refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { packageDir, randomBytes, vokpak } from './support.mjs';

const records = randomBytes(48 * 2, 1);
const blocks = vokpak.pack(records);

test('wrong types are TypeErrors', () => {
  const cases = [
    ['pack of a string', () => vokpak.pack('records')],
    ['pack of nothing', () => vokpak.pack()],
    ['pack of null', () => vokpak.pack(null)],
    ['pack of an array of numbers', () => vokpak.pack([1, 2, 3])],
    ['unpack of a number', () => vokpak.unpack(36)],
    ['packInto an ArrayBuffer', () => vokpak.packInto(records, new ArrayBuffer(72))],
    ['unpackInto a plain array', () => vokpak.unpackInto(blocks, [])],
    ['a Packer\'s update of a string', () => new vokpak.Packer().update('x')],
    ['an Unpacker\'s update of an object', () => new vokpak.Unpacker().update({})],
    ['a ModuleBuffer of a negative size', () => new vokpak.ModuleBuffer(-1)],
    ['a ModuleBuffer of a fraction', () => new vokpak.ModuleBuffer(1.5)],
    ['a ModuleBuffer of a string size', () => new vokpak.ModuleBuffer('8')],
  ];
  for (const [name, call] of cases) assert.throws(call, TypeError, name);
});

// A buffer that has been transferred away, and views of it that still name it.
function detachedBuffer() {
  const buffer = new ArrayBuffer(96);
  structuredClone(buffer, { transfer: [buffer] });
  return buffer;
}

test('a detached buffer, or a view of one, is a TypeError, not empty input', () => {
  const gone = detachedBuffer();
  // A view of module memory from before the memory grew is a view of a detached buffer too.
  const held = new vokpak.ModuleBuffer(96);
  const stale = held.bytes;
  const big = new vokpak.ModuleBuffer(64 << 20);
  big.free();
  const cases = [
    ['pack of a Uint8Array', () => vokpak.pack(new Uint8Array(gone))],
    ['pack of the buffer itself', () => vokpak.pack(gone)],
    ['unpack of a DataView', () => vokpak.unpack(new DataView(detachedBuffer()))],
    ['unpack of a Uint16Array', () => vokpak.unpack(new Uint16Array(gone))],
    ['packInto a view of one', () => vokpak.packInto(new Uint8Array(0), new Uint8Array(gone))],
    ['unpackInto a view of one', () => vokpak.unpackInto(blocks, new Uint8Array(gone))],
    ['a Packer\'s update', () => new vokpak.Packer().update(new Uint8Array(gone))],
    ['an Unpacker\'s update', () => new vokpak.Unpacker().update(new Uint8Array(gone))],
    ['pack of a view of module memory from before it grew', () => vokpak.pack(stale)],
  ];
  for (const [name, call] of cases) assert.throws(call, TypeError, name);
  // An empty buffer that is not detached is empty input.
  assert.equal(vokpak.pack(new ArrayBuffer(0)).length, 0);
  assert.equal(vokpak.packInto(new Uint8Array(new ArrayBuffer(0)), new Uint8Array(0)), 0);
  held.free();
});

// Every code the refusals below gave.
const seen = new Set();

// What `call` throws, checked to be a VokpakError.
function refusal(call) {
  try {
    call();
  } catch (e) {
    assert.ok(e instanceof vokpak.VokpakError && e instanceof Error);
    assert.equal(e.name, 'VokpakError');
    seen.add(e.code);
    return e;
  }
  assert.fail('no error');
}

test('the library\'s refusals are VokpakErrors named as the C statuses, nothing written', () => {
  const cases = [
    ['unpack of a partial block', 'PARTIAL_UNIT', () => vokpak.unpack(blocks.subarray(1))],
    ['unpackInto of a partial block', 'PARTIAL_UNIT', (out) => vokpak.unpackInto(blocks.subarray(0, 40), out)],
    ['packInto an array one byte short', 'OUTPUT_TOO_SMALL', (out) => vokpak.packInto(records, out.subarray(0, 71))],
    ['unpackInto an array one byte short', 'OUTPUT_TOO_SMALL', (out) => vokpak.unpackInto(blocks, out.subarray(0, 95))],
  ];
  for (const [name, code, call] of cases) {
    const out = new Uint8Array(200).fill(0xab);
    const e = refusal(() => call(out));
    assert.equal(e.code, code, name);
    assert.ok(e.message.length > 0, name);
    assert.ok(out.every((b) => b === 0xab), `${name}: nothing written`);
  }
});

test('memory past what the module can grow to is NO_MEMORY, and the module works on', () => {
  assert.equal(refusal(() => new vokpak.ModuleBuffer(3 * 2 ** 30)).code, 'NO_MEMORY');
  // Sizes past what a 32-bit size counts, which would wrap to a small one.
  for (const size of [2 ** 32, 2 ** 32 + 48, 2 ** 40, Number.MAX_SAFE_INTEGER]) {
    assert.equal(refusal(() => new vokpak.ModuleBuffer(size)).code, 'NO_MEMORY', `${size}`);
  }
  assert.deepEqual(vokpak.unpack(vokpak.pack(records)), vokpak.unpack(blocks));
});

// Input and output in one buffer that share a byte: refused as the C interface refuses it, the
// input's bytes after its last whole unit counted, in an ordinary buffer, a shared one and module
// memory alike; ranges that only touch are converted.
test('input and output that overlap in one buffer are INVALID_ARGUMENT, nothing written', () => {
  const units = 2049 + 3;  // past one piece of the copy through module memory
  const cases = [
    // [name, call, input's start and size, output's start and size]
    ['packInto in place', vokpak.packInto, 0, 48 * units, 0, 36 * units],
    ['packInto from a record on', vokpak.packInto, 48, 48 * units, 0, 36 * units],
    ['packInto over the tail after the last record', vokpak.packInto, 0, 48 * 2 + 5, 48 * 2 + 4, 72],
    ['packInto ending on the input\'s first byte', vokpak.packInto, 71, 48 * 2, 0, 72],
    ['unpackInto in place', vokpak.unpackInto, 0, 36 * units, 0, 48 * units],
    ['unpackInto from the middle', vokpak.unpackInto, 12 * units, 36 * units, 0, 48 * units],
  ];
  const size = 48 * (units + 2);
  const held = new vokpak.ModuleBuffer(size);
  const buffers = [['an ArrayBuffer', () => new ArrayBuffer(size)],
                   ['a SharedArrayBuffer', () => new SharedArrayBuffer(size)],
                   ['module memory', () => held.bytes.buffer]];
  for (const [where, make] of buffers) {
    for (const [name, call, inAt, inSize, outAt, outSize] of cases) {
      const buffer = make();
      const base = where === 'module memory' ? held.bytes.byteOffset : 0;
      const bytes = new Uint8Array(buffer, base, size);
      bytes.set(randomBytes(size, 40));
      const before = bytes.slice();
      const input = new Uint8Array(buffer, base + inAt, inSize);
      const out = new DataView(buffer, base + outAt, outSize);
      assert.equal(refusal(() => call(input, out)).code, 'INVALID_ARGUMENT', `${name}, ${where}`);
      assert.deepEqual(new Uint8Array(buffer, base, size), before, `${name}, ${where}: nothing written`);
    }
    // Touching ranges, and an overlap where nothing is written, are no overlap.
    const buffer = make();
    const base = where === 'module memory' ? held.bytes.byteOffset : 0;
    const input = new Uint8Array(buffer, base, 48 * 2);
    input.set(records);
    assert.equal(vokpak.packInto(input, new Uint8Array(buffer, base + 96, 72)), 72, where);
    assert.deepEqual(new Uint8Array(buffer, base + 96, 72), blocks, where);
    assert.equal(vokpak.packInto(new Uint8Array(buffer, base, 47), new Uint8Array(buffer, base + 10, 20)), 0, where);
  }
  held.free();
});

test('an Unpacker left inside a block refuses to finish, in either form', async () => {
  const unpacker = new vokpak.Unpacker();
  unpacker.update(blocks.subarray(0, 50));
  assert.equal(refusal(() => unpacker.finish()).code, 'PARTIAL_UNIT');
  unpacker.free();

  const stream = new Blob([blocks.subarray(0, 40)]).stream().pipeThrough(new vokpak.UnpackStream());
  await assert.rejects(new Response(stream).arrayBuffer(),
                       (e) => e instanceof vokpak.VokpakError && e.code === 'PARTIAL_UNIT');
  seen.add('PARTIAL_UNIT');
});

test('a finished or freed stream refuses every call', () => {
  const finished = new vokpak.Packer();
  finished.finish();
  assert.equal(refusal(() => finished.update(records)).code, 'INVALID_ARGUMENT');
  assert.equal(refusal(() => finished.update(new Uint8Array(0))).code, 'INVALID_ARGUMENT');
  const freed = new vokpak.Unpacker();
  freed.free();
  freed.free();  // a second free is harmless
  assert.equal(refusal(() => freed.update(blocks)).code, 'INVALID_ARGUMENT');
  assert.equal(refusal(() => freed.finish()).code, 'INVALID_ARGUMENT');
});

// Last, once the tests above have gathered the codes: the package's names are the statuses the
// library has, and the declarations' code union is the codes the package raises.
test('the codes are the library\'s C statuses, and index.d.ts declares those raised', async () => {
  const { statusNames } = await import(pathToFileURL(path.join(packageDir, 'statuses.js')).href);
  const { default: createModule } =
    await import(pathToFileURL(path.join(packageDir, 'vokpak_wasm.mjs')).href);
  const m = await createModule();
  const text = (status) => m.UTF8ToString(m._vokpak_status_text(status));
  assert.equal(statusNames[0], 'OK');
  statusNames.forEach((name, status) => assert.notEqual(text(status), 'unknown status', name));
  assert.equal(text(statusNames.length), 'unknown status', 'a status the names leave out');

  const declarations = readFileSync(path.join(packageDir, 'index.d.ts'), 'utf8');
  const union = declarations.match(/export type VokpakErrorCode =([^;]*);/);
  assert.ok(union, 'index.d.ts declares VokpakErrorCode');
  const declared = [...union[1].matchAll(/'([A-Z_]+)'/g)].map((match) => match[1]);
  for (const code of declared) assert.ok(statusNames.includes(code), `${code} is a C status`);
  assert.deepEqual(new Set(declared), seen);
});
