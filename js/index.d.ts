// The vokpak package: packing 48-byte records into 36-byte blocks and restoring them.

/** Any input the calls take: its bytes are those of the buffer or of the view's range. A
 * detached buffer, or a view of one, is a TypeError wherever bytes are taken. */
export type BytesLike = ArrayBufferView | ArrayBuffer | SharedArrayBuffer;

/** The library's version, "MAJOR.MINOR.PATCH". */
export const version: string;

/** The codec path in use: "wasm_simd128" where the engine validates SIMD, "scalar" elsewhere. */
export function codecPath(): string;

/** The bytes of a record (48), and of the block it packs into (36). */
export const recordSize: number;
export const blockSize: number;

/** Every whole record of `data` packed into a new array; bytes after the last whole record are
 * left out. TypeError when `data` is not bytes. */
export function pack(data: BytesLike): Uint8Array;
/** Every block of `data` restored into a new array (the low half of every second byte 0).
 * VokpakError PARTIAL_UNIT when `data` is not a whole number of 36-byte blocks. */
export function unpack(data: BytesLike): Uint8Array;
/** As pack, into `out`; returns the bytes written. VokpakError OUTPUT_TOO_SMALL, and nothing
 * written, when `out` is smaller than the packed size; INVALID_ARGUMENT, nothing written, when
 * `data` (all of it) and the bytes to write share a byte of one buffer. */
export function packInto(data: BytesLike, out: ArrayBufferView): number;
/** As unpack, into `out`; returns the bytes written. PARTIAL_UNIT, OUTPUT_TOO_SMALL, or
 * INVALID_ARGUMENT for an overlap as packInto's. */
export function unpackInto(data: BytesLike, out: ArrayBufferView): number;

/** The words vokunpak prints for a file named `name` that is not a whole number of blocks. */
export function partialUnitMessage(name: string): string;
/** The name vokpak gives the packed file of `name`: up to the first dot of its last path
 * component, then ".zvk". */
export function packedName(name: string): string;
/** vokpak's three statistics lines after reading `bytesRead` bytes. TypeError unless
 * `bytesRead` is a non-negative safe integer. */
export function packStatistics(bytesRead: number): string[];
/** vokpak's warning for the bytes after the last whole record of `bytesRead` bytes read from
 * `name`; null when there are none. */
export function trailingWarning(name: string, bytesRead: number): string | null;

/** The codes of the library's refusals that the package's calls give: the C statuses without
 * their VOKPAK_ERROR_ prefix. */
export type VokpakErrorCode =
  | 'OUTPUT_TOO_SMALL'
  | 'INVALID_ARGUMENT'
  | 'PARTIAL_UNIT'
  | 'NO_MEMORY';

/** A refusal of the library. Wrong argument types are TypeErrors instead. */
export class VokpakError extends Error {
  readonly code: VokpakErrorCode;
}

/**
 * The form without copies: memory of the WebAssembly module, which the caller fills in place.
 * pack, unpack, packInto and unpackInto read and write any view of it (`bytes`, or a subarray
 * of it) where it lies, with no copy in or out. The memory is the caller's until free(); a
 * FinalizationRegistry gives it back if the buffer is dropped without free(), at a time of the
 * garbage collector's choosing. Any call may grow the module's memory, which leaves earlier
 * views empty: take `bytes` again after each call.
 */
export class ModuleBuffer {
  /** VokpakError NO_MEMORY when the module cannot hold or address `size` bytes. */
  constructor(size: number);
  /** The buffer's size; 0 after free(). */
  readonly byteLength: number;
  /** A fresh view of the buffer in module memory. TypeError after free(). */
  readonly bytes: Uint8Array;
  free(): void;
}

/** A stream over pieces of any size: each update converts the units its piece completes and
 * holds the rest. free() gives its module memory back (a FinalizationRegistry does it for a
 * stream dropped without free()); a freed stream refuses every call (INVALID_ARGUMENT). */
interface Converter {
  /** The converted bytes of the units this piece completes. After finish(): INVALID_ARGUMENT.
   * A result larger than the engine's largest array: its RangeError, before any of the piece is
   * taken. */
  update(piece: BytesLike): Uint8Array;
  /** Bytes taken by update, and bytes it returned. */
  readonly bytesRead: number;
  readonly bytesWritten: number;
  free(): void;
}

export class Packer implements Converter {
  constructor();
  update(piece: BytesLike): Uint8Array;
  /** Ends the stream. Returns what is left to write, which for a packer is nothing; the bytes
   * after the last whole record, left out, are counted in `droppedBytes`. */
  finish(): Uint8Array;
  readonly bytesRead: number;
  readonly bytesWritten: number;
  readonly droppedBytes: number;
  free(): void;
}

export class Unpacker implements Converter {
  constructor();
  update(piece: BytesLike): Uint8Array;
  /** Ends the stream; VokpakError PARTIAL_UNIT when the input ended inside a block. */
  finish(): Uint8Array;
  readonly bytesRead: number;
  readonly bytesWritten: number;
  free(): void;
}

/** Records into blocks as a WHATWG TransformStream; its stream is freed when it ends. */
export class PackStream extends TransformStream<Uint8Array, Uint8Array> {
  constructor();
  readonly bytesRead: number;
  readonly bytesWritten: number;
  /** The bytes after the last whole record, once the stream has ended. */
  readonly droppedBytes: number;
}

/** Blocks into records; the stream errors with VokpakError PARTIAL_UNIT when its input ends
 * inside a block. */
export class UnpackStream extends TransformStream<Uint8Array, Uint8Array> {
  constructor();
  readonly bytesRead: number;
  readonly bytesWritten: number;
}
