// The packed layout written out byte by byte, apart from the library: of record pairs j and
// j + 12 (j = 0 to 11), block bytes 3j, 3j+1 and 3j+2 hold the first pair's first byte, the
// high halves of its second byte and of the other pair's first byte, then the low half of that
// first byte and the high half of its second. The expected bytes of the page's results.

export const RECORD = 48;
export const BLOCK = 36;

/** Every whole record of `records` packed; the bytes after the last one left out. */
export function packBytes(records) {
  const count = Math.floor(records.length / RECORD);
  const out = new Uint8Array(count * BLOCK);
  for (let r = 0; r < count; r++) {
    const R = records.subarray(r * RECORD, (r + 1) * RECORD);
    const B = out.subarray(r * BLOCK, (r + 1) * BLOCK);
    for (let j = 0; j < 12; j++) {
      const a = R[2 * j], b = R[2 * j + 1], c = R[2 * j + 24], d = R[2 * j + 25];
      B[3 * j] = a;
      B[3 * j + 1] = (b & 0xf0) | (c >> 4);
      B[3 * j + 2] = ((c & 0x0f) << 4) | (d >> 4);
    }
  }
  return out;
}

/** Every block of `blocks` restored, the low half of every second byte 0. */
export function unpackBytes(blocks) {
  const count = blocks.length / BLOCK;
  const out = new Uint8Array(count * RECORD);
  for (let r = 0; r < count; r++) {
    const B = blocks.subarray(r * BLOCK, (r + 1) * BLOCK);
    const R = out.subarray(r * RECORD, (r + 1) * RECORD);
    for (let j = 0; j < 12; j++) {
      const x = B[3 * j], y = B[3 * j + 1], z = B[3 * j + 2];
      R[2 * j] = x;
      R[2 * j + 1] = y & 0xf0;
      R[2 * j + 24] = ((y & 0x0f) << 4) | (z >> 4);
      R[2 * j + 25] = (z & 0x0f) << 4;
    }
  }
  return out;
}
