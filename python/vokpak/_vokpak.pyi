# Types of the extension module vokpak._vokpak, which the package vokpak presents.
from typing import Any, Dict, Final, Literal, Optional, Tuple, TypeVar, overload

import numpy
import numpy.typing
from _typeshed import ReadableBuffer, WriteableBuffer

_Out = TypeVar("_Out", bound=WriteableBuffer)

__version__: Final[str]
"""The version of the library in the module, as "MAJOR.MINOR.PATCH"."""
RECORD_SIZE: Final[int]
"""Bytes of a record: 48."""
BLOCK_SIZE: Final[int]
"""Bytes of the block a record packs into: 36."""

def codec_path() -> str:
    """The name of the codec path that packs and restores on this processor, one of the
    library's list (the same bytes on every path)."""

def pack(data: ReadableBuffer, /) -> bytes:
    """The 36-byte blocks of every whole 48-byte record of data (any object with the buffer
    protocol), as new bytes; bytes after the last whole record are not packed."""

def unpack(data: ReadableBuffer, /) -> bytes:
    """The 48-byte records that the 36-byte blocks of data restore to, as new bytes. Data that
    is not whole blocks raises PartialUnitError, a ValueError."""

def pack_into(data: ReadableBuffer, out: WriteableBuffer, /) -> int:
    """Packs as pack() does into the writable buffer out and returns the bytes written; an out
    too small, or one that overlaps data, raises ValueError."""

def unpack_into(data: ReadableBuffer, out: WriteableBuffer, /) -> int:
    """Restores as unpack() does into the writable buffer out and returns the bytes written;
    the errors are those of unpack() and pack_into()."""

SAMPLES_PER_RECORD: Final[int]
"""12-bit samples of a record, and so of a block: 24."""

def pack_samples(samples: ReadableBuffer, /) -> bytes:
    """The blocks of samples, a C-contiguous buffer of native-order uint16 (a numpy uint16
    array, array.array("H")) of whole records of 24, as new bytes. A sample over 4095 raises
    ValueError naming its index and value; other items raise TypeError."""

@overload
def unpack_samples(blocks: ReadableBuffer, /,
                   out: None = None) -> numpy.typing.NDArray[numpy.uint16]:
    """The samples of blocks as a new numpy uint16 array, 24 for every 36 bytes."""
@overload
def unpack_samples(blocks: ReadableBuffer, /, out: _Out) -> _Out:
    """The samples of blocks in the first samples of out, a writable uint16 buffer, which is
    returned."""

def chunk_info(chunk: ReadableBuffer, /) -> Tuple[Literal["packed", "raw"], int]:
    """The mode and sample count of a chunk of the codec vokpak12; bytes that are no whole
    chunk raise ValueError."""

def _encode_chunk(samples: ReadableBuffer, /) -> bytes:
    """The chunk of any number of uint16 samples: packed, or raw where one is over 4095."""

def _decode_chunk(chunk: ReadableBuffer, out: WriteableBuffer, /) -> int:
    """Decodes a chunk into the first samples of out and returns its sample count."""

class Packer:
    """Packs 48-byte records that arrive in pieces of any size: each update() returns the
    blocks of the records its piece completes, finish() ends the stream."""

    def __init__(self) -> None:
        """A new stream, with nothing held."""
    def update(self, data: ReadableBuffer, /) -> bytes:
        """Takes every byte of data and returns the 36-byte blocks of the records it completes
        (empty when it completes none). Raises ValueError after finish()."""
    def finish(self) -> int:
        """Ends the stream and returns the count of bytes after the last whole record (0 to
        47), which are not packed."""

class Unpacker:
    """Restores 36-byte blocks that arrive in pieces of any size to their 48-byte records; the
    same calls as Packer's."""

    def __init__(self) -> None:
        """A new stream, with nothing held."""
    def update(self, data: ReadableBuffer, /) -> bytes:
        """Takes every byte of data and returns the 48-byte records of the blocks it completes
        (empty when it completes none). Raises ValueError after finish()."""
    def finish(self) -> int:
        """Ends the stream and returns the count of bytes after the last whole block (0 to
        35): 0 when the packed data was whole."""

def _pack_file(input: bytes, output: bytes, /) -> Tuple[str, int, int, int, int]:
    """vokpak.pack_file's call into the library."""

def _unpack_file(input: bytes, output: bytes, /) -> Tuple[str, int, int, int, int]:
    """vokpak.unpack_file's call into the library."""

def _unpack_slice(data: ReadableBuffer, skip: int, size: int, /) -> bytes:
    """The size restored bytes of the whole blocks data from byte skip (below 48) of their
    first record on."""

def _unpack_slice_into(data: ReadableBuffer, skip: int, out: WriteableBuffer, /) -> int:
    """As _unpack_slice(), into every byte of out; returns its size."""

class _OutputFile:
    """An output under a name, judged when it is made and put in place at commit();
    vokpak.VokpakFile's writes on a name."""

    def __init__(self, path: bytes, exclusive: bool, name: Any, /) -> None:
        """Opens the output at path (the file system's bytes); exclusive refuses an existing
        one with FileExistsError. Failures raise OSError for name."""
    def write(self, data: ReadableBuffer, /) -> int:
        """Writes every byte of data, gathered into large writes."""
    def pack_write(self, records: ReadableBuffer, /) -> int:
        """Packs whole records and writes their blocks; returns the bytes written."""
    def flush(self) -> None:
        """Writes the bytes gathered so far."""
    def commit(self) -> None:
        """Puts the output in place under its name and closes it."""
    def abort(self) -> None:
        """Closes the output leaving the name as it was."""

def _open_to_append(path: bytes, name: Any, /) -> int:
    """The descriptor of the file at path (the file system's bytes), open for appending,
    judged as writing into an existing output is; made where nothing is there. Failures raise
    OSError for name."""

_file_failures: Final[Dict[str, Tuple[bool, Optional[str], Optional[str]]]]
"""{status: (names_input, message, reason)} of every way a file run fails, from the library's
list of failure kinds."""
