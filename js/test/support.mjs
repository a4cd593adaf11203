// What the package's tests share: the package under test (VOKPAK_PACKAGE, the built package's
// directory), random bytes, and a reference of the packed layout written from the record code:
// a record is 24 byte pairs; each pair's 12-bit word code is its first byte and the high half of
// its second; a block is the word codes of pairs 1, 13, 2, 14, ..., 12, 24, most significant
// bit first.
import { pathToFileURL } from 'node:url';
import path from 'node:path';

export const packageDir = process.env.VOKPAK_PACKAGE && path.resolve(process.env.VOKPAK_PACKAGE);
if (!packageDir) throw new Error('VOKPAK_PACKAGE names the built package directory: run through ctest');
export const indexUrl = pathToFileURL(path.join(packageDir, 'index.js')).href;
export const vokpak = await import(indexUrl);

// Bytes from a seeded generator (xorshift32), so that a failure can be run again.
export function randomBytes(size, seed) {
  const out = new Uint8Array(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; ++i) {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    out[i] = x & 0xff;
  }
  return out;
}

export function randomInt(limit, state) {
  state.x = (Math.imul(state.x, 1103515245) + 12345) >>> 0;
  return (state.x >>> 8) % limit;
}

export function referencePack(input) {
  const records = Math.floor(input.length / 48);
  const out = new Uint8Array(records * 36);
  let bit = 0;
  const put = (value, count) => {
    for (let b = count - 1; b >= 0; --b, ++bit) {
      if ((value >> b) & 1) out[bit >> 3] |= 0x80 >> (bit & 7);
    }
  };
  for (let r = 0; r < records; ++r) {
    for (let k = 0; k < 12; ++k) {
      for (const pair of [k, k + 12]) {
        const first = input[48 * r + 2 * pair], second = input[48 * r + 2 * pair + 1];
        put((first << 4) | (second >> 4), 12);
      }
    }
  }
  return out;
}

// The records a block restores to: every word code back in its pair, low halves 0.
export function referenceUnpack(blocks) {
  const count = blocks.length / 36;
  const out = new Uint8Array(count * 48);
  const get = (bit, count) => {
    let v = 0;
    for (let i = 0; i < count; ++i, ++bit) v = (v << 1) | ((blocks[bit >> 3] >> (7 - (bit & 7))) & 1);
    return v;
  };
  for (let r = 0; r < count; ++r) {
    for (let k = 0; k < 24; ++k) {
      const pair = k % 2 === 0 ? k / 2 : 12 + (k - 1) / 2;
      const word = get(r * 288 + k * 12, 12);
      out[48 * r + 2 * pair] = word >> 4;
      out[48 * r + 2 * pair + 1] = (word & 0xf) << 4;
    }
  }
  return out;
}
