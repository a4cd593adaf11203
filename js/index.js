// The vokpak package: packing 48-byte records into 36-byte blocks and restoring them, in
// WebAssembly, over Uint8Array and every other ArrayBufferView. The module (the library's C
// interface built with emscripten, the .wasm inside it) is instantiated once, when this module
// is first imported (or required); every call after that is synchronous.

import { statusNames } from './statuses.js';

// A function that returns a SIMD value: an engine that validates it runs vokpak_wasm.mjs, with
// the wasm_simd128 path; any other gets vokpak_wasm_scalar.mjs, built without it. Both modules
// compile their wasm synchronously (a few tens of KiB), so this module needs no top-level await
// and loads by require() as well as by import.
import createSimdModule from './vokpak_wasm.mjs';
import createScalarModule from './vokpak_wasm_scalar.mjs';

const simdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
                                  10, 8, 1, 6, 0, 65, 0, 253, 15, 11]);
// The module object, which the loader fills in whole before it returns.
const m = {};
(WebAssembly.validate(simdProbe) ? createSimdModule : createScalarModule)(m);

/** The bytes of a record, and of the block it packs into. */
export const recordSize = m._vokpak_js_record_size();
export const blockSize = m._vokpak_js_block_size();
const RECORD = recordSize;
const BLOCK = blockSize;
// The largest size the module's 32-bit size_t counts: a larger one would wrap.
const SIZE_MAX = m._vokpak_js_size_max() >>> 0;

/** The library's version, "MAJOR.MINOR.PATCH". */
export const version = m.UTF8ToString(m._vokpak_version());

/** The codec path in use: "wasm_simd128" where the engine validates SIMD, "scalar" elsewhere. */
export function codecPath() {
  return m.UTF8ToString(m._vokpak_codec_path());
}

/** A refusal of the library: `code` is the C status's name, such as "PARTIAL_UNIT". */
export class VokpakError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'VokpakError';
    this.code = code;
  }
}

// The error of a C status, with the library's text for it.
function statusError(status) {
  return new VokpakError(statusNames[status] ?? 'UNKNOWN', m.UTF8ToString(m._vokpak_status_text(status)));
}

// The value of the C status named `name`; a name that the C interface no longer has fails the
// import rather than a call.
function statusOf(name) {
  const status = statusNames.indexOf(name);
  if (status < 0) throw new Error(`vokpak: the C interface has no status ${name}`);
  return status;
}
const OUTPUT_TOO_SMALL = statusOf('OUTPUT_TOO_SMALL');
const INVALID_ARGUMENT = statusOf('INVALID_ARGUMENT');
const PARTIAL_UNIT = statusOf('PARTIAL_UNIT');
const NO_MEMORY = statusOf('NO_MEMORY');

// A text of the module at `ptr`, which the module allocated for the caller, freed once read.
function takeText(ptr) {
  if (!ptr) throw statusError(NO_MEMORY);
  const text = m.UTF8ToString(ptr);
  m._free(ptr);
  return text;
}

// The reason the tools give for a failed result of `status`, from the C interface: a
// vokpak_file_result in module memory, of the size and with the status where the module says.
function failureReason(status) {
  const size = m._vokpak_js_result_size();
  const result = m._malloc(size);
  if (!result) throw statusError(NO_MEMORY);
  try {
    m.HEAPU8.fill(0, result, result + size);
    m.HEAPU32[(result + m._vokpak_js_result_status_offset()) >>> 2] = status;
    const length = m._vokpak_failure_reason(result, 0, 0);
    const text = m._malloc(length + 1);
    if (!text) throw statusError(NO_MEMORY);
    m._vokpak_failure_reason(result, text, length + 1);
    const reason = m.UTF8ToString(text);
    m._free(text);
    return reason;
  } finally {
    m._free(result);
  }
}
const partialUnitReason = failureReason(PARTIAL_UNIT);

/** The words vokunpak prints for a file named `name` whose size is not a whole number of blocks. */
export function partialUnitMessage(name) {
  return `vokunpak: ${name}: ${partialUnitReason}`;
}

// vokpak's words on success below come from the tool's own source of them, built into the
// module. withText hands `call` the address of `text` as a NUL-terminated UTF-8 string in module
// memory, freed after it.
function withText(text, call) {
  const bytes = new TextEncoder().encode(`${text}\0`);
  const ptr = m._malloc(bytes.length);
  if (!ptr) throw statusError(NO_MEMORY);
  try {
    m.HEAPU8.set(bytes, ptr);
    return call(ptr);
  } finally {
    m._free(ptr);
  }
}

/** The name vokpak gives the packed file of `name`: up to the first dot of its last path
 * component, then ".zvk". */
export function packedName(name) {
  return takeText(withText(String(name), (ptr) => m._vokpak_js_output_name(ptr)));
}

// A count of bytes as the module's words take it: a whole number of bytes.
function byteCount(bytesRead) {
  if (!Number.isSafeInteger(bytesRead) || bytesRead < 0) {
    throw new TypeError('bytesRead must be a non-negative integer');
  }
  return bytesRead;
}

/** The three statistics lines vokpak prints after reading `bytesRead` bytes. */
export function packStatistics(bytesRead) {
  return takeText(m._vokpak_js_statistics(byteCount(bytesRead))).split('\n');
}

/** vokpak's warning for the bytes after the last whole record of `bytesRead` bytes read from
 * `name`, or null when there are none. */
export function trailingWarning(name, bytesRead) {
  const warning = takeText(m._vokpak_js_trailing_warning(byteCount(bytesRead)));
  return warning ? `vokpak: ${name}: ${warning}` : null;
}

// A word of module memory that the calls write their output sizes and new streams into.
const cell = m._malloc(8);
const u32 = (ptr) => m.HEAPU32[ptr >>> 2];

// One region of module memory reused by every call that copies: a piece of input first, its
// output after it; grown when a call needs more (a stream's output for input read in place).
let scratchPtr = 0;
let scratchSize = 0;
function scratch(size) {
  if (size > scratchSize) {
    m._free(scratchPtr);
    scratchPtr = 0;
    scratchSize = 0;
    const ptr = m._malloc(Math.max(size, 64 * 1024));
    if (!ptr) throw statusError(NO_MEMORY);
    scratchPtr = ptr;
    scratchSize = Math.max(size, 64 * 1024);
  }
  return scratchPtr;
}

// Whether `buffer` is detached (transferred, or module memory from before it grew): its views
// then have no bytes, and a call would take them for empty input. Only a buffer of no bytes can
// be one; an engine without ArrayBuffer.prototype.detached refuses a view of it.
function detached(buffer) {
  if (buffer.byteLength !== 0) return false;
  if (typeof buffer.detached === 'boolean') return buffer.detached;
  try {
    new Uint8Array(buffer);
    return false;
  } catch {
    return true;
  }
}

function refuseDetached(buffer, what) {
  if (detached(buffer)) {
    throw new TypeError(`${what} is a view of a detached buffer (of module memory: take bytes again)`);
  }
}

// The bytes of an ArrayBuffer, SharedArrayBuffer or ArrayBufferView as a Uint8Array over them;
// a TypeError for a detached buffer or a view of one.
function bytesOf(data, what) {
  if (data instanceof Uint8Array) {
    if (data.byteLength === 0) refuseDetached(data.buffer, what);
    return data;
  }
  if (ArrayBuffer.isView(data)) {
    refuseDetached(data.buffer, what);
    return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  }
  if (data instanceof ArrayBuffer ||
      (typeof SharedArrayBuffer !== 'undefined' && data instanceof SharedArrayBuffer)) {
    refuseDetached(data, what);
    return new Uint8Array(data);
  }
  throw new TypeError(`${what} must be an ArrayBuffer or an ArrayBufferView`);
}

function outputOf(out) {
  if (!ArrayBuffer.isView(out)) throw new TypeError('out must be an ArrayBufferView');
  return bytesOf(out, 'out');
}

// Whether `bytes` lies in module memory, where a call reads or writes it in place.
const inModule = (bytes) => bytes.buffer === m.HEAPU8.buffer;

// Whether the whole of `input` (its bytes after the last whole unit too) and the first `size`
// bytes of `output` share a byte: the overlap the C interface refuses, here for any buffer, as
// an ordinary one is converted a piece at a time and would overwrite input not yet read.
function overlaps(input, output, size) {
  return size > 0 && input.byteLength > 0 && input.buffer === output.buffer &&
         input.byteOffset < output.byteOffset + size &&
         output.byteOffset < input.byteOffset + input.byteLength;
}

// A new array of `size` bytes that the caller owns, for a call to fill whole. Under Node its
// memory comes uninitialised (Buffer.allocUnsafeSlow, an ArrayBuffer of its own), which saves
// zeroing bytes about to be overwritten; it is handed out as a plain Uint8Array over that buffer.
const allocUnsafeSlow = globalThis.Buffer?.allocUnsafeSlow;
function fresh(size) {
  if (allocUnsafeSlow) {
    const buffer = allocUnsafeSlow(size).buffer;
    if (buffer.byteLength === size) return new Uint8Array(buffer);
  }
  return new Uint8Array(size);
}

// Units converted per call of the codec when either side is an ordinary array: pieces of 96 KiB
// of records (72 KiB of blocks) keep the copy in, the codec and the copy out in the core's cache,
// where a whole 1 MiB call takes each from the next level down.
const PIECE_UNITS = 2048;

// Converts `input` by the C buffer call `fn`, units of `unitIn` bytes into units of `unitOut`,
// into `output` (or into a new array when `output` is null); returns the output array, or the
// bytes written into `output`. Ordinary arrays pass through module memory a piece at a time;
// views of module memory are read or written in place.
function convertUnits(fn, unitIn, unitOut, input, output) {
  const units = Math.floor(input.byteLength / unitIn);
  const needed = units * unitOut;
  if (output && output.byteLength < needed) throw statusError(OUTPUT_TOO_SMALL);
  if (output && overlaps(input, output, needed)) throw statusError(INVALID_ARGUMENT);
  const inPlace = inModule(input);
  const outPlace = output !== null && inModule(output);
  // Offsets first: making room may grow the module's memory, which empties its old views.
  const inOffset = input.byteOffset;
  const outOffset = outPlace ? output.byteOffset : 0;
  const piece = inPlace && outPlace ? units : Math.min(units, PIECE_UNITS);
  const room = (inPlace ? 0 : piece * unitIn) + (outPlace ? 0 : piece * unitOut);
  const base = room ? scratch(room) : 0;
  const result = output ?? fresh(needed);
  const heap = m.HEAPU8;
  for (let done = 0; done < units; done += piece) {
    const count = Math.min(piece, units - done);
    const from = done * unitIn;
    const to = done * unitOut;
    const inPtr = inPlace ? inOffset + from : base;
    if (!inPlace) heap.set(input.subarray(from, from + count * unitIn), inPtr);
    const outPtr = outPlace ? outOffset + to : base + (inPlace ? 0 : piece * unitIn);
    const status = fn(inPtr, count * unitIn, outPtr, count * unitOut, cell);
    if (status !== 0) throw statusError(status);
    if (!outPlace) result.set(heap.subarray(outPtr, outPtr + count * unitOut), to);
  }
  return output ? needed : result;
}

/** Every whole record of `data` packed; bytes after the last whole record are left out. */
export function pack(data) {
  return convertUnits(m._vokpak_pack, RECORD, BLOCK, bytesOf(data, 'data'), null);
}

/** Every block of `data` restored; VokpakError PARTIAL_UNIT if it is not whole blocks. */
export function unpack(data) {
  const input = bytesOf(data, 'data');
  if (input.byteLength % BLOCK !== 0) throw statusError(PARTIAL_UNIT);
  return convertUnits(m._vokpak_unpack, BLOCK, RECORD, input, null);
}

/** As pack, into `out`; returns the bytes written. VokpakError OUTPUT_TOO_SMALL, nothing
 * written, when `out` is smaller than the packed size. */
export function packInto(data, out) {
  const input = bytesOf(data, 'data');
  return convertUnits(m._vokpak_pack, RECORD, BLOCK, input, outputOf(out));
}

/** As unpack, into `out`; returns the bytes written. */
export function unpackInto(data, out) {
  const input = bytesOf(data, 'data');
  const output = outputOf(out);
  if (input.byteLength % BLOCK !== 0) throw statusError(PARTIAL_UNIT);
  return convertUnits(m._vokpak_unpack, BLOCK, RECORD, input, output);
}

/** Module memory of `size` bytes for callers who fill their input in place and take their
 * output from there: pack, unpack, packInto and unpackInto read and write any view of it
 * (`bytes`, or a subarray of it) without copying. The memory stays until free(); a view taken
 * before the module's memory grew (any call may grow it) is empty, so take `bytes` again after
 * each call. */
export class ModuleBuffer {
  #ptr;
  #size;
  constructor(size) {
    if (!Number.isSafeInteger(size) || size < 0) {
      throw new TypeError('size must be a non-negative integer');
    }
    if (size > SIZE_MAX) throw statusError(NO_MEMORY);  // past what the module can address
    const ptr = m._malloc(Math.max(size, 1));
    if (!ptr) throw statusError(NO_MEMORY);
    this.#ptr = ptr;
    this.#size = size;
    registry.register(this, ptr, this);
  }
  get byteLength() {
    return this.#size;
  }
  /** A view of the buffer in module memory. */
  get bytes() {
    if (!this.#ptr) throw new TypeError('the buffer is freed');
    return new Uint8Array(m.HEAPU8.buffer, this.#ptr, this.#size);
  }
  /** Gives the memory back; the buffer has no bytes after it. */
  free() {
    if (!this.#ptr) return;
    registry.unregister(this);
    m._free(this.#ptr);
    this.#ptr = 0;
    this.#size = 0;
  }
}

// The safety net for objects dropped without free(): their module memory is given back when
// the garbage collector reclaims them.
const registry = new FinalizationRegistry((ptr) => m._free(ptr));
const streamRegistry = new FinalizationRegistry((ptr) => m._vokpak_stream_free(ptr));

class Converter {
  #stream;
  #finished = false;
  #unitIn;
  #unitOut;
  bytesRead = 0;
  bytesWritten = 0;
  constructor(create, unitIn, unitOut) {
    const status = create(cell);
    if (status !== 0) throw statusError(status);
    this.#stream = u32(cell);
    this.#unitIn = unitIn;
    this.#unitOut = unitOut;
    streamRegistry.register(this, this.#stream, this);
  }
  #live() {
    if (!this.#stream) throw new VokpakError(statusNames[INVALID_ARGUMENT], 'the stream is freed');
    return this.#stream;
  }
  /** Converts the units `piece` completes and holds the rest for the next update. */
  update(piece) {
    const input = bytesOf(piece, 'piece');
    const stream = this.#live();
    const length = input.byteLength;
    // The output of the whole piece, counted without handing the module a size past its reach:
    // the whole units of the piece, and those its last part completes with the held bytes.
    const needed = Math.floor(length / this.#unitIn) * this.#unitOut +
                   m._vokpak_stream_output_size(stream, length % this.#unitIn);
    // An ordinary array goes through module memory in pieces, as in convertUnits; each piece's
    // output is at most one unit more than its own units, for the unit the stream held.
    const inPlace = inModule(input);
    const inOffset = input.byteOffset;
    const step = inPlace ? Math.max(length, 1) : this.#unitIn * PIECE_UNITS;
    const capacity = (Math.floor(step / this.#unitIn) + 1) * this.#unitOut;
    // Both before the stream takes anything: a result the engine cannot hold (its RangeError) or
    // memory the module cannot grow to (NO_MEMORY) leaves the stream as it was.
    const base = scratch((inPlace ? 0 : step) + capacity);
    const out = fresh(needed);
    const heap = m.HEAPU8;
    let written = 0;
    let from = 0;
    do {  // once at least, so that a finished stream refuses an empty piece too
      const count = Math.min(step, length - from);
      const inPtr = inPlace ? inOffset + from : base;
      if (!inPlace) heap.set(input.subarray(from, from + count), inPtr);
      const outPtr = base + (inPlace ? 0 : step);
      const status = m._vokpak_stream_update(stream, inPtr, count, outPtr, capacity, cell);
      if (status !== 0) throw statusError(status);  // only on the first piece: a finished stream
      const got = u32(cell);
      out.set(heap.subarray(outPtr, outPtr + got), written);
      written += got;
      from += count;
    } while (from < length);
    this.bytesRead += length;
    this.bytesWritten += written;
    return out;
  }
  // Ends the stream: the bytes held after the last whole unit.
  finishStream() {
    m._vokpak_stream_finish(this.#live(), cell);
    this.#finished = true;
    return u32(cell);
  }
  /** Frees the stream's module memory; the stream cannot be used after it. */
  free() {
    if (!this.#stream) return;
    streamRegistry.unregister(this);
    m._vokpak_stream_free(this.#stream);
    this.#stream = 0;
  }
  get finished() {
    return this.#finished;
  }
}

/** Packs records that arrive in pieces of any size. */
export class Packer extends Converter {
  droppedBytes = 0;
  constructor() {
    super(m._vokpak_packer_create, RECORD, BLOCK);
  }
  /** Ends the stream: nothing is left to write; the bytes after the last whole record are
   * counted in `droppedBytes`. */
  finish() {
    this.droppedBytes = this.finishStream();
    return new Uint8Array(0);
  }
}

/** Restores blocks that arrive in pieces of any size. */
export class Unpacker extends Converter {
  constructor() {
    super(m._vokpak_unpacker_create, BLOCK, RECORD);
  }
  /** Ends the stream; VokpakError PARTIAL_UNIT when the input was not whole blocks. */
  finish() {
    if (this.finishStream() !== 0) throw statusError(PARTIAL_UNIT);
    return new Uint8Array(0);
  }
}

function converterStream(converter) {
  return {
    transform(chunk, controller) {
      const out = converter.update(chunk);
      if (out.byteLength) controller.enqueue(out);
    },
    flush(controller) {
      try {
        const out = converter.finish();
        if (out.byteLength) controller.enqueue(out);
      } finally {
        converter.free();
      }
    },
  };
}

/** A TransformStream of records into blocks: file.stream().pipeThrough(new PackStream()). */
export class PackStream extends TransformStream {
  #packer;
  constructor() {
    const packer = new Packer();
    super(converterStream(packer));
    this.#packer = packer;
  }
  /** The bytes taken so far, and those written. */
  get bytesRead() {
    return this.#packer.bytesRead;
  }
  get bytesWritten() {
    return this.#packer.bytesWritten;
  }
  /** The bytes after the last whole record, once the stream has ended. */
  get droppedBytes() {
    return this.#packer.droppedBytes;
  }
}

/** A TransformStream of blocks into records; it errors with VokpakError PARTIAL_UNIT when the
 * input ends inside a block. */
export class UnpackStream extends TransformStream {
  #unpacker;
  constructor() {
    const unpacker = new Unpacker();
    super(converterStream(unpacker));
    this.#unpacker = unpacker;
  }
  get bytesRead() {
    return this.#unpacker.bytesRead;
  }
  get bytesWritten() {
    return this.#unpacker.bytesWritten;
  }
}
