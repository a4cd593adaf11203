// Packer, Unpacker, PackStream and UnpackStream: pieces of random sizes give what one call
// gives, with the counts of what was taken, written and left over.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { randomBytes, randomInt, referencePack, referenceUnpack, vokpak } from './support.mjs';

// `input` cut into pieces of random sizes up to `largest` (empty ones among them), from `seed`.
function pieces(input, seed, largest = 200) {
  const state = { x: seed };
  const out = [];
  for (let at = 0; at < input.length;) {
    const size = Math.min(input.length - at, randomInt(3, state) === 0 ? 0 : 1 + randomInt(largest, state));
    out.push(input.subarray(at, at + size));
    at += size;
  }
  return out;
}

const concat = (arrays) => {
  const out = new Uint8Array(arrays.reduce((n, a) => n + a.length, 0));
  let at = 0;
  for (const a of arrays) out.set(a, (at += a.length) - a.length);
  return out;
};

const cases = [
  { name: 'nothing', size: 0 },
  { name: 'less than a record', size: 30 },
  { name: 'whole records', size: 48 * 50 },
  { name: 'records and a tail', size: 48 * 61 + 17 },
  { name: 'past a megabyte', size: (1 << 20) + 100 },
];

test('a Packer fed pieces of random sizes gives pack() of the whole', () => {
  for (const [i, c] of cases.entries()) {
    const input = randomBytes(c.size, 40 + i);
    const packer = new vokpak.Packer();
    const out = pieces(input, 7 + i).map((p) => packer.update(p));
    out.push(packer.finish());
    assert.deepEqual(concat(out), vokpak.pack(input), c.name);
    assert.equal(packer.bytesRead, c.size, c.name);
    assert.equal(packer.bytesWritten, Math.floor(c.size / 48) * 36, c.name);
    assert.equal(packer.droppedBytes, c.size % 48, c.name);
    packer.free();
  }
});

test('an Unpacker fed pieces of random sizes gives unpack() of the whole', () => {
  for (const [i, c] of cases.entries()) {
    const blocks = randomBytes(Math.floor(c.size / 36) * 36, 80 + i);
    const unpacker = new vokpak.Unpacker();
    const out = pieces(blocks, 9 + i).map((p) => unpacker.update(p));
    out.push(unpacker.finish());
    assert.deepEqual(concat(out), vokpak.unpack(blocks), c.name);
    assert.equal(unpacker.bytesWritten, blocks.length / 36 * 48, c.name);
    unpacker.free();
  }
});

// A web stream of `input` in pieces of random sizes, through `transform`, collected.
async function through(input, seed, transform) {
  const source = new ReadableStream({
    start(controller) {
      for (const p of pieces(input, seed)) controller.enqueue(p);
      controller.close();
    },
  });
  return new Uint8Array(await new Response(source.pipeThrough(transform)).arrayBuffer());
}

// The package passes an ordinary array through module memory 2048 units at a time: pieces of up
// to 300 KiB span several of those with a unit held between them; a piece in module memory is
// read in place.
test('Packer and Unpacker fed large pieces, from arrays and from module memory, give one call', () => {
  const records = randomBytes(3 * (1 << 20) + 77, 61);
  const blocks = vokpak.pack(records);
  const kinds = [['Packer', vokpak.Packer, records, blocks], ['Unpacker', vokpak.Unpacker, blocks, vokpak.unpack(blocks)]];
  for (const [name, Kind, input, expected] of kinds) {
    for (const inModule of [false, true]) {
      const converter = new Kind();
      const out = pieces(input, 5, 300 << 10).map((p) => {
        if (!inModule) return converter.update(p);
        const buffer = new vokpak.ModuleBuffer(p.length);
        buffer.bytes.set(p);
        const piece = converter.update(buffer.bytes);
        buffer.free();
        return piece;
      });
      out.push(converter.finish());
      assert.deepEqual(concat(out), expected, `${name}, pieces in module memory: ${inModule}`);
      converter.free();
    }
  }
});

test('PackStream and UnpackStream give one call\'s bytes for pieces of random sizes', async () => {
  for (const [i, c] of cases.entries()) {
    const input = randomBytes(c.size, 120 + i);
    const packStream = new vokpak.PackStream();
    const packed = await through(input, 3 + i, packStream);
    assert.deepEqual(packed, vokpak.pack(input), c.name);
    assert.equal(packStream.bytesRead, c.size, c.name);
    assert.equal(packStream.droppedBytes, c.size % 48, c.name);
    assert.deepEqual(await through(packed, 5 + i, new vokpak.UnpackStream()), vokpak.unpack(packed), c.name);
  }
});

test('a Blob\'s stream packs through a PackStream', async () => {
  const input = randomBytes(48 * 1000 + 3, 99);
  const packed = await new Response(new Blob([input]).stream().pipeThrough(new vokpak.PackStream())).arrayBuffer();
  assert.deepEqual(new Uint8Array(packed), vokpak.pack(input));
});

// One piece larger than the module's 32-bit sizes count (4 GiB of zeros, which the system maps
// without memory of its own until written), after a few bytes the stream holds.
const huge = 2 ** 32;

test('a Packer takes one piece of 4 GiB whole, after bytes it held', () => {
  const head = randomBytes(10, 71);
  const packer = new vokpak.Packer();
  assert.equal(packer.update(head).length, 0);
  const out = packer.update(new Uint8Array(huge));
  const records = Math.floor((head.length + huge) / 48);
  assert.equal(out.length, records * 36);
  const first = new Uint8Array(48);
  first.set(head);
  assert.deepEqual(out.subarray(0, 36), referencePack(first));
  assert.deepEqual(out.subarray(out.length - 36), new Uint8Array(36));
  assert.equal(packer.bytesRead, head.length + huge);
  assert.equal(packer.bytesWritten, out.length);
  packer.finish();
  assert.equal(packer.droppedBytes, (head.length + huge) % 48);
  packer.free();
});

test('an Unpacker refuses a piece whose result no array holds before taking any of it', () => {
  const blocks = randomBytes(36 * 3, 73);
  const unpacker = new vokpak.Unpacker();
  unpacker.update(blocks.subarray(0, 10));
  assert.throws(() => unpacker.update(new Uint8Array(huge)), RangeError);  // 5 1/3 GiB of records
  assert.equal(unpacker.bytesRead, 10);
  assert.equal(unpacker.bytesWritten, 0);
  // The stream goes on from the bytes it held, as if the piece had never come.
  assert.deepEqual(unpacker.update(blocks.subarray(10)), referenceUnpack(blocks));
  assert.equal(unpacker.bytesRead, blocks.length);
  unpacker.finish();
  unpacker.free();
});
