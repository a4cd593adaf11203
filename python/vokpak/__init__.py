"""Packs 48-byte records into 36-byte blocks, and restores them.

Of every byte pair of a record a block keeps all 8 bits of the first byte and the high 4 bits
of the second; restoring gives the first bytes exactly and the second bytes with their low half
0. Buffers at once (pack, unpack, pack_into, unpack_into), pieces of any size (Packer,
Unpacker), file to file as the tools do it (pack_file, unpack_file), packed files as file
objects of their restored records (open, VokpakFile) and copies between file objects
(copy_stream). Once vokpak is imported, fsspec opens names ending in .zvk (compression="infer")
or any name with compression="vokpak" through open(). 12-bit samples in uint16 arrays pack
straight into blocks (pack_samples, unpack_samples); vokpak.numcodecs holds the codec
"vokpak12" for zarr, xarray and Dask.
"""

from __future__ import annotations

import operator

from ._errors import PartialUnitError, SameFileError
from ._vokpak import __version__ as __version__
from ._vokpak import (BLOCK_SIZE, RECORD_SIZE, Packer, Unpacker, codec_path, pack,
                      pack_into, unpack, unpack_into)
from ._vokpak import SAMPLES_PER_RECORD, chunk_info, pack_samples, unpack_samples
from ._files import FileResult, pack_file, unpack_file
from ._open import VokpakFile, copy_stream, open
from . import _fsspec

__all__ = [
    "BLOCK_SIZE",
    "FileResult",
    "Packer",
    "PartialUnitError",
    "RECORD_SIZE",
    "SAMPLES_PER_RECORD",
    "SameFileError",
    "Unpacker",
    "VokpakFile",
    "chunk_info",
    "codec_path",
    "copy_stream",
    "open",
    "pack",
    "pack_file",
    "pack_into",
    "pack_samples",
    "packed_size",
    "unpack",
    "unpack_file",
    "unpack_into",
    "unpack_samples",
    "unpacked_size",
]

# The public functions and classes are vokpak's wherever they are defined, and help() and
# tracebacks say so.
for _public in (FileResult, Packer, PartialUnitError, SameFileError, Unpacker, VokpakFile,
                codec_path, copy_stream, open, pack, pack_file, pack_into, unpack, unpack_file,
                unpack_into, pack_samples, unpack_samples, chunk_info):
    _public.__module__ = __name__
del _public

# The compression "vokpak" for fsspec, registered when fsspec is imported, and not before.
_fsspec.install()


def packed_size(size: int) -> int:
    """Bytes that pack() gives for size bytes: 36 for every whole 48-byte record."""
    size = operator.index(size)
    if size < 0:
        raise ValueError("size must not be negative")
    return size // RECORD_SIZE * BLOCK_SIZE


def unpacked_size(size: int) -> int:
    """Bytes that unpack() gives for size bytes of whole blocks: 48 for every 36-byte block."""
    size = operator.index(size)
    if size < 0:
        raise ValueError("size must not be negative")
    return size // BLOCK_SIZE * RECORD_SIZE
