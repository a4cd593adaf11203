"""vokpak.open, VokpakFile and copy_stream: packed files as file objects of their restored
records, on names and on other file objects; the fsspec compression; and Ctrl-C in a file call
or a file object that waits."""

from __future__ import annotations

import errno
import io
import os
import pathlib
import signal
import socket
import stat
import subprocess
import sys
import threading
import time

import pytest
from hypothesis import given, strategies as st

import vokpak
from layout_reference import BLOCK, RECORD, random_bytes, reference_pack, reference_unpack

DATA = random_bytes(RECORD * 700 + 29, seed=5)
PACKED = reference_pack(DATA)
RESTORED = reference_unpack(PACKED)

def leftovers(directory: pathlib.Path, *expected: str) -> list:
    """What the directory holds beside the names expected: a temporary file left behind."""
    return sorted(p.name for p in directory.iterdir() if p.name not in expected)

class Counting(io.BytesIO):
    """A BytesIO that counts the bytes read from it."""

    def __init__(self, data: bytes) -> None:
        super().__init__(data)
        self.bytes_read = 0

    def readinto(self, b):  # type: ignore[override]
        n = super().readinto(b)
        self.bytes_read += n
        return n

# Writing: what goes in, in pieces of these sizes, and the blocks that come out.

PIECES = [1, 13, 47, 48, 1000, 48 * 300, len(DATA)]

@pytest.mark.parametrize("piece", PIECES)
@pytest.mark.parametrize("on", ["name", "file object"])
def test_written_pieces_pack_as_the_whole(piece, on, tmp_path):
    target = tmp_path / "out.zvk" if on == "name" else io.BytesIO()
    with vokpak.open(target, "wb") as f:
        for start in range(0, len(DATA), piece):
            assert f.write(memoryview(DATA)[start:start + piece]) == len(DATA[start:start + piece])
        assert f.tell() == len(DATA)
    written = target.read_bytes() if on == "name" else target.getvalue()
    assert written == PACKED
    assert f.bytes_dropped == len(DATA) % RECORD
    assert f.closed and (on == "name" or not target.closed)

def test_a_written_name_appears_only_at_close_with_the_modes_of_a_new_file(tmp_path):
    out = tmp_path / "out.zvk"
    f = vokpak.open(out, "wb")
    f.write(DATA)
    f.flush()
    assert not out.exists()
    f.close()
    assert out.read_bytes() == PACKED and leftovers(tmp_path, "out.zvk") == []
    umask = os.umask(0)
    os.umask(umask)
    assert stat.S_IMODE(out.stat().st_mode) == 0o666 & ~umask

def test_an_older_output_is_replaced_at_close_keeping_its_modes(tmp_path):
    out = tmp_path / "out.zvk"
    out.write_bytes(b"older")
    out.chmod(0o640)
    with vokpak.open(out, "wb") as f:
        f.write(DATA)
        assert out.read_bytes() == b"older"
    assert out.read_bytes() == PACKED and stat.S_IMODE(out.stat().st_mode) == 0o640

@pytest.mark.parametrize("mode", ["wb", "xb", "ab"])
def test_an_exception_in_with_leaves_the_older_output_as_it_was(mode, tmp_path):
    out = tmp_path / "out.zvk"
    older = PACKED[:BLOCK * 3]
    if mode != "xb":
        out.write_bytes(older)
    with pytest.raises(RuntimeError):
        with vokpak.open(out, mode) as f:
            f.write(DATA)
            f.flush()
            raise RuntimeError("stop")
    assert f.closed
    if mode == "xb":
        assert not out.exists()
    else:
        assert out.read_bytes() == older
    assert leftovers(tmp_path, "out.zvk") == []

def test_xb_refuses_an_existing_output_at_open_and_at_close(tmp_path):
    out = tmp_path / "out.zvk"
    out.write_bytes(b"older")
    with pytest.raises(FileExistsError):
        vokpak.open(out, "xb")
    out.unlink()
    f = vokpak.open(out, "xb")
    f.write(DATA)
    out.write_bytes(b"came meanwhile")
    with pytest.raises(FileExistsError):
        f.close()
    assert out.read_bytes() == b"came meanwhile" and leftovers(tmp_path, "out.zvk") == []

def make_fifo(path: pathlib.Path) -> dict:
    """A FIFO at path with a reader that collects what comes through it."""
    os.mkfifo(path)
    got = {"bytes": b""}

    def read():
        with open(path, "rb") as f:
            got["bytes"] = f.read()

    thread = threading.Thread(target=read, daemon=True)
    thread.start()
    got["thread"] = thread
    return got

def make_null_copy(path: pathlib.Path) -> dict:
    """A copy of the null device at path (only root makes one)."""
    if os.geteuid() != 0:
        pytest.skip("only root makes device nodes")
    os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    return {}

@pytest.mark.parametrize("make, is_kind", [(make_fifo, stat.S_ISFIFO),
                                           (make_null_copy, stat.S_ISCHR)],
                         ids=["FIFO", "character device"])
def test_a_stream_at_the_name_is_written_into_and_stays(make, is_kind, tmp_path):
    out = tmp_path / "out.zvk"
    reader = make(out)
    with vokpak.open(out, "wb") as f:
        f.write(DATA)
    if "thread" in reader:
        reader["thread"].join(10)
        assert reader["bytes"] == PACKED
    assert is_kind(os.lstat(out).st_mode)
    assert leftovers(tmp_path, "out.zvk") == []

def test_nodes_that_are_no_output_are_refused_at_open(tmp_path):
    (tmp_path / "dir.zvk").mkdir()
    sock = socket.socket(socket.AF_UNIX)
    sock.bind(str(tmp_path / "s.zvk"))
    try:
        cases = [(tmp_path / "dir.zvk", IsADirectoryError),
                 (tmp_path / "s.zvk", OSError),
                 (tmp_path / ("n" * 256), OSError)]
        for name, error in cases:
            with pytest.raises(error) as raised:
                vokpak.open(name, "wb")
            assert raised.value.filename == name
        assert stat.S_ISSOCK(os.lstat(tmp_path / "s.zvk").st_mode)
        assert leftovers(tmp_path, "dir.zvk", "s.zvk") == []
    finally:
        sock.close()

def nobody_owns(path: pathlib.Path) -> None:
    os.chown(path, 65534, 65534)

@pytest.mark.parametrize("appears", ["before open", "before close"])
def test_a_planted_file_in_a_sticky_directory_is_refused(appears, tmp_path):
    if os.geteuid() != 0:
        pytest.skip("only root gives a file to another user")
    sticky = tmp_path / "tmp"
    sticky.mkdir()
    sticky.chmod(0o1777)
    planted = sticky / "secret.zvk"

    def plant():
        planted.write_bytes(b"planted")
        planted.chmod(0o666)
        nobody_owns(planted)

    if appears == "before open":
        plant()
        with pytest.raises(PermissionError):
            vokpak.open(planted, "wb")
    else:
        f = vokpak.open(planted, "wb")
        f.write(DATA)
        plant()
        with pytest.raises(PermissionError):
            f.close()
    assert planted.read_bytes() == b"planted"
    assert leftovers(sticky, "secret.zvk") == []

def test_a_replaced_output_keeps_its_owner_and_group(tmp_path):
    if os.geteuid() != 0:
        pytest.skip("only root gives a file to another user")
    out = tmp_path / "out.zvk"
    out.write_bytes(b"older")
    out.chmod(0o604)
    nobody_owns(out)
    with vokpak.open(out, "wb") as f:
        f.write(DATA)
    st = out.stat()
    assert (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (65534, 65534, 0o604)
    assert out.read_bytes() == PACKED

@pytest.mark.parametrize("mode", ["wb", "xb", "ab", "rb"])
def test_a_name_that_cannot_be_opened_raises_for_that_name(mode, tmp_path):
    name = tmp_path / "missing" / "out.zvk"
    with pytest.raises(FileNotFoundError) as raised:
        vokpak.open(name, mode)
    assert raised.value.filename == name

def test_ab_appends_blocks_and_refuses_a_file_that_ends_inside_one(tmp_path):
    out = tmp_path / "out.zvk"
    first, second = DATA[:RECORD * 10], DATA[RECORD * 10:]
    for part in (first, second):
        with vokpak.open(out, "ab") as f:
            f.write(part)
    assert out.read_bytes() == reference_pack(first) + reference_pack(second)
    cut = tmp_path / "cut.zvk"
    cut.write_bytes(PACKED[:BLOCK + 5])
    with pytest.raises(vokpak.PartialUnitError):
        vokpak.open(cut, "ab")
    assert cut.read_bytes() == PACKED[:BLOCK + 5]

def make_block_device(path: pathlib.Path) -> None:
    """A block device node of a loop device that no system has (only root makes one), so that
    a run that wrongly opened it could write nothing anywhere."""
    if os.geteuid() != 0:
        pytest.skip("only root makes device nodes")
    os.mknod(path, stat.S_IFBLK | 0o600, os.makedev(7, 1000))

def make_socket(path: pathlib.Path) -> None:
    sock = socket.socket(socket.AF_UNIX)
    sock.bind(str(path))
    sock.close()

@pytest.mark.parametrize("mode", ["wb", "ab"])
@pytest.mark.parametrize("make, is_kind, error", [
    (make_block_device, stat.S_ISBLK, errno.EOPNOTSUPP),
    (make_socket, stat.S_ISSOCK, errno.ENXIO),
    (lambda path: path.mkdir(), stat.S_ISDIR, errno.EISDIR),
], ids=["block device", "socket", "directory"])
def test_a_node_that_is_no_output_is_refused_and_left_as_it_is(make, is_kind, error, mode,
                                                              tmp_path):
    out = tmp_path / "out.zvk"
    make(out)
    with pytest.raises(OSError) as raised:
        vokpak.open(out, mode)
    assert (raised.value.errno, raised.value.filename) == (error, out)
    assert is_kind(os.lstat(out).st_mode)
    assert leftovers(tmp_path, "out.zvk") == []

@pytest.mark.parametrize("make, is_kind", [(make_fifo, stat.S_ISFIFO),
                                           (make_null_copy, stat.S_ISCHR)],
                         ids=["FIFO", "character device"])
def test_ab_writes_into_a_stream_at_the_name_and_an_exception_leaves_it_so(make, is_kind,
                                                                          tmp_path):
    out = tmp_path / "out.zvk"
    reader = make(out)
    with pytest.raises(KeyError):
        with vokpak.open(out, "ab") as f:
            f.write(DATA)
            f.flush()
            raise KeyError("stop")
    if "thread" in reader:
        reader["thread"].join(10)
        assert reader["bytes"] == PACKED
    assert is_kind(os.lstat(out).st_mode)
    assert leftovers(tmp_path, "out.zvk") == []

def test_ab_makes_a_missing_file_with_the_modes_of_a_new_file(tmp_path):
    out = tmp_path / "out.zvk"
    mask = os.umask(0o027)
    try:
        with vokpak.open(out, "ab") as f:
            f.write(DATA)
    finally:
        os.umask(mask)
    assert stat.S_IMODE(out.stat().st_mode) == 0o640
    assert out.read_bytes() == PACKED

@pytest.mark.parametrize("owner, refused", [
    ("nobody", True),
    ("directory's owner", False),
    ("caller", False),
])
def test_ab_refuses_another_users_file_in_a_sticky_directory(owner, refused, tmp_path):
    if os.geteuid() != 0:
        pytest.skip("only root gives a file to another user")
    sticky = tmp_path / "tmp"
    sticky.mkdir()
    sticky.chmod(0o1777)
    planted = sticky / "secret.zvk"
    planted.write_bytes(PACKED[:BLOCK])
    planted.chmod(0o666)
    if owner == "nobody":
        nobody_owns(planted)
    elif owner == "directory's owner":
        os.chown(sticky, 65534, 65534)
        nobody_owns(planted)
    if refused:
        with pytest.raises(PermissionError):
            vokpak.open(planted, "ab")
        assert planted.read_bytes() == PACKED[:BLOCK]
    else:
        with vokpak.open(planted, "ab") as f:
            f.write(DATA)
        assert planted.read_bytes() == PACKED[:BLOCK] + PACKED
    assert leftovers(sticky, "secret.zvk") == []

def read_all(name):
    with vokpak.open(name) as f:
        while f.read():
            pass

def append_to(name):
    vokpak.open(name, "ab")

def copy_from(name):
    with open(name, "rb") as source:
        vokpak.copy_stream(source, io.BytesIO(), unpack=True)

@pytest.mark.parametrize("call", [read_all, append_to, copy_from, vokpak.unpack_file],
                         ids=["read", "ab", "copy_stream", "unpack_file"])
def test_a_file_that_ends_inside_a_block_is_named_in_the_same_words_everywhere(call, tmp_path):
    cut = str(tmp_path / "cut.zvk")
    pathlib.Path(cut).write_bytes(PACKED[:BLOCK * 3 + 7])
    args = (cut, str(tmp_path / "out.obj")) if call is vokpak.unpack_file else (cut,)
    with pytest.raises(vokpak.PartialUnitError) as raised:
        call(*args)
    assert str(raised.value) == (
        f"not a packed file (its size is not a multiple of 36 bytes): {cut!r}")

# Reading: the restored records, from any position.

@pytest.mark.parametrize("on", ["name", "file object"])
def test_reading_gives_the_restored_records(on, tmp_path):
    path = tmp_path / "in.zvk"
    path.write_bytes(PACKED)
    source = path if on == "name" else io.BytesIO(b"head" + PACKED)
    if on == "file object":
        source.seek(4)  # a packed file that starts where its file object stands
    with vokpak.open(source) as f:
        assert f.readable() and f.seekable() and not f.writable()
        assert f.read() == RESTORED
        assert f.read() == b""
        assert f.seek(0, io.SEEK_END) == len(RESTORED)
        f.seek(0)
        assert b"".join(f) == RESTORED
        assert f.seek(-50, io.SEEK_END) == len(RESTORED) - 50
        assert f.read(100) == RESTORED[-50:]

OPERATIONS = st.lists(st.one_of(
    st.tuples(st.just("read"), st.integers(-1, 3 * 228 * RECORD)),
    st.tuples(st.just("read1"), st.integers(0, 2000)),
    st.tuples(st.just("readinto"), st.integers(0, 3 * 228 * RECORD)),
    st.tuples(st.just("peek"), st.just(0)),
    st.tuples(st.just("seek"), st.integers(0, len(RESTORED) + 100)),
    st.tuples(st.just("seek_cur"), st.integers(-2000, 2000)),
    st.tuples(st.just("seek_end"), st.integers(-len(RESTORED), 10)),
), max_size=12)

@given(OPERATIONS)
def test_reads_and_seeks_in_any_order_are_those_of_the_restored_bytes(operations):
    model = io.BytesIO(RESTORED)
    with vokpak.open(io.BytesIO(PACKED)) as f:
        for name, n in operations:
            if name == "read":
                assert f.read(n) == model.read(n)
            elif name == "read1":
                # Fewer bytes than asked for are allowed, none only at the end.
                got, expected = f.read1(n), model.read(n)
                assert expected.startswith(got) and (got or not expected)
                model.seek(len(got) - len(expected), io.SEEK_CUR)
            elif name == "readinto":
                mine, theirs = bytearray(n), bytearray(n)
                assert f.readinto(mine) == model.readinto(theirs)
                assert mine == theirs
            elif name == "peek":
                assert RESTORED[f.tell():].startswith(f.peek())
                assert f.peek() or f.tell() >= len(RESTORED)
            elif name == "seek_cur":
                if model.tell() + n >= 0:
                    assert f.seek(n, io.SEEK_CUR) == model.seek(n, io.SEEK_CUR)
            elif name == "seek_end":
                assert f.seek(n, io.SEEK_END) == model.seek(n, io.SEEK_END)
            else:
                assert f.seek(n) == model.seek(n)
            assert f.tell() == model.tell()

def test_a_seek_reads_only_near_the_new_position_whatever_the_size():
    big = reference_pack(random_bytes(RECORD * 40000, seed=7))
    source = Counting(big)
    with vokpak.open(source) as f:
        for position in (len(big) // BLOCK * RECORD - 60, 12345 * RECORD + 17, 5):
            before = source.bytes_read
            f.seek(position)
            assert source.bytes_read == before
            record = f.read(48)
            assert record == reference_unpack(big[position // 48 * 36:][:72])[position % 48:][:48]
            # The blocks that hold the record asked for, and no more.
            assert source.bytes_read - before <= 2 * BLOCK

def test_a_file_that_ends_inside_a_block_raises_after_its_whole_blocks(tmp_path):
    path = tmp_path / "cut.zvk"
    path.write_bytes(PACKED[:BLOCK * 3 + 10])
    whole = RESTORED[:RECORD * 3]
    with vokpak.open(path) as f:
        assert f.read(1000) == whole
        with pytest.raises(vokpak.PartialUnitError) as raised:
            f.read(1)
        assert raised.value.filename == path
        f.seek(RECORD * 2 + 5)
        buffer = bytearray(1000)
        assert f.readinto(buffer) == RECORD - 5 and buffer[:RECORD - 5] == whole[-43:]
        with pytest.raises(vokpak.PartialUnitError):
            f.readinto(buffer)
        assert f.seek(0, io.SEEK_END) == len(whole)
    with vokpak.open(io.BytesIO(PACKED[:BLOCK * 3 + 10])) as f:
        assert f.read() == whole
        with pytest.raises(vokpak.PartialUnitError):
            f.read()

def test_a_file_that_cannot_seek_is_read_forward(tmp_path):
    read, write = os.pipe()
    threading.Thread(target=lambda: (os.write(write, PACKED), os.close(write))).start()
    with open(read, "rb", buffering=0) as pipe, vokpak.open(pipe) as f:
        assert not f.seekable()
        assert f.seek(RECORD * 100 + 3) == RECORD * 100 + 3
        assert f.read(100) == RESTORED[RECORD * 100 + 3:][:100]
        with pytest.raises(io.UnsupportedOperation):
            f.seek(0)
        assert f.read() == RESTORED[RECORD * 100 + 103:]

# Refusals.

@pytest.mark.parametrize("mode, error", [("rt", ValueError), ("wt", ValueError),
                                         ("r+b", ValueError), ("", ValueError), (1, TypeError)])
def test_modes_that_are_refused(mode, error):
    with pytest.raises(error):
        vokpak.VokpakFile(io.BytesIO(), mode)
    if mode not in ("rt", "wt"):
        with pytest.raises(error):
            vokpak.open(io.BytesIO(), mode)

@pytest.mark.parametrize("mode, call", [
    ("rb", lambda f: f.write(b"x" * 48)),
    ("wb", lambda f: f.read()),
    ("wb", lambda f: f.seek(0)),
])
def test_calls_of_the_other_direction_are_unsupported(mode, call):
    with vokpak.open(io.BytesIO(PACKED), mode) as f:
        with pytest.raises(io.UnsupportedOperation):
            call(f)

def test_a_closed_file_refuses_its_calls():
    f = vokpak.open(io.BytesIO(PACKED))
    f.close()
    f.close()
    with pytest.raises(ValueError):
        f.read()

def objects_never_initialised(tmp_path):
    yield vokpak.VokpakFile.__new__(vokpak.VokpakFile)
    failed = vokpak.VokpakFile.__new__(vokpak.VokpakFile)
    with pytest.raises(FileNotFoundError):
        failed.__init__(tmp_path / "missing.zvk")
    yield failed

@pytest.mark.parametrize("call", [
    lambda f: f.read(), lambda f: f.read(10), lambda f: f.readinto(bytearray(10)),
    lambda f: f.write(b"x"), lambda f: f.seek(0), lambda f: f.tell(), lambda f: f.close(),
    lambda f: f.flush(), lambda f: f.closed, lambda f: f.name, lambda f: next(iter(f)),
    lambda f: f.__enter__(), lambda f: f.fileno(), lambda f: f.bytes_dropped,
])
def test_an_object_never_initialised_raises_type_error(call, tmp_path):
    for f in objects_never_initialised(tmp_path):
        with pytest.raises(TypeError):
            call(f)

@pytest.mark.parametrize("cls", [vokpak.Packer, vokpak.Unpacker])
def test_a_stream_made_by_new_alone_raises_type_error(cls):
    stream = cls.__new__(cls)
    for call in (lambda: stream.update(b"x" * 48), stream.finish):
        with pytest.raises(TypeError):
            call()
    with pytest.raises(TypeError):
        cls.update(object(), b"")

# copy_stream.

def test_copy_stream_packs_and_restores_between_file_objects():
    packed = io.BytesIO()
    assert vokpak.copy_stream(io.BytesIO(DATA), packed) == (len(DATA), len(PACKED))
    assert packed.getvalue() == PACKED
    restored = io.BytesIO()
    assert vokpak.copy_stream(io.BytesIO(PACKED), restored, unpack=True) == (len(PACKED),
                                                                          len(RESTORED))
    assert restored.getvalue() == RESTORED

def test_copy_stream_restoring_a_cut_input_writes_its_whole_blocks_then_raises():
    restored = io.BytesIO()
    with pytest.raises(vokpak.PartialUnitError):
        vokpak.copy_stream(io.BytesIO(PACKED[:BLOCK * 2 + 1]), restored, unpack=True)
    assert restored.getvalue() == RESTORED[:RECORD * 2]

# fsspec.

def test_fsspec_reads_and_writes_through_the_compression():
    fsspec = pytest.importorskip("fsspec", reason="no fsspec (Debian's python3-fsspec)")
    with fsspec.open("memory://vokpak-test/a.zvk", "wb", compression="infer") as f:
        f.write(DATA)
    with fsspec.open("memory://vokpak-test/a.zvk", "rb") as f:
        assert f.read() == PACKED
    for name, compression in (("a.zvk", "infer"), ("a.zvk", "vokpak")):
        with fsspec.open(f"memory://vokpak-test/{name}", "rb", compression=compression) as f:
            f.seek(RECORD * 3 + 1)
            assert f.read(60) == RESTORED[RECORD * 3 + 1:][:60]
    fsspec.filesystem("memory").rm("/vokpak-test", recursive=True)

IMPORT_ORDERS = {
    "vokpak first": "import vokpak, fsspec",
    "fsspec first": "import fsspec, vokpak",
    "vokpak alone": "import vokpak",
    "a look for fsspec, then its import": "import importlib.util, vokpak\n"
                                          "assert importlib.util.find_spec('fsspec')\n"
                                          "import fsspec",
}

@pytest.mark.parametrize("imports", IMPORT_ORDERS.values(), ids=IMPORT_ORDERS.keys())
def test_fsspec_is_registered_in_either_order_and_never_imported_by_vokpak(imports):
    pytest.importorskip("fsspec", reason="no fsspec (Debian's python3-fsspec)")
    check = ("import sys\n" + imports + "\n"
             "if 'fsspec' in sys.modules:\n"
             "    import fsspec.compression, fsspec.utils\n"
             "    assert fsspec.compression.compr['vokpak'].__module__ == 'vokpak._fsspec'\n"
             "    assert fsspec.utils.compressions['zvk'] == 'vokpak'\n"
             "else:\n"
             "    assert not [m for m in sys.modules if m.startswith('fsspec')]\n")
    subprocess.run([sys.executable, "-c", check], check=True)

# Ctrl-C in a call that waits.

def interrupt_soon(after: float = 0.3):
    """Sends SIGINT to this process after `after` seconds; returns when it was sent."""
    sent = []

    def send():
        time.sleep(after)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    threading.Thread(target=send, daemon=True).start()
    return sent

def hold_writer(fifo: pathlib.Path, seconds: float, data: bytes, delay: float = 0) -> None:
    """Opens the FIFO's writing end after `delay` seconds, writes data, and holds it open for
    `seconds`."""

    def hold():
        time.sleep(delay)
        try:
            # Without waiting for a reader: one stopped meanwhile has gone.
            fd = os.open(fifo, os.O_WRONLY | (os.O_NONBLOCK if delay else 0))
        except OSError:
            return
        os.write(fd, data)
        time.sleep(seconds)
        os.close(fd)

    threading.Thread(target=hold, daemon=True).start()

def drain(fifo: pathlib.Path) -> None:
    """Lets a blocked open of the FIFO for reading go, so that no thread is left waiting."""
    try:
        fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        os.close(fd)
    except OSError:
        pass

WAITING_CALLS = {
    # call, what the writer gives before it waits, what the output held before
    "pack_file, open waiting for a writer": (vokpak.pack_file, None, b"older"),
    "pack_file, read waiting for input": (vokpak.pack_file, DATA[:100], b"older"),
    "unpack_file, read waiting for input": (vokpak.unpack_file, PACKED[:100], None),
    "VokpakFile, read waiting for input": (lambda i, o: vokpak.open(i).read(), PACKED[:100], None),
}

@pytest.mark.parametrize("call, data, older", WAITING_CALLS.values(), ids=WAITING_CALLS.keys())
def test_sigint_stops_a_call_waiting_on_a_fifo_and_changes_nothing(call, data, older, tmp_path):
    if threading.current_thread() is not threading.main_thread():
        pytest.skip("signals reach the main thread only")
    fifo, out = tmp_path / "in.fifo", tmp_path / "out"
    os.mkfifo(fifo)
    if older is not None:
        out.write_bytes(older)
    # A call that is not stopped goes on once the writer has come and gone, 10 seconds on.
    if data is None:
        hold_writer(fifo, 0, b"", delay=10)
    else:
        hold_writer(fifo, 10, data)
    sent = interrupt_soon()
    try:
        with pytest.raises(KeyboardInterrupt):
            call(fifo, out)
        latency = time.monotonic() - sent[0]
    finally:
        drain(fifo)
    # A tenth of a second is the promise; the bound leaves room for a loaded machine.
    assert latency < 1.0
    assert (out.read_bytes() if out.exists() else None) == older
    assert leftovers(tmp_path, "in.fifo", "out") == []


@pytest.mark.parametrize("mode", ["wb", "ab"])
def test_sigint_stops_an_output_waiting_for_the_reader_of_a_fifo_at_its_name(mode, tmp_path):
    if threading.current_thread() is not threading.main_thread():
        pytest.skip("signals reach the main thread only")
    fifo = tmp_path / "out.zvk"
    os.mkfifo(fifo)

    def late_reader():
        # An open that is not stopped goes on once a reader has come, 10 seconds on.
        time.sleep(10)
        fd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        time.sleep(1)
        os.close(fd)

    threading.Thread(target=late_reader, daemon=True).start()
    sent = interrupt_soon()
    with pytest.raises(KeyboardInterrupt):
        vokpak.open(fifo, mode)
    assert time.monotonic() - sent[0] < 1.0
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    assert leftovers(tmp_path, "out.zvk") == []


def test_flush_gives_a_fifo_at_the_name_the_blocks_packed_so_far(tmp_path):
    fifo = tmp_path / "out.zvk"
    os.mkfifo(fifo)
    got = []
    arrived = threading.Event()

    def read():
        with open(fifo, "rb") as f:
            got.append(f.read(len(PACKED)))
            arrived.set()
            got.append(f.read())

    threading.Thread(target=read, daemon=True).start()
    with vokpak.open(fifo, "wb") as f:
        f.write(DATA)
        f.flush()
        assert arrived.wait(10)
        assert got[0] == PACKED
