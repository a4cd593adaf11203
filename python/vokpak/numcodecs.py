"""The numcodecs codec "vokpak12": uint16 arrays of 12-bit samples, for zarr, xarray and Dask.

Each chunk is stored in vokpak's chunk format: packed, at 3/4 of its size, when every sample
(each two bytes of the chunk read as a little-endian word) is at most 4095, and raw (the bytes
as they are) when any is not, such as an edge chunk that zarr pads with a fill value of 65535.
Either way the codec keeps every bit and never refuses a uint16 chunk. The package registers the codec under the entry point group
"numcodecs.codecs", so that numcodecs.get_codec({"id": "vokpak12"}) finds it in any
interpreter where vokpak is installed, Dask's worker processes too, without an import first.
"""

from __future__ import annotations

import threading
from typing import Any

import numpy as np
from numcodecs.abc import Codec  # type: ignore[import]
from numcodecs.compat import ensure_contiguous_ndarray, ndarray_copy  # type: ignore[import]
from numcodecs.registry import register_codec  # type: ignore[import]

from ._vokpak import _decode_chunk, _encode_chunk, chunk_info

__all__ = ["Vokpak12", "chunk_info"]

_NATIVE_UINT16 = np.dtype(np.uint16)
_WORDS = np.dtype("<u2")  # a chunk's words, whatever the processor


def _native_samples(buf: Any) -> bool:
    """Whether buf is a C-contiguous numpy array of native uint16, taken as it is."""
    return (isinstance(buf, np.ndarray) and buf.dtype == _NATIVE_UINT16
            and bool(buf.flags.c_contiguous))


class Vokpak12(Codec):  # type: ignore[misc]
    """Stores uint16 chunks of 12-bit samples packed, and any other uint16 chunk raw.

    encode() takes arrays of dtype uint16 and refuses any other dtype with TypeError, since a
    chunk of another type would be stored raw every time. It reads an array's bytes as the
    chunk's little-endian words, and decode() gives back those same bytes, as a little-endian
    uint16 array or in out, which must have room for exactly the chunk's samples: zarr views
    them as the array's dtype, so that an array of either byte order reads back its values. A
    big-endian array's words read so are mostly over 4095, and its chunks are stored raw.
    raw_chunks counts the chunks this codec object stored raw: a count that grows with a zarr
    array's chunks means that the data are not 12-bit samples in little-endian words.
    """

    codec_id = "vokpak12"

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._raw_chunks = 0

    @property
    def raw_chunks(self) -> int:
        """The chunks this codec object has encoded raw, since one of their samples was over
        4095."""
        return self._raw_chunks

    def encode(self, buf: Any) -> bytes:
        """The chunk of buf, a uint16 array (or buffer) of any shape, its samples in the order
        they lie in memory, as numcodecs' codecs take them: C order, or a Fortran-ordered
        array's own order, in which zarr hands over and takes back such an array's chunks."""
        array = buf if _native_samples(buf) else ensure_contiguous_ndarray(buf)
        if array.dtype.kind != "u" or array.dtype.itemsize != 2:
            raise TypeError(f"the vokpak12 codec stores uint16 samples, not {array.dtype}")
        # The bytes as little-endian words, then those words' values in the processor's order.
        samples = array.view(_WORDS).astype(_NATIVE_UINT16, copy=False)
        chunk: bytes = _encode_chunk(samples)
        if chunk[5] == 1:
            with self._lock:
                self._raw_chunks += 1
        return chunk

    def decode(self, buf: Any, out: Any = None) -> Any:
        """The samples of a chunk, as a new uint16 array, or in out (returned). An out of
        another size or sharing memory with buf raises ValueError, a read-only one TypeError;
        either way nothing is written."""
        _, samples = chunk_info(buf)
        if out is None:
            decoded = np.empty(samples, dtype=_NATIVE_UINT16)
            _decode_chunk(buf, decoded)
            return decoded.astype(_WORDS, copy=False)
        target = out if _native_samples(out) else ensure_contiguous_ndarray(out)
        if target.nbytes != 2 * samples:
            raise ValueError(f"out holds {target.nbytes} bytes, the chunk's {samples} samples "
                             f"{2 * samples}")
        if target.dtype == _NATIVE_UINT16 == _WORDS:
            _decode_chunk(buf, target)
            return out
        # Decoded apart, then copied byte for byte into any other item type: refused here as
        # _decode_chunk refuses them, a read-only out and one that shares memory with the chunk.
        if not target.flags.writeable:
            raise TypeError(f"decode() argument 'out' must be a writable buffer, not "
                            f"{type(out).__name__}")
        if np.may_share_memory(np.frombuffer(buf, dtype=np.uint8), target):
            raise ValueError("out shares memory with the chunk")
        ndarray_copy(self.decode(buf), target)
        return out

    def __reduce__(self) -> tuple[type[Vokpak12], tuple[()]]:
        """Pickles as a new codec (Dask sends codecs to its workers): the count starts at 0."""
        return (type(self), ())

    def get_config(self) -> dict[str, Any]:
        """{"id": "vokpak12"}: the codec has no settings."""
        return {"id": self.codec_id}

    def __repr__(self) -> str:
        return "Vokpak12()"


# Importing this module makes the codec known to numcodecs in this interpreter even where the
# package's entry point is not installed (a package used from a build tree).
register_codec(Vokpak12)
