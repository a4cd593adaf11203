"""VokpakFile where file objects are awkward: pipes and other files that cannot seek, files that
end inside a block, reads that fail and are tried again, non-blocking files, appends that fail
or are abandoned, objects never closed, threads sharing one object, Ctrl-C between writes,
"xb" on streams, fsspec's other modes, and text."""

from __future__ import annotations

import errno
import gc
import io
import os
import shutil
import signal
import subprocess
import sys
import textwrap
import threading
import time
import warnings

import pytest

import vokpak
from awkward_files import Unseekable
from layout_reference import BLOCK, RECORD, random_bytes, reference_pack, reference_unpack

DATA = random_bytes(RECORD * 3000, seed=11)
PACKED = reference_pack(DATA)
RESTORED = reference_unpack(PACKED)


def pipe_of(data: bytes):
    """The reading end of a pipe that a thread fills with data and closes."""
    read, write = os.pipe()

    def fill():
        with open(write, "wb") as f:
            f.write(data)

    threading.Thread(target=fill, daemon=True).start()
    return open(read, "rb", buffering=0)


def peek_then_read(f, size):
    """Pieces of size bytes, each peeked at first: peek() shows what read() then gives."""
    while True:
        ahead = f.peek()
        piece = f.read(size)
        assert ahead[:len(piece)] == piece[:len(ahead)]
        if not piece:
            return
        yield piece

SOURCES = {
    "pipe": lambda data: pipe_of(data),
    "unseekable pieces of 1000": lambda data: Unseekable(data, 1000),
    "BytesIO": lambda data: io.BytesIO(data),
}

# Sequential reads of any size on any readable file, those that end inside a record among them.

@pytest.mark.parametrize("source", SOURCES.values(), ids=SOURCES.keys())
@pytest.mark.parametrize("reading", [
    lambda f: iter(lambda: f.read(16384), b""),
    lambda f: iter(lambda: f.read(11 * 1024 + 5), b""),
    lambda f: iter(lambda: f.read(100), b""),
    lambda f: iter(lambda: f.read1(70000), b""),
    lambda f: iter(f),
    lambda f: peek_then_read(f, 2999),
], ids=["read(16384)", "read(11269)", "read(100)", "read1", "lines", "peek, read"])
def test_sequential_reads_give_every_restored_byte(source, reading):
    with vokpak.open(source(PACKED)) as f:
        assert b"".join(reading(f)) == RESTORED
        assert f.read() == b"" and f.read(10) == b""

@pytest.mark.parametrize("source", SOURCES.values(), ids=SOURCES.keys())
def test_copyfileobj_from_any_source_gives_everything(source):
    out = io.BytesIO()
    with vokpak.open(source(PACKED)) as f:
        shutil.copyfileobj(f, out)
    assert out.getvalue() == RESTORED

@pytest.mark.parametrize("source", SOURCES.values(), ids=SOURCES.keys())
def test_past_the_end_every_read_gives_nothing(source):
    with vokpak.open(source(PACKED)) as f:
        f.seek(len(RESTORED) + 500)
        for _ in range(3):
            assert f.read() == b"" and f.readline() == b"" and f.read(7) == b""

# A file that ends inside a block: every whole-block byte first, then the same error each time.

CUT = PACKED[:BLOCK * 5 + 20]
WHOLE = RESTORED[:RECORD * 5]

@pytest.mark.parametrize("source", [*SOURCES.values(), lambda data: data],
                         ids=[*SOURCES.keys(), "name"])
@pytest.mark.parametrize("reading", [
    lambda f: [f.read()],
    lambda f: iter(f.readline, b""),
    lambda f: iter(f),
    lambda f: iter(lambda: f.read(100), b""),
    lambda f: peek_then_read(f, 100),
], ids=["read()", "readline", "iteration", "read(100)", "peek"])
def test_a_cut_file_gives_its_whole_blocks_then_raises_every_time(source, reading, tmp_path):
    if source(b"") == b"":
        path = tmp_path / "cut.zvk"
        path.write_bytes(CUT)
        source = lambda data: path  # noqa: E731
    with vokpak.open(source(CUT)) as f:
        got = b""
        with pytest.raises(vokpak.PartialUnitError):
            for piece in reading(f):
                got += piece
            f.read(1)
        assert got == WHOLE
        assert f.tell() == len(WHOLE)
        for call in (f.read, f.readline, f.peek, lambda: f.read(3), lambda: next(f)):
            with pytest.raises(vokpak.PartialUnitError):
                call()

@pytest.mark.parametrize("end_first", [False, True])
@pytest.mark.parametrize("position", [RECORD * 5, RECORD * 5 + 10, 200 + RECORD * 5, 10000])
def test_a_cut_file_answers_the_same_at_the_same_position(position, end_first):
    with vokpak.open(io.BytesIO(CUT)) as f:
        if end_first:
            assert f.seek(0, io.SEEK_END) == len(WHOLE)
        for call in (f.peek, lambda: f.read(10), f.peek, f.read, lambda: f.read(10)):
            f.seek(position)
            with pytest.raises(vokpak.PartialUnitError):
                call()

def test_a_cut_pipe_raises_past_the_cut_too():
    for position in (RECORD * 5 + 1, RECORD * 9):
        with vokpak.open(pipe_of(CUT)) as f:
            f.seek(position)
            for _ in range(2):
                with pytest.raises(vokpak.PartialUnitError):
                    f.read(10)

# A raw read that fails once and is tried again.

class FailsOnce(io.RawIOBase):
    """Reads data in pieces of `piece` bytes; the read number `fail_at` raises EIO, once."""

    def __init__(self, data: bytes, piece: int, fail_at: int, seekable: bool) -> None:
        self._raw = io.BytesIO(data)
        self._piece, self._reads, self._fail_at, self._seekable = piece, 0, fail_at, seekable

    def readable(self) -> bool:
        return True

    def seekable(self) -> bool:
        return self._seekable

    def seek(self, offset, whence=io.SEEK_SET):  # type: ignore[override]
        return self._raw.seek(offset, whence)

    def tell(self) -> int:
        return self._raw.tell()

    def readinto(self, b):  # type: ignore[override]
        self._reads += 1
        if self._reads == self._fail_at:
            raise OSError(errno.EIO, "Input/output error")
        return self._raw.readinto(memoryview(b)[:self._piece])

@pytest.mark.parametrize("seekable", [True, False], ids=["seekable", "not seekable"])
@pytest.mark.parametrize("piece, size, fail_at", [(1000, 100, 2), (1000, 50000, 3),
                                                   (100000, 30000, 2), (50, 16384, 40)])
def test_a_failed_read_tried_again_loses_and_misaligns_nothing(seekable, piece, size, fail_at):
    with vokpak.open(FailsOnce(PACKED, piece, fail_at, seekable)) as f:
        got = b""
        failures = 0
        while True:
            try:
                part = f.read(size)
            except OSError as e:
                assert e.errno == errno.EIO
                failures += 1
                continue
            if not part:
                break
            got += part
    assert failures == 1 and got == RESTORED

# Non-blocking files underneath.

def nonblocking_pipe():
    read, write = os.pipe()
    os.set_blocking(read, False)
    os.set_blocking(write, False)
    return read, write

def test_a_write_the_file_does_not_take_raises_blocking_io_error_and_loses_nothing():
    read, write = nonblocking_pipe()
    out = os.fdopen(write, "wb", buffering=0)
    got = bytearray()
    with vokpak.open(out, "wb") as f:
        sent = 0
        blocked = 0
        while sent < len(DATA):
            try:
                sent += f.write(DATA[sent:sent + 30000])
            except BlockingIOError as e:
                blocked += 1
                sent += e.characters_written
                got += os.read(read, 1 << 20)
        while True:
            try:
                f.flush()
                break
            except BlockingIOError:
                got += os.read(read, 1 << 20)
    out.close()
    while piece := os.read(read, 1 << 20):  # the writing end is closed: b"" at the end
        got += piece
    os.close(read)
    assert blocked and bytes(got) == PACKED

def test_copy_stream_into_a_nonblocking_pipe_writes_every_byte():
    read, write = nonblocking_pipe()
    got = []

    def drain():
        os.set_blocking(read, True)
        with open(read, "rb") as f:
            got.append(f.read())

    reader = threading.Thread(target=drain)
    reader.start()
    with os.fdopen(write, "wb", buffering=0) as out:
        assert vokpak.copy_stream(io.BytesIO(PACKED), out, unpack=True) == (len(PACKED),
                                                                            len(RESTORED))
    reader.join(10)
    assert got == [RESTORED]

def test_copy_stream_waits_on_a_nonblocking_source_without_spinning():
    read, write = nonblocking_pipe()

    def late_writer():
        time.sleep(0.5)
        os.set_blocking(write, True)
        with open(write, "wb") as f:
            f.write(PACKED)

    threading.Thread(target=late_writer, daemon=True).start()
    out = io.BytesIO()
    start = time.process_time()
    with os.fdopen(read, "rb", buffering=0) as source:
        assert vokpak.copy_stream(source, out, unpack=True) == (len(PACKED), len(RESTORED))
    assert out.getvalue() == RESTORED
    assert time.process_time() - start < 0.3

def test_a_nonblocking_source_with_nothing_ready_returns_none_without_waiting():
    read, write = nonblocking_pipe()
    answered = threading.Event()

    def end_a_wait():
        # A read that waits for bytes is let go, 5 seconds on, by the end of the pipe.
        if not answered.wait(5):
            os.close(write)

    threading.Thread(target=end_a_wait, daemon=True).start()
    with os.fdopen(read, "rb", buffering=0) as source, vokpak.open(source) as f:
        start = time.process_time()
        first = f.read(100)
        answered.set()
        assert first is None and f.read() is None and f.readinto(bytearray(9)) is None
        assert f.peek() == b""
        os.write(write, PACKED[:BLOCK + 7])
        assert f.read(100) == RESTORED[:RECORD]
        assert f.read(100) is None
        os.write(write, PACKED[BLOCK + 7:BLOCK * 3])
        os.close(write)
        assert f.read() == RESTORED[RECORD:RECORD * 3]
        assert time.process_time() - start < 0.5

# "ab": whole blocks only, never cutting back what is not its own.

def test_an_abandoned_append_keeps_the_blocks_another_appender_wrote(tmp_path):
    out = tmp_path / "out.zvk"
    out.write_bytes(PACKED[:BLOCK])
    with pytest.raises(RuntimeError):
        with vokpak.open(out, "ab") as mine:
            mine.write(DATA[:RECORD * 2])
            mine.flush()
            with vokpak.open(out, "ab") as other:
                other.write(DATA[RECORD * 5:RECORD * 17])
            raise RuntimeError("stop")
    assert out.read_bytes() == PACKED[:BLOCK] + PACKED[:BLOCK * 2] + PACKED[BLOCK * 5:BLOCK * 17]

def test_an_abandoned_append_to_a_missing_name_leaves_no_file(tmp_path):
    for written in (b"", DATA[:RECORD * 3]):
        out = tmp_path / "new.zvk"
        with pytest.raises(RuntimeError):
            with vokpak.open(out, "ab") as f:
                f.write(written)
                f.flush()
                raise RuntimeError("stop")
        assert not out.exists()

def test_an_append_that_runs_out_of_room_leaves_whole_blocks(tmp_path):
    # A file size limit fails the write that crosses it, as a full disk does, after a write
    # that took part of what it was given.
    out = tmp_path / "out.zvk"
    out.write_bytes(PACKED[:BLOCK * 2])
    script = textwrap.dedent(f"""
        import resource, signal, sys, vokpak
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (10000, 10000))
        f = vokpak.open(sys.argv[1], "ab")
        try:
            f.write(bytes({RECORD * 1000}))
        except OSError as e:
            print(e.errno)
        f.close()
    """)
    result = subprocess.run([sys.executable, "-c", script, str(out)], capture_output=True,
                            text=True, check=True)
    assert result.stdout.strip() == str(errno.EFBIG)
    size = out.stat().st_size
    assert size % BLOCK == 0 and BLOCK * 2 < size <= 10000
    assert out.read_bytes()[:BLOCK * 2] == PACKED[:BLOCK * 2]

def test_ab_refuses_a_file_object_that_ends_inside_a_block():
    target = io.BytesIO(PACKED[:BLOCK * 2 + 5])
    with pytest.raises(vokpak.PartialUnitError):
        vokpak.open(target, "ab")
    whole = io.BytesIO(PACKED[:BLOCK * 2])
    with vokpak.open(whole, "ab") as f:
        f.write(DATA[:RECORD])
    assert whole.getvalue() == PACKED[:BLOCK * 2] + PACKED[:BLOCK]

# An object never closed.

@pytest.mark.parametrize("mode", ["wb", "xb"])
def test_an_unclosed_writer_on_a_name_never_replaces_the_older_output(mode, tmp_path):
    out = tmp_path / "out.zvk"
    if mode == "wb":
        out.write_bytes(b"older")
    f = vokpak.open(out, mode)
    f.write(DATA[:RECORD * 30])
    with pytest.warns(ResourceWarning):
        del f
        gc.collect()
    assert (out.read_bytes() if out.exists() else None) == (b"older" if mode == "wb" else None)
    assert sorted(p.name for p in tmp_path.iterdir()) == (["out.zvk"] if mode == "wb" else [])

# Threads sharing one object.

# Records that differ from one another and come back whole (no low bits in the second bytes),
# so that where each piece of a read came from is known.
MANY = b"".join(bytes([i >> 8, 0x10, i & 0xFF, 0x20]) * (RECORD // 4) for i in range(60000))
MANY_PACKED = reference_pack(MANY)

def test_threads_sharing_a_reader_get_pieces_of_the_file_and_no_more(tmp_path):
    path = tmp_path / "many.zvk"
    path.write_bytes(MANY_PACKED)
    expected = sorted(MANY[i:i + RECORD] for i in range(0, len(MANY), RECORD))
    where = {MANY[i:i + RECORD]: i for i in range(0, len(MANY), RECORD)}
    # A race shows in some runs only: several of them.
    for _ in range(8):
        pieces = []
        with open(path, "rb", buffering=0) as raw, vokpak.open(raw) as f:
            def read(size):
                while piece := f.read(size):
                    pieces.append(piece)

            threads = [threading.Thread(target=read, args=(RECORD * n,))
                       for n in (7, 1500, 3, 2000, 1, 5000, 20, 1400)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        assert sum(map(len, pieces)) == len(MANY)
        for piece in pieces:
            start = where[piece[:RECORD]]
            assert MANY[start:start + len(piece)] == piece
        assert sorted(p[i:i + RECORD] for p in pieces for i in range(0, len(p), RECORD)) == expected

def test_threads_sharing_a_writer_write_every_record_once(tmp_path):
    path = tmp_path / "out.zvk"
    records = [MANY[i:i + RECORD] for i in range(0, len(MANY), RECORD)]
    with open(path, "wb", buffering=0) as raw, vokpak.open(raw, "wb") as f:
        def write(part, size):
            for start in range(0, len(part), size):
                f.write(b"".join(part[start:start + size]))

        threads = [threading.Thread(target=write, args=(records[i::6], size))
                   for i, size in enumerate((1, 3, 400, 2000, 7, 1500))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    blocks = path.read_bytes()
    assert len(blocks) == len(MANY_PACKED)
    assert (sorted(blocks[i:i + BLOCK] for i in range(0, len(blocks), BLOCK))
            == sorted(MANY_PACKED[i:i + BLOCK] for i in range(0, len(blocks), BLOCK)))

# Ctrl-C during a large write into a FIFO that stalls.

def test_the_first_sigint_stops_a_large_write_into_a_stalled_fifo(tmp_path):
    if threading.current_thread() is not threading.main_thread():
        pytest.skip("signals reach the main thread only")
    fifo = tmp_path / "out.zvk"
    os.mkfifo(fifo)
    main = threading.get_ident()
    times = []

    def stalled_reader():
        fd = os.open(fifo, os.O_RDONLY)
        os.read(fd, 1000)  # lets the writer start, then stalls
        time.sleep(0.5)
        times.append(time.monotonic())
        signal.pthread_kill(main, signal.SIGINT)
        time.sleep(5)
        while os.read(fd, 1 << 20):  # lets a writer that was not stopped finish
            pass
        os.close(fd)

    threading.Thread(target=stalled_reader, daemon=True).start()
    with pytest.raises(KeyboardInterrupt):
        with vokpak.open(fifo, "wb") as f:
            f.write(bytes(RECORD * 200000))
    assert time.monotonic() - times[0] < 2.0

# "xb" on what exists already, and fsspec's other modes.

def test_xb_on_a_fifo_or_the_null_device_raises_file_exists_error(tmp_path):
    fifo = tmp_path / "out.zvk"
    os.mkfifo(fifo)

    def late_reader():
        # An open that waits for the FIFO's reader is let go, 5 seconds on.
        time.sleep(5)
        os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))

    threading.Thread(target=late_reader, daemon=True).start()
    for name in (fifo, "/dev/null"):
        with pytest.raises(FileExistsError):
            vokpak.open(name, "xb")

def test_fsspec_xb_and_r_plus_b_work_or_give_the_errors_of_files(tmp_path):
    fsspec = pytest.importorskip("fsspec", reason="no fsspec (Debian's python3-fsspec)")
    local = f"file://{tmp_path}/x.zvk"
    with fsspec.open(local, "xb", compression="infer") as f:
        f.write(DATA[:RECORD * 4])
    with pytest.raises(FileExistsError):
        fsspec.open(local, "xb", compression="infer").open()
    with fsspec.open(local, "r+b", compression="infer") as f:
        assert f.read() == RESTORED[:RECORD * 4]
    # The memory file system opens no file in these modes.
    for mode in ("xb", "r+b"):
        with pytest.raises(ValueError):
            fsspec.open("memory://vokpak-edges/x.zvk", mode, compression="infer").open()

# Text, and what survives.

def test_text_modes_as_gzip_open_gives_them(tmp_path):
    out = tmp_path / "t.zvk"
    # Characters whose UTF-8 bytes are pairs with a clear low half in every second byte.
    text = "\x00\x10" * 24 * 2
    with vokpak.open(out, "wt", encoding="latin-1", newline="") as f:
        assert isinstance(f, io.TextIOWrapper)
        f.write(text)
    with vokpak.open(out, "rt", encoding="latin-1", newline="") as f:
        assert f.read() == text
    with pytest.raises(ValueError):
        vokpak.open(out, "rb", encoding="utf-8")
    with pytest.raises(ValueError):
        vokpak.open(out, "rtb")

def test_bytes_dropped_at_close_are_warned_of(tmp_path):
    out = tmp_path / "t.zvk"
    with pytest.warns(UserWarning, match="12 bytes"):
        with io.TextIOWrapper(vokpak.open(out, "wb"), encoding="utf-8") as f:
            f.write("hello world\n")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with vokpak.open(out, "wb") as f:
            f.write(DATA[:RECORD * 2])
    assert out.read_bytes() == PACKED[:BLOCK * 2]
