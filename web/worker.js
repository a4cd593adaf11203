// The page's worker: converts one chosen file at a time, a piece at a time as File.stream()
// reads it, so that only a piece or two of it are in memory whatever its size. Each piece is
// read into one reused array, copied once into module memory, converted there in place, and
// its result copied once out of module memory into a Blob, which the browser keeps in its own
// process rather than this worker's: no array is left per piece for the garbage
// collector, which would otherwise let tens of MiB of them pile up between its runs.
import { PIECE, pieces } from './pieces.js';
import { blockSize as BLOCK, codecPath, ModuleBuffer, packInto, partialUnitMessage, recordSize as RECORD,
         unpackInto, version } from './vokpak/index.js';

// Progress is reported at most this often, in milliseconds.
const PROGRESS_EVERY = 100;

const conversions = {
  pack: { unit: RECORD, convert: packInto },
  unpack: { unit: BLOCK, convert: unpackInto },
};

// A piece and the part of a unit held over from the one before it; and the result of a piece
// restored, the larger of the two results.
const input = new ModuleBuffer(PIECE + RECORD);
const output = new ModuleBuffer(Math.ceil((PIECE + RECORD) / BLOCK) * RECORD);

postMessage({ type: 'ready', version, codecPath: codecPath() });

async function convert({ id, file, mode }) {
  const { unit, convert } = conversions[mode];
  if (mode === 'unpack' && file.size % BLOCK !== 0) {
    postMessage({ id, type: 'failed', message: partialUnitMessage(file.name) });
    return;
  }
  const blobs = [];
  let held = 0;
  let read = 0;
  let written = 0;
  let reported = performance.now();
  try {
    for await (const piece of pieces(file)) {
      // Any call may grow module memory, which empties the views taken before it.
      input.bytes.set(piece, held);
      const end = held + piece.byteLength;
      const whole = end - (end % unit);
      const n = convert(input.bytes.subarray(0, whole), output.bytes);
      if (n) blobs.push(new Blob([output.bytes.subarray(0, n)]));
      input.bytes.copyWithin(0, whole, end);
      held = end - whole;
      read += piece.byteLength;
      written += n;
      const now = performance.now();
      if (now - reported >= PROGRESS_EVERY) {
        reported = now;
        postMessage({ id, type: 'progress', bytesRead: read });
      }
    }
  } catch (error) {
    postMessage({ id, type: 'failed', message: `${file.name}: ${error.message}` });
    return;
  }
  // A file that ends inside a block (one that changed while it was read) is no packed file.
  if (mode === 'unpack' && held !== 0) {
    postMessage({ id, type: 'failed', message: partialUnitMessage(file.name) });
    return;
  }
  const blob = new Blob(blobs, { type: 'application/octet-stream' });
  postMessage({ id, type: 'done', blob, bytesRead: read, bytesWritten: written });
}

// One file after another, in the order they were chosen.
let queue = Promise.resolve();
onmessage = (event) => {
  queue = queue.then(() => convert(event.data));
};
