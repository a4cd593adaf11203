"""A client of every public name of vokpak, for mypy --strict (test_module.py): the stubs and
annotations must let a strictly typed program use each as documented. Never run."""

from __future__ import annotations

import array
import io

import numpy
import numpy.typing

import vokpak


def main() -> None:
    record = bytes(vokpak.RECORD_SIZE)
    block: bytes = vokpak.pack(record)
    restored: bytes = vokpak.unpack(block)
    out = bytearray(vokpak.BLOCK_SIZE)
    n: int = vokpak.pack_into(record, out) + vokpak.unpack_into(block, bytearray(48))
    sizes: int = vokpak.packed_size(48) + vokpak.unpacked_size(36)
    packer = vokpak.Packer()
    blocks: bytes = packer.update(record)
    left: int = packer.finish()
    unpacker = vokpak.Unpacker()
    records: bytes = unpacker.update(blocks)
    left += unpacker.finish()
    path: str = vokpak.codec_path()
    version: str = vokpak.__version__
    result: vokpak.FileResult = vokpak.pack_file("in.obj", "out.zvk")
    counts: tuple[int, int, int] = (result.bytes_read, result.records, result.bytes_written)
    result = vokpak.unpack_file(b"out.zvk", "back.obj")
    buffer = io.BytesIO()
    with vokpak.open(buffer, "wb") as f:
        written: int = f.write(record)
        dropped: int = f.bytes_dropped
    packed_file: vokpak.VokpakFile = vokpak.VokpakFile(io.BytesIO(buffer.getvalue()))
    with packed_file as g:
        position: int = g.seek(0, io.SEEK_END)
        data: bytes = g.read(48)
    copied: tuple[int, int] = vokpak.copy_stream(io.BytesIO(record), io.BytesIO(), unpack=False)
    try:
        vokpak.unpack(b"x")
    except vokpak.PartialUnitError as error:
        name = error.filename
    except vokpak.SameFileError as error:
        other = error.filename2
    samples = array.array("H", bytes(2 * vokpak.SAMPLES_PER_RECORD))
    sample_blocks: bytes = vokpak.pack_samples(samples)
    into: array.array[int] = vokpak.unpack_samples(sample_blocks, out=samples)
    fresh: numpy.typing.NDArray[numpy.uint16] = vokpak.unpack_samples(sample_blocks)
    mode, count = vokpak.chunk_info(b"")
    print(restored, n, sizes, left, records, path, version, counts, written, dropped, position,
          data, copied, into, fresh, mode, count + 1)
