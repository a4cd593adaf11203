// The zero-copy form: views of module memory read and written in place, alone or mixed with
// ordinary arrays, and views taken again after the memory grows.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { indexUrl, randomBytes, referencePack, vokpak } from './support.mjs';

// Ordinary arrays pass through module memory in pieces of 2048 units: the larger size spans
// several, a view of module memory on the other side.
for (const size of [48 * 40 + 9, 48 * 2048 * 2 + 48 * 3 + 9]) {
  test(`pack and unpack between module memory and ordinary arrays, in every combination, ${size} bytes`, () => {
    const input = randomBytes(size, 21);
    const expected = referencePack(input);
    const source = new vokpak.ModuleBuffer(input.length + 16);
    const target = new vokpak.ModuleBuffer(expected.length + 16);
    for (const [name, inModule, outModule] of [['module to module', true, true], ['module to array', true, false],
                                               ['array to module', false, true], ['array to array', false, false]]) {
      // Inside each buffer at an offset, so that the pointers handed over are not the buffer's own.
      if (inModule) source.bytes.set(input, 16);
      const data = inModule ? source.bytes.subarray(16) : input;
      const out = outModule ? target.bytes.subarray(16) : new Uint8Array(expected.length);
      assert.equal(vokpak.packInto(data, out), expected.length, name);
      assert.deepEqual(outModule ? target.bytes.subarray(16) : out, expected, name);
      assert.deepEqual(vokpak.pack(data), expected, name);
      const records = new Uint8Array(input.length - 9);
      assert.equal(vokpak.unpackInto(outModule ? target.bytes.subarray(16) : out, records), records.length, name);
      assert.deepEqual(vokpak.pack(records), expected, name);
    }
    source.free();
    target.free();
  });
}

test('a buffer keeps its bytes when the module memory grows; earlier views go empty', () => {
  const small = new vokpak.ModuleBuffer(48);
  small.bytes.set(randomBytes(48, 5));
  const before = small.bytes;
  const big = new vokpak.ModuleBuffer(64 << 20);  // past the memory the module starts with
  assert.equal(before.length, 0);
  assert.deepEqual(vokpak.pack(small.bytes), referencePack(randomBytes(48, 5)));
  assert.equal(small.byteLength, 48);
  big.free();
  small.free();
  assert.throws(() => small.bytes, TypeError);
  assert.equal(small.byteLength, 0, 'a freed buffer has no bytes');
});

test('pack and unpack of ordinary arrays larger than the module memory leave it as it was', async () => {
  const fresh = await import(`${indexUrl}?memory-as-started`);  // an instance of its own, at 16 MiB
  const records = new Uint8Array(48 << 20).fill(0x5a);  // 48 MiB
  const held = new fresh.ModuleBuffer(48);
  const view = held.bytes;
  const blocks = fresh.pack(records);
  assert.equal(fresh.unpackInto(blocks, records), records.length);
  assert.equal(view.length, 48, 'a view taken before the calls still has its bytes');
  assert.deepEqual(blocks.subarray(0, 36), fresh.pack(records.subarray(0, 48)));
  held.free();
});
