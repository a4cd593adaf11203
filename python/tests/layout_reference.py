"""The layout of a packed block written out bit by bit, as a reference for the suites that owes
nothing to the library, and what restoring keeps of a record."""

from __future__ import annotations

import random

from hypothesis import strategies as st

RECORD = 48
BLOCK = 36

# A block holds the 12-bit words of a record's pairs in the order 0, 12, 1, 13, ..., 11, 23.
_WORD_ORDER = [pair for j in range(12) for pair in (j, j + 12)]


def reference_pack(data: bytes) -> bytes:
    """Each pair (first, second) of a whole record becomes the 12-bit word of first's 8 bits
    and second's high 4; a record's 24 words, in _WORD_ORDER, are its block's 288 bits, most
    significant first. Bytes after the last whole record are dropped."""
    out = bytearray()
    for start in range(0, len(data) // RECORD * RECORD, RECORD):
        record = data[start:start + RECORD]
        bits = 0
        for pair in _WORD_ORDER:
            first, second = record[2 * pair], record[2 * pair + 1]
            bits = bits << 12 | first << 4 | second >> 4
        out += bits.to_bytes(BLOCK, "big")
    return bytes(out)


def reference_unpack(data: bytes) -> bytes:
    """Each block's 24 words back in their pairs: the first byte whole, the second byte's high
    half from the word and its low half 0."""
    assert len(data) % BLOCK == 0
    out = bytearray()
    for start in range(0, len(data), BLOCK):
        bits = int.from_bytes(data[start:start + BLOCK], "big")
        record = bytearray(RECORD)
        for index, pair in enumerate(_WORD_ORDER):
            word = bits >> (12 * (23 - index)) & 0xFFF
            record[2 * pair] = word >> 4
            record[2 * pair + 1] = (word & 0xF) << 4
        out += record
    return bytes(out)


def low_halves_cleared(data: bytes) -> bytes:
    """data with the low half of every second byte of a pair 0: what restoring keeps."""
    return bytes(b & 0xF0 if i % 2 else b for i, b in enumerate(data))


def random_bytes(size: int, seed: int = 1) -> bytes:
    return random.Random(seed).randbytes(size)


def units_and_rest(unit: int, max_units: int = 12):
    """A hypothesis strategy: bytes of 0 to max_units whole units and 0 to unit - 1 bytes after
    them, each count as likely as another. (Plain st.binary() gives mostly a few bytes, less
    than one record.)"""
    sizes = st.builds(lambda units, rest: units * unit + rest, st.integers(0, max_units),
                      st.integers(0, unit - 1))
    return sizes.flatmap(lambda n: st.binary(min_size=n, max_size=n))
