// The npm package's throughput at 1 MiB, in input bytes per second, one CSV line per form
// (median of 5 repetitions, each a loop of at least 0.1 s, after one such loop left out while the
// engine optimises the code):
//   js_pack/copies       pack(Uint8Array): the copy into module memory, the packing, the copy out
//   js_pack/reused       packInto from a Uint8Array into one that the loop reuses: the two
//                        copies and the packing, without a fresh result's memory
//   js_pack/zero_copy    packInto between two ModuleBuffer views, no copy
//   js_unpack/copies, js_unpack/reused, js_unpack/zero_copy    the same for unpack
// Under Node: node bench/js_bench.mjs PATH/TO/index.js. In a browser, wasm_bench.html imports
// run() and prints the lines to the console.

function medianRate(bytes, run) {
  const rates = [];
  for (let rep = 0; rep < 6; ++rep) {
    let iterations = 0;
    const start = performance.now();
    let elapsed = 0;
    do {
      run();
      ++iterations;
      elapsed = (performance.now() - start) / 1000;
    } while (elapsed < 0.1);
    if (rep > 0) rates.push((bytes * iterations) / elapsed);
  }
  rates.sort((a, b) => a - b);
  return rates[2];
}

export function run(vokpak, print) {
  const size = 1 << 20;
  const records = new Uint8Array(size);
  for (let i = 0; i < size; ++i) records[i] = (i * 2654435761) >>> 24;
  const recordBytes = Math.floor(size / 48) * 48;
  const blockBytes = Math.floor(size / 36) * 36;
  const blocks = vokpak.pack(new Uint8Array(blockBytes / 36 * 48));

  const inBuffer = new vokpak.ModuleBuffer(size);
  const outBuffer = new vokpak.ModuleBuffer(blockBytes / 36 * 48);
  inBuffer.bytes.set(records);
  const reused = new Uint8Array(blockBytes / 36 * 48);
  let sink = 0;
  const forms = [
    ['js_pack/copies', recordBytes, () => { sink ^= vokpak.pack(records)[0]; }],
    ['js_pack/reused', recordBytes, () => { sink ^= vokpak.packInto(records, reused); }],
    ['js_pack/zero_copy', recordBytes, () => { sink ^= vokpak.packInto(inBuffer.bytes, outBuffer.bytes); }],
    ['js_unpack/copies', blockBytes, () => { sink ^= vokpak.unpack(blocks)[0]; }],
    ['js_unpack/reused', blockBytes, () => { sink ^= vokpak.unpackInto(blocks, reused); }],
    ['js_unpack/zero_copy', blockBytes, () => {
      sink ^= vokpak.unpackInto(inBuffer.bytes.subarray(0, blockBytes), outBuffer.bytes);
    }],
  ];
  for (const [name, bytes, form] of forms) print(`${name},${medianRate(bytes, form).toFixed(0)}`);
  inBuffer.free();
  outBuffer.free();
  return sink;
}

if (typeof process === 'object' && process.argv?.[1]?.endsWith('js_bench.mjs')) {
  const { pathToFileURL } = await import('node:url');
  run(await import(pathToFileURL(process.argv[2]).href), console.log);
}
