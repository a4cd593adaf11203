"""vokpak.pack, unpack, pack_into and unpack_into over every kind of buffer."""

from __future__ import annotations

import array
import mmap

import pytest
from hypothesis import given

import vokpak
from layout_reference import (BLOCK, RECORD, low_halves_cleared, random_bytes, reference_pack,
                              reference_unpack, units_and_rest)


def whole_blocks(data: bytes) -> bytes:
    return data[:len(data) // BLOCK * BLOCK]


@given(units_and_rest(RECORD))
def test_pack_gives_the_reference_layout(data):
    assert vokpak.pack(data) == reference_pack(data)


@given(units_and_rest(BLOCK).map(whole_blocks))
def test_unpack_gives_the_reference_records(blocks):
    assert vokpak.unpack(blocks) == reference_unpack(blocks)


@given(units_and_rest(RECORD))
def test_restoring_keeps_the_first_bytes_and_high_halves(data):
    whole = data[:len(data) // RECORD * RECORD]
    assert vokpak.unpack(vokpak.pack(data)) == low_halves_cleared(whole)


def test_a_buffer_converted_without_the_interpreter_lock_has_the_same_layout():
    # Past the size from which the conversion gives up the interpreter lock.
    data = random_bytes(RECORD * 3000 + 17)
    packed = vokpak.pack(data)
    assert packed == reference_pack(data)
    assert vokpak.unpack(packed) == reference_unpack(packed)


def numpy_array(data: bytes, dtype: str, shape=None):
    numpy = pytest.importorskip("numpy")
    result = numpy.frombuffer(data, dtype=dtype)
    return result.reshape(shape) if shape else result


def anonymous_mmap(data: bytes) -> mmap.mmap:
    m = mmap.mmap(-1, len(data))
    m.write(data)
    return m


# Every kind of object with the buffer protocol is read as its raw bytes, whatever its items.
READABLE = {
    "bytes": bytes,
    "bytearray": bytearray,
    "memoryview": memoryview,
    "memoryview of a slice": lambda d: memoryview(b"x" + d + b"y")[1:-1],
    "array of bytes": lambda d: array.array("B", d),
    "array of 16-bit items": lambda d: array.array("H", d),
    "mmap": anonymous_mmap,
    "numpy uint8": lambda d: numpy_array(d, "uint8"),
    "numpy uint32, 2 dimensions": lambda d: numpy_array(d, "uint32", (-1, 1)),
}


@pytest.mark.parametrize("kind", READABLE.values(), ids=READABLE.keys())
def test_every_buffer_kind_is_read_as_its_bytes(kind):
    data = random_bytes(RECORD * 5 + 8)  # a multiple of 8 bytes with 8 after the last record
    packed = vokpak.pack(data)
    assert len(packed) == BLOCK * 5  # so also a multiple of 4 bytes, for the 32-bit items
    assert vokpak.pack(kind(data)) == packed
    assert vokpak.unpack(kind(packed)) == vokpak.unpack(packed)


def fresh_numpy(size: int):
    return pytest.importorskip("numpy").full(size, 0xAA, dtype="uint8")


WRITABLE = {
    "bytearray": lambda n: bytearray(b"\xaa" * n),
    "memoryview of a bytearray": lambda n: memoryview(bytearray(b"\xaa" * n)),
    "array": lambda n: array.array("B", b"\xaa" * n),
    "mmap": lambda n: anonymous_mmap(b"\xaa" * n),
    "numpy": fresh_numpy,
}

# Each call with its one-shot twin and an input: records with bytes after the last, or blocks.
CALLS_INTO = {
    "pack_into": (vokpak.pack_into, vokpak.pack, random_bytes(RECORD * 4 + 5)),
    "unpack_into": (vokpak.unpack_into, vokpak.unpack, random_bytes(BLOCK * 4)),
}


@pytest.mark.parametrize("call", CALLS_INTO.values(), ids=CALLS_INTO.keys())
@pytest.mark.parametrize("kind", WRITABLE.values(), ids=WRITABLE.keys())
def test_into_writes_the_start_of_the_buffer_and_returns_its_size(call, kind):
    into, whole, data = call
    expected = whole(data)
    out = kind(len(expected) + 10)
    assert into(data, out) == len(expected)
    assert bytes(out[:len(expected)]) == expected
    assert bytes(out[len(expected):]) == b"\xaa" * 10


@pytest.mark.parametrize("call", CALLS_INTO.values(), ids=CALLS_INTO.keys())
def test_into_an_exact_buffer_fits_and_one_byte_less_writes_nothing(call):
    into, whole, data = call
    expected = whole(data)
    out = bytearray(len(expected))
    assert into(data, out) == len(expected) and out == expected
    short = bytearray(b"\xaa" * (len(expected) - 1))
    with pytest.raises(ValueError, match=f"{len(expected)} bytes needed, {len(short)} given"):
        into(data, short)
    assert short == b"\xaa" * len(short)


@pytest.mark.parametrize("call", CALLS_INTO.values(), ids=CALLS_INTO.keys())
def test_into_a_buffer_sharing_the_input_is_refused(call):
    into, whole, data = call
    size = len(whole(data))
    room = bytearray(data + bytes(size))
    view = memoryview(room)
    # Any byte of the input shared is refused, one after the last whole record among them.
    with pytest.raises(ValueError, match="overlaps"):
        into(view[:len(data)], view[len(data) - 1:])
    assert room == data + bytes(size)
    # An output right after the input shares none of it.
    assert into(view[:len(data)], view[len(data):]) == size
    assert room[len(data):len(data) + size] == whole(data)


@pytest.mark.parametrize("call", CALLS_INTO.values(), ids=CALLS_INTO.keys())
@pytest.mark.parametrize("out", [b"\0" * 400, memoryview(b"\0" * 400), None, 400, "text"],
                         ids=["bytes", "memoryview of bytes", "None", "int", "str"])
def test_into_a_read_only_or_non_buffer_is_a_type_error(call, out):
    into, _, data = call
    with pytest.raises(TypeError, match="argument 2 must be read-write bytes-like object"):
        into(data, out)


NOT_BUFFERS = [None, 48, 1.5, "text" * 12, [0] * 48, object()]


@pytest.mark.parametrize("call", [
    vokpak.pack, vokpak.unpack,
    lambda d: vokpak.pack_into(d, bytearray(100)),
    lambda d: vokpak.unpack_into(d, bytearray(100)),
    lambda d: vokpak.Packer().update(d),
    lambda d: vokpak.Unpacker().update(d),
], ids=["pack", "unpack", "pack_into", "unpack_into", "Packer.update", "Unpacker.update"])
@pytest.mark.parametrize("data", NOT_BUFFERS, ids=lambda d: type(d).__name__)
def test_anything_but_a_buffer_is_a_type_error(call, data):
    with pytest.raises(TypeError, match="bytes-like object is required"):
        call(data)


def test_a_buffer_of_bytes_that_are_not_contiguous_is_refused():
    with pytest.raises(BufferError):
        vokpak.pack(memoryview(bytes(96))[::2])


@pytest.mark.parametrize("size", [1, 35, 37, 71, BLOCK * 40 + 1])
def test_unpacking_a_size_not_a_whole_number_of_blocks_is_a_value_error(size):
    data = random_bytes(size)
    with pytest.raises(vokpak.PartialUnitError, match=f"its size, {size} bytes,") as raised:
        vokpak.unpack(data)
    assert isinstance(raised.value, ValueError) and raised.value.filename is None
    out = bytearray(b"\xaa" * (size * 2))
    with pytest.raises(vokpak.PartialUnitError):
        vokpak.unpack_into(data, out)
    assert out == b"\xaa" * (size * 2)


def test_nothing_in_gives_nothing_out():
    assert vokpak.pack(b"") == b"" and vokpak.pack(bytes(47)) == b""
    assert vokpak.unpack(b"") == b""
    assert vokpak.pack_into(bytes(47), bytearray()) == 0
    assert vokpak.unpack_into(b"", bytearray()) == 0


@pytest.mark.parametrize("size, packed, unpacked", [
    (0, 0, 0), (35, 0, 0), (36, 0, 48), (47, 0, 48), (48, 36, 48), (95, 36, 96), (96, 72, 96),
    (2**64 + 48, (2**64 + 48) // 48 * 36, (2**64 + 48) // 36 * 48),
])
def test_sizes(size, packed, unpacked):
    assert vokpak.packed_size(size) == packed
    assert vokpak.unpacked_size(size) == unpacked


@pytest.mark.parametrize("size, error", [(-1, ValueError), (48.0, TypeError), ("48", TypeError)])
def test_sizes_refuse_what_is_no_size(size, error):
    for call in (vokpak.packed_size, vokpak.unpacked_size):
        with pytest.raises(error):
            call(size)
