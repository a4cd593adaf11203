// A TypeScript caller of the package, checked with tsc --strict against index.d.ts: the calls as
// documented type-check, and the misuses marked @ts-expect-error are refused (tsc fails on an
// expectation that is not an error).
import {
  blockSize, codecPath, ModuleBuffer, pack, packedName, packInto, Packer, PackStream, packStatistics,
  partialUnitMessage, recordSize, trailingWarning, unpack, unpackInto, Unpacker, UnpackStream, version,
  VokpakError, VokpakErrorCode,
} from 'vokpak';

const records: Uint8Array = new Uint8Array(96);
const blocks: Uint8Array = pack(records);
const restored: Uint8Array = unpack(new DataView(blocks.buffer));
const written: number = packInto(records.buffer, new Uint8Array(72)) + unpackInto(blocks, restored);
const names: string = `${version} ${codecPath()} ${partialUnitMessage('a.zvk')} ${written}`;
const units: number = recordSize + blockSize;
const lines: string[] = [packedName('a.obj'), ...packStatistics(96)];
const warning: string | null = trailingWarning('a.obj', 97);

const packer = new Packer();
const pieces: Uint8Array[] = [packer.update(records), packer.finish()];
const counts: number = packer.bytesRead + packer.bytesWritten + packer.droppedBytes;
packer.free();
const unpacker = new Unpacker();
unpacker.update(blocks);
unpacker.finish();
unpacker.free();

const buffer = new ModuleBuffer(96);
buffer.bytes.set(records);
packInto(buffer.bytes, new ModuleBuffer(72).bytes);
const size: number = buffer.byteLength;
buffer.free();

async function streams(file: Blob): Promise<number> {
  const packStream = new PackStream();
  const out = file.stream().pipeThrough(packStream).pipeThrough(new UnpackStream());
  const reader = out.getReader();
  const first = await reader.read();
  return (first.value?.length ?? 0) + packStream.droppedBytes;
}

try {
  unpack(blocks.subarray(1));
} catch (e) {
  if (e instanceof VokpakError) {
    const code: VokpakErrorCode = e.code;
    const message: string = e.message;
    console.log(code, message);
  }
}

// @ts-expect-error: a string is not bytes
pack('records');
// @ts-expect-error: an ArrayBuffer is not a view to write into
packInto(records, new ArrayBuffer(72));
// @ts-expect-error: the codes are the library's statuses
const wrong: VokpakErrorCode = 'FILE_NOT_FOUND';
// @ts-expect-error: the view of module memory is not replaced
buffer.bytes = records;
// @ts-expect-error: the count of bytes read is a number
packStatistics(96n);
// @ts-expect-error: the sizes are the library's
recordSize = 64;

console.log(blocks, names, units, lines, warning, pieces, counts, size, streams, wrong);
