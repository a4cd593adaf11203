// A file read a piece at a time, for the page's worker.

/** The most bytes a piece holds. */
export const PIECE = 1 << 20;

// The file's bytes in pieces of at most PIECE bytes, read into one array reused for every
// piece where the browser's file streams are byte streams, and as the stream's own arrays
// where they are not: a piece is the caller's until it asks for the next one.
export async function* pieces(file) {
  let reader;
  try {
    reader = file.stream().getReader({ mode: 'byob' });
  } catch {
    reader = null;
  }
  if (reader) {
    let buffer = new ArrayBuffer(PIECE);
    for (;;) {
      const { done, value } = await reader.read(new Uint8Array(buffer));
      if (done) return;
      buffer = value.buffer;
      yield value;
    }
  }
  const chunks = file.stream().getReader();
  for (;;) {
    const { done, value } = await chunks.read();
    if (done) return;
    for (let at = 0; at < value.byteLength; at += PIECE) yield value.subarray(at, at + PIECE);
  }
}
