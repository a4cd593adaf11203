// The npm package's throughput at 1 MiB, in input bytes per second, one CSV line per form
// (median of 5 repetitions, each a loop of at least 0.1 s):
//   js_pack/copies       pack(Uint8Array): the copy into module memory, the packing, the copy out
//   js_pack/zero_copy    packInto between two ModuleBuffer views, no copy
//   js_unpack/copies, js_unpack/zero_copy    the same for unpack
//   node bench/js_bench.mjs PATH/TO/index.js
import { pathToFileURL } from 'node:url';

const vokpak = await import(pathToFileURL(process.argv[2]).href);

function medianRate(bytes, run) {
  const rates = [];
  for (let rep = 0; rep < 5; ++rep) {
    let iterations = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0;
    do {
      run();
      ++iterations;
      elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    } while (elapsed < 0.1);
    rates.push((bytes * iterations) / elapsed);
  }
  rates.sort((a, b) => a - b);
  return rates[2];
}

const size = 1 << 20;
const records = new Uint8Array(size);
for (let i = 0; i < size; ++i) records[i] = (i * 2654435761) >>> 24;
const recordBytes = Math.floor(size / 48) * 48;
const blocks = vokpak.pack(records).subarray(0, Math.floor(size / 36) * 36);
const blockBytes = blocks.byteLength;
const blocksIn = vokpak.pack(new Uint8Array(Math.floor(size / 36) * 48));

const inBuffer = new vokpak.ModuleBuffer(size);
const outBuffer = new vokpak.ModuleBuffer(Math.floor(size / 36) * 48);
inBuffer.bytes.set(records);
let sink = 0;
const lines = [
  ['js_pack/copies', recordBytes, () => { sink ^= vokpak.pack(records)[0]; }],
  ['js_pack/zero_copy', recordBytes, () => { sink ^= vokpak.packInto(inBuffer.bytes, outBuffer.bytes); }],
  ['js_unpack/copies', blockBytes, () => { sink ^= vokpak.unpack(blocksIn)[0]; }],
  ['js_unpack/zero_copy', blockBytes, () => {
    sink ^= vokpak.unpackInto(inBuffer.bytes.subarray(0, blockBytes), outBuffer.bytes);
  }],
];
for (const [name, bytes, run] of lines) console.log(`${name},${medianRate(bytes, run).toFixed(0)}`);
inBuffer.free();
outBuffer.free();
if (sink === 0.5) console.log(blocks.length);
