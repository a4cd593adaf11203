"""vokpak.pack_samples and unpack_samples over numpy arrays and other buffers of uint16, and the
chunk format that the codec vokpak12 writes: against the layout reference, the worked example of
the format's documentation, and every refusal."""

from __future__ import annotations

import array
import re
import struct

import pytest
from hypothesis import given
from hypothesis import strategies as st

import vokpak
from layout_reference import reference_pack
from source_tree import SOURCE

np = pytest.importorskip("numpy", reason="no numpy (Debian's python3-numpy)")
from vokpak._vokpak import _decode_chunk, _encode_chunk  # noqa: E402


def pairs(samples) -> bytes:
    """The byte pairs of 12-bit samples: the sample's high 8 bits, then its low 4 in the high
    half of the second byte."""
    return b"".join(bytes([s >> 4, (s & 15) << 4]) for s in samples)


def reference_chunk(samples: list[int]) -> bytes:
    """The chunk as the format describes it, built from the layout reference."""
    n = len(samples)
    packed = all(s <= 4095 for s in samples)
    head = b"VK12" + bytes([1, 0 if packed else 1, 0, 0]) + n.to_bytes(8, "little")
    whole = n // 24 * 24 if packed else 0
    tail = samples[whole:]
    return head + reference_pack(pairs(samples[:whole])) + struct.pack(f"<{len(tail)}H", *tail)


twelve_bit_records = st.integers(0, 6).flatmap(
    lambda records: st.lists(st.integers(0, 4095), min_size=24 * records,
                             max_size=24 * records))


@given(twelve_bit_records)
def test_pack_samples_gives_the_blocks_of_the_samples_pairs(samples):
    blocks = vokpak.pack_samples(np.array(samples, dtype=np.uint16))
    assert blocks == reference_pack(pairs(samples))
    assert blocks == vokpak.pack(pairs(samples))
    assert vokpak.unpack_samples(blocks).tolist() == samples


BUFFERS = {
    "numpy 2-d": lambda s: np.array(s, dtype=np.uint16).reshape(4, -1),
    "array.array": lambda s: array.array("H", s),
    "memoryview cast": lambda s: memoryview(bytearray(array.array("H", s).tobytes())).cast("H"),
    "numpy at an odd byte": lambda s: np.frombuffer(
        b"\0" + np.array(s, dtype=np.uint16).tobytes(), dtype=np.uint16, offset=1),
}


@pytest.mark.parametrize("make", BUFFERS.values(), ids=BUFFERS.keys())
def test_any_buffer_of_uint16_packs_and_restores(make):
    samples = [(i * 37) % 4096 for i in range(48)]
    blocks = vokpak.pack_samples(make(samples))
    assert blocks == reference_pack(pairs(samples))
    out = make([0] * 48)
    if isinstance(out, np.ndarray) and not out.flags.writeable:
        out = np.zeros(49 * 2, dtype=np.uint8)[1:97].view(np.uint16)  # unaligned, writable
    assert vokpak.unpack_samples(blocks, out=out) is out
    assert list(memoryview(out).cast("B").cast("H")) == samples


def test_the_first_sample_over_4095_is_named_with_its_value_and_nothing_packs():
    samples = np.zeros(72, dtype=np.uint16)
    samples[[30, 50]] = [4096, 65535]
    with pytest.raises(ValueError, match=r"\bsample 30 is 4096\b"):
        vokpak.pack_samples(samples)
    with pytest.raises(ValueError, match=r"\bsample 0 is 65535\b"):
        vokpak.pack_samples(np.full(24, 65535, dtype=np.uint16))


REFUSED = {
    "bytes": (b"\0" * 48, TypeError, r"format 'B'"),
    "int16": (np.zeros(24, dtype=np.int16), TypeError, r"format 'h'"),
    "float16": (np.zeros(24, dtype=np.float16), TypeError, r"format 'e'"),
    "uint32": (np.zeros(24, dtype=np.uint32), TypeError, r"format 'I'"),
    "the other byte order": (np.zeros(24, dtype=np.dtype(np.uint16).newbyteorder()), TypeError,
                             r"format '[<>]H'"),
    "not whole records": (np.zeros(25, dtype=np.uint16), ValueError, r"25 samples leave 1 over"),
    "not contiguous": (np.zeros(48, dtype=np.uint16)[::2], (ValueError, BufferError),
                       r"contiguous"),
}


@pytest.mark.parametrize("data, error, words", REFUSED.values(), ids=REFUSED.keys())
def test_pack_samples_refuses_what_is_not_whole_records_of_uint16(data, error, words):
    with pytest.raises(error, match=words):
        vokpak.pack_samples(data)


def test_unpack_samples_refuses_partial_blocks_small_or_foreign_outs_writing_nothing():
    blocks = vokpak.pack_samples(np.arange(48, dtype=np.uint16))
    with pytest.raises(vokpak.PartialUnitError):
        vokpak.unpack_samples(blocks[:-1])
    small = np.full(47, 7, dtype=np.uint16)
    with pytest.raises(ValueError, match="48 samples needed, 47 given"):
        vokpak.unpack_samples(blocks, out=small)
    assert (small == 7).all()
    with pytest.raises(TypeError, match="format 'i'"):
        vokpak.unpack_samples(blocks, out=np.zeros(48, dtype=np.int32))
    read_only = np.full(48, 7, dtype=np.uint16)
    read_only.flags.writeable = False
    for out in (bytes(96), read_only):
        with pytest.raises(TypeError, match="writable"):
            vokpak.unpack_samples(blocks, out=out)
    # An out at an odd byte is restored through a copy, which must not hide the overlap.
    for at in (24, 25):
        shared = bytearray(blocks) + bytearray(97)
        out = np.ndarray(shape=(48,), dtype=np.uint16, buffer=shared, offset=at)
        with pytest.raises(ValueError, match="shares memory"):
            vokpak.unpack_samples(memoryview(shared)[:72], out=out)
        assert shared == bytearray(blocks) + bytearray(97)


# The chunk format.

@given(st.lists(st.integers(0, 4095), max_size=100) | st.lists(st.integers(0, 65535),
                                                                  max_size=100))
def test_a_chunk_is_the_format_s_bytes_and_decodes_back(samples):
    chunk = _encode_chunk(np.array(samples, dtype=np.uint16))
    assert chunk == reference_chunk(samples)
    assert vokpak.chunk_info(chunk) == ("packed" if all(s <= 4095 for s in samples) else "raw",
                                        len(samples))
    out = np.full(len(samples) + 1, 0xA5A5, dtype=np.uint16)
    assert _decode_chunk(chunk, out) == len(samples)
    assert out.tolist() == samples + [0xA5A5]


def worked_example() -> tuple[list[int], bytes]:
    """The samples and bytes of the chunk format's worked example in docs/format.md."""
    text = (SOURCE / "docs" / "format.md").read_text()
    section = text.split("### A worked example of a chunk", 1)[-1]
    found = re.search(r"^    samples ([\d, ]+)$", section, re.M)
    listed = re.search(r"```\n(.*?)```", section, re.S)
    assert found and listed, "docs/format.md has no worked example of a chunk"
    samples = [int(s) for s in found.group(1).split(",")]
    hexes = re.findall(r"^\s*\d+  ((?:[0-9A-F]{2} ?)+)", listed.group(1), re.M)
    return samples, bytes.fromhex("".join(hexes))


def test_the_documented_worked_example_is_what_the_library_writes():
    if not (SOURCE / "docs" / "format.md").exists():
        pytest.skip(f"no docs/format.md in {SOURCE}")
    samples, chunk = worked_example()
    assert _encode_chunk(np.array(samples, dtype=np.uint16)) == chunk
    assert chunk == reference_chunk(samples)
    text = (SOURCE / "docs" / "format.md").read_text().replace("\n", " ")
    raw = re.search(r"The three samples 1, 4096 and 65535 .*?: `([0-9A-F ]+)`, `([0-9A-F ]+)`, "
                    r"then `([0-9A-F ]+)`", text)
    assert raw, "docs/format.md has no raw example"
    chunk = bytes.fromhex("".join(raw.groups()))
    assert _encode_chunk(np.array([1, 4096, 65535], dtype=np.uint16)) == chunk
    assert chunk == reference_chunk([1, 4096, 65535])


CHUNK_REFUSALS = {
    "too short": lambda c: c[:15],
    "magic": lambda c: b"VK13" + c[4:],
    "version": lambda c: c[:4] + b"\2" + c[5:],
    "mode": lambda c: c[:5] + b"\2" + c[6:],
    "reserved": lambda c: c[:7] + b"\1" + c[8:],
    "one byte more": lambda c: c + b"\0",
    "one byte less": lambda c: c[:-1],
}


@pytest.mark.parametrize("change", CHUNK_REFUSALS.values(), ids=CHUNK_REFUSALS.keys())
def test_a_chunk_with_anything_off_is_refused(change):
    chunk = change(_encode_chunk(np.arange(30, dtype=np.uint16)))
    out = np.zeros(40, dtype=np.uint16)
    with pytest.raises(ValueError, match="chunk"):
        _decode_chunk(chunk, out)
    with pytest.raises(ValueError, match="chunk"):
        vokpak.chunk_info(chunk)
    assert not out.any()


def test_large_sample_calls_let_other_threads_run():
    from test_module import others_ran_during
    samples = np.random.default_rng(1).integers(0, 4096, 24 * 200_000, dtype=np.uint16)
    blocks = vokpak.pack_samples(samples)
    out = np.empty_like(samples)
    assert others_ran_during(lambda: vokpak.pack_samples(samples))
    assert others_ran_during(lambda: vokpak.unpack_samples(blocks, out=out))
    chunk = _encode_chunk(samples)
    assert others_ran_during(lambda: _encode_chunk(samples))
    assert others_ran_during(lambda: _decode_chunk(chunk, out))
    assert (out == samples).all()
