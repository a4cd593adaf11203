"""VokpakFile against a model written here: a reader's calls in any order on seekable and
non-seekable file objects, whole or ending inside a block, beside a BytesIO of what the
reference layout restores; a writer's pieces beside the reference packing of what was written."""

from __future__ import annotations

import io

import pytest
from hypothesis import settings, strategies as st
from hypothesis.stateful import RuleBasedStateMachine, initialize, invariant, precondition, rule

import vokpak
from awkward_files import Unseekable
from layout_reference import BLOCK, RECORD, reference_pack, reference_unpack


class Reading(RuleBasedStateMachine):
    @initialize(blocks=st.integers(0, 700), cut=st.integers(0, BLOCK - 1),
                seekable=st.booleans(), piece=st.sampled_from([1, 35, 4096, 1 << 20]),
                seed=st.integers(0, 255))
    def open(self, blocks, cut, seekable, piece, seed):
        packed = bytes((i * 7 + seed) & 0xFF for i in range(blocks * BLOCK + cut))
        self.restored = reference_unpack(packed[:blocks * BLOCK])
        self.cut = bool(cut)
        self.seekable = seekable
        self.file = vokpak.open(io.BytesIO(packed) if seekable else Unseekable(packed, piece))
        self.pos = 0
        self.lowest = 0  # on a file that cannot seek, where a seek back may go

    def expect(self, call, size):
        """The model's answer to a read of up to size bytes (all when negative)."""
        end = len(self.restored) if size < 0 else self.pos + size
        want = self.restored[self.pos:end]
        if self.cut and self.pos >= len(self.restored) and size != 0:
            with pytest.raises(vokpak.PartialUnitError):
                call()
            return
        got = call()
        assert got == want
        self.pos += len(got)

    @rule(size=st.one_of(st.integers(-1, 100), st.integers(100, 30000)))
    def read(self, size):
        self.expect(lambda: self.file.read(size), size)

    @rule(size=st.integers(1, 20000))
    def readinto(self, size):
        buffer = bytearray(size)

        def call():
            return bytes(buffer[:self.file.readinto(buffer)])
        self.expect(call, size)

    @rule()
    def readline(self):
        stop = self.restored.find(b"\n", self.pos)
        size = len(self.restored) - self.pos if stop < 0 else stop + 1 - self.pos
        self.expect(self.file.readline, size if size else 1)

    @rule()
    def peek(self):
        if self.cut and self.pos >= len(self.restored):
            with pytest.raises(vokpak.PartialUnitError):
                self.file.peek()
            return
        got = self.file.peek()
        assert self.restored[self.pos:].startswith(got)
        assert got or self.pos >= len(self.restored)

    @rule(position=st.integers(0, 700 * RECORD + 100))
    def seek(self, position):
        if not self.seekable and position < self.pos:
            return
        assert self.file.seek(position) == position
        self.pos = position

    @precondition(lambda self: self.seekable)
    @rule(offset=st.integers(-2000, 100))
    def seek_end(self, offset):
        target = len(self.restored) + offset
        if target < 0:
            return
        assert self.file.seek(offset, io.SEEK_END) == target
        self.pos = target

    @invariant()
    def position(self):
        assert self.file.tell() == self.pos


class Writing(RuleBasedStateMachine):
    @initialize(seekable=st.booleans())
    def open(self, seekable):
        self.out = io.BytesIO()
        target = self.out if seekable else Sink(self.out)
        self.file = vokpak.open(target, "wb")
        self.written = b""

    @rule(data=st.binary(max_size=200) | st.integers(0, 40000).map(lambda n: bytes(range(
        256)) * (n // 256)))
    def write(self, data):
        assert self.file.write(data) == len(data)
        self.written += data

    @rule()
    def flush(self):
        self.file.flush()
        assert self.out.getvalue() == reference_pack(self.written)

    def teardown(self):
        self.file.close()
        assert self.out.getvalue() == reference_pack(self.written)
        assert self.file.bytes_dropped == len(self.written) % RECORD


class Sink(io.RawIOBase):
    """A file object that cannot seek and takes at most 1000 bytes a write."""

    def __init__(self, out: io.BytesIO) -> None:
        self._out = out

    def writable(self) -> bool:
        return True

    def write(self, b):  # type: ignore[override]
        return self._out.write(bytes(memoryview(b)[:1000]))


Reading.TestCase.settings = settings(max_examples=150, stateful_step_count=20)
Writing.TestCase.settings = settings(max_examples=60, stateful_step_count=15)
test_reading_matches_the_model = Reading.TestCase
test_writing_matches_the_model = Writing.TestCase
