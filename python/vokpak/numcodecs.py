"""The numcodecs codec "vokpak12": uint16 arrays of 12-bit samples, for zarr, xarray and Dask.

Each chunk is stored in vokpak's chunk format: packed, at 3/4 of its size, when every sample
is at most 4095, and raw (every sample as a little-endian 16-bit word) when any is not, such as
an edge chunk that zarr pads with a fill value of 65535. Either way the codec keeps every bit
and never refuses a uint16 chunk. The package registers the codec under the entry point group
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


class Vokpak12(Codec):  # type: ignore[misc]
    """Stores uint16 chunks of 12-bit samples packed, and any other uint16 chunk raw.

    encode() takes arrays of dtype uint16 in either byte order (a big-endian one is stored by
    its values) and refuses any other dtype with TypeError, since a chunk of another type would
    be stored raw every time. decode() returns a native uint16 array, or fills out, which must
    have room for exactly the chunk's samples. raw_chunks counts the chunks this codec object
    stored raw: a count that grows with a zarr array's chunks means that the data are not
    12-bit samples.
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
        """The chunk of buf, a uint16 array (or buffer) of any shape, its samples in C
        order."""
        array = ensure_contiguous_ndarray(buf)
        if array.dtype.kind != "u" or array.dtype.itemsize != 2:
            raise TypeError(f"the vokpak12 codec stores uint16 samples, not {array.dtype}")
        if array.dtype != _NATIVE_UINT16:
            array = array.astype(_NATIVE_UINT16)
        chunk: bytes = _encode_chunk(array)
        if chunk[5] == 1:
            with self._lock:
                self._raw_chunks += 1
        return chunk

    def decode(self, buf: Any, out: Any = None) -> Any:
        """The samples of a chunk, as a new uint16 array, or in out (returned)."""
        data = ensure_contiguous_ndarray(buf)
        if out is not None:
            target = ensure_contiguous_ndarray(out)
            if target.dtype == _NATIVE_UINT16:
                _, samples = chunk_info(data)
                if samples != target.size:
                    raise ValueError(f"out holds {target.size} samples, the chunk {samples}")
                _decode_chunk(data, target)
                return out
        _, samples = chunk_info(data)
        decoded = np.empty(samples, dtype=_NATIVE_UINT16)
        _decode_chunk(data, decoded)
        if out is None:
            return decoded
        target = ensure_contiguous_ndarray(out)
        if target.nbytes != decoded.nbytes:
            raise ValueError(f"out holds {target.nbytes} bytes, the chunk's samples "
                             f"{decoded.nbytes}")
        if target.dtype.kind == "u" and target.dtype.itemsize == 2:
            target[...] = decoded  # by value, into a uint16 out of the other byte order
            return out
        ndarray_copy(decoded, target)  # byte for byte, into an out of another item type
        return out

    def get_config(self) -> dict[str, Any]:
        """{"id": "vokpak12"}: the codec has no settings."""
        return {"id": self.codec_id}

    def __repr__(self) -> str:
        return "Vokpak12()"


# Importing this module makes the codec known to numcodecs in this interpreter even where the
# package's entry point is not installed (a package used from a build tree).
register_codec(Vokpak12)
