"""vokpak.Packer and vokpak.Unpacker: pieces of any size give what one call gives."""

from __future__ import annotations

import pytest
from hypothesis import given
from hypothesis import strategies as st

import vokpak
from layout_reference import BLOCK, RECORD, random_bytes, units_and_rest


@st.composite
def pieces(draw, unit):
    """Some bytes and a split of them into pieces of any size, empty ones among them, each
    piece of a random buffer kind."""
    data = draw(units_and_rest(unit))
    cuts = sorted(draw(st.lists(st.integers(0, len(data)), max_size=12)))
    bounds = [0, *cuts, len(data)]
    kinds = st.sampled_from([bytes, bytearray, memoryview])
    return data, [draw(kinds)(data[a:b]) for a, b in zip(bounds, bounds[1:])]


STREAMS = {
    "Packer": (vokpak.Packer, vokpak.pack, RECORD, BLOCK),
    "Unpacker": (vokpak.Unpacker, vokpak.unpack, BLOCK, RECORD),
}


def check_stream(stream, whole, unit, output_unit, data, parts):
    s = stream()
    out = []
    held = 0
    for part in parts:
        result = s.update(part)
        # Each piece gives the output of exactly the units it completes.
        assert len(result) == (held + len(part)) // unit * output_unit
        held = (held + len(part)) % unit
        out.append(result)
    assert s.finish() == len(data) % unit
    assert b"".join(out) == whole(data[:len(data) // unit * unit])


@given(pieces(RECORD))
def test_packing_in_pieces_gives_what_one_call_gives(case):
    check_stream(*STREAMS["Packer"], *case)


@given(pieces(BLOCK))
def test_restoring_in_pieces_gives_what_one_call_gives(case):
    check_stream(*STREAMS["Unpacker"], *case)


@pytest.mark.parametrize("stream", STREAMS.values(), ids=STREAMS.keys())
def test_large_pieces_converted_without_the_interpreter_lock_join_up(stream):
    # Pieces past the size from which updates give up the interpreter lock, split mid-unit.
    data = random_bytes(RECORD * BLOCK * 200 + 7)
    cuts = [0, 1, 70_001, 70_002, 250_003, len(data)]
    check_stream(*stream, data, [data[a:b] for a, b in zip(cuts, cuts[1:])])


@pytest.mark.parametrize("stream", STREAMS.values(), ids=STREAMS.keys())
def test_an_update_after_finish_is_a_value_error(stream):
    s = stream[0]()
    assert s.update(bytes(100)) != b""
    assert s.finish() == 100 % stream[2]
    for data in (bytes(200), b""):
        with pytest.raises(ValueError, match="after finish"):
            s.update(data)
    assert s.finish() == 100 % stream[2]


@pytest.mark.parametrize("stream", STREAMS.values(), ids=STREAMS.keys())
def test_a_stream_with_no_input_gives_nothing(stream):
    s = stream[0]()
    assert s.update(b"") == b""
    assert s.finish() == 0
