// The page's reading of a file in pieces (web/pieces.js), under Node: from a byte stream into
// one reused array, and from a stream of the source's own arrays, of any size, as a browser
// without byte streams for files gives them.
import assert from 'node:assert/strict';
import { randomFillSync } from 'node:crypto';
import { test } from 'node:test';

import { PIECE, pieces } from '../../web/pieces.js';

// A file whose stream is not a byte stream and hands out `bytes` in arrays of `size` bytes.
function plainFile(bytes, size) {
  return {
    stream: () => new ReadableStream({
      start(controller) {
        for (let at = 0; at < bytes.byteLength; at += size) {
          controller.enqueue(bytes.slice(at, at + size));
        }
        controller.close();
      },
    }),
  };
}

const sizes = [0, 5, PIECE, 3 * PIECE + 7];
const sources = [
  ['a Blob (a byte stream)', (bytes) => new Blob([bytes])],
  ['arrays of 64 KiB', (bytes) => plainFile(bytes, 64 << 10)],
  ['arrays of 2.5 pieces', (bytes) => plainFile(bytes, 2.5 * PIECE)],
];

for (const [name, make] of sources) {
  test(`the pieces of ${name} are the file's bytes, none over ${PIECE}`, async () => {
    for (const size of sizes) {
      const bytes = randomFillSync(new Uint8Array(size));
      const read = new Uint8Array(size);
      let at = 0;
      for await (const piece of pieces(make(bytes))) {
        assert.ok(piece.byteLength <= PIECE, `a piece of ${piece.byteLength} bytes`);
        read.set(piece, at);  // before the next piece, which may reuse its array
        at += piece.byteLength;
      }
      assert.equal(at, size);
      assert.ok(Buffer.from(read).equals(Buffer.from(bytes)), `${size} bytes`);
    }
  });
}
