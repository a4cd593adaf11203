"""vokpak.pack_file and unpack_file: the counts, the files, and Python's errors."""

from __future__ import annotations

import contextlib
import errno
import hashlib
import os
import pathlib
import pickle
import pwd
import shutil
import socket
import stat
import tempfile

import pytest

import vokpak
from layout_reference import BLOCK, RECORD, random_bytes, reference_pack, reference_unpack
from source_tree import SOURCE

SAMPLES = SOURCE / "samples"


@pytest.fixture
def d():
    """A directory that any user may enter, as the cases run as nobody need."""
    path = pathlib.Path(tempfile.mkdtemp(prefix="vokpak-python-"))
    path.chmod(0o755)
    yield path
    for sub in path.rglob("*"):
        if sub.is_dir() and not sub.is_symlink():
            sub.chmod(0o755)
    shutil.rmtree(path)


@contextlib.contextmanager
def unprivileged():
    """Permissions bind root only as another user: as root, the call runs with the effective
    user id of nobody, and the real one, still root, takes it back."""
    if os.geteuid() != 0:
        yield
        return
    try:
        nobody = pwd.getpwnam("nobody").pw_uid
    except KeyError:
        pytest.skip("runs as root, and there is no user nobody to run as")
    os.seteuid(nobody)
    try:
        yield
    finally:
        os.seteuid(0)


NAME_KINDS = {
    "str": str,
    "bytes": os.fsencode,
    "pathlib.Path": pathlib.Path,
}


@pytest.mark.parametrize("kind", NAME_KINDS.values(), ids=NAME_KINDS.keys())
def test_pack_file_packs_every_whole_record_and_returns_the_counts(d, kind):
    data = random_bytes(RECORD * 100 + 5)
    (d / "in.obj").write_bytes(data)
    (d / "out.zvk").write_bytes(b"an older output, replaced")
    result = vokpak.pack_file(kind(str(d / "in.obj")), kind(str(d / "out.zvk")))
    assert result == vokpak.FileResult(bytes_read=len(data), records=100, bytes_written=3600)
    assert (d / "out.zvk").read_bytes() == reference_pack(data)


@pytest.mark.parametrize("kind", NAME_KINDS.values(), ids=NAME_KINDS.keys())
def test_unpack_file_restores_every_block_and_returns_the_counts(d, kind):
    data = random_bytes(BLOCK * 100)
    (d / "in.zvk").write_bytes(data)
    result = vokpak.unpack_file(kind(str(d / "in.zvk")), kind(str(d / "out.obj")))
    assert result == (len(data), 100, RECORD * 100)
    assert (d / "out.obj").read_bytes() == reference_unpack(data)


@pytest.mark.parametrize("call, data, expected", [
    (vokpak.pack_file, random_bytes(RECORD * 10), reference_pack),
    (vokpak.unpack_file, random_bytes(BLOCK * 10), reference_unpack),
], ids=["pack", "unpack"])
def test_a_fifo_at_the_output_is_written_into_and_stays_one(d, call, data, expected):
    (d / "in").write_bytes(data)
    os.mkfifo(d / "out")
    # Open before the call, so that its open for writing finds a reader; the pipe holds it all.
    reader = os.open(d / "out", os.O_RDONLY | os.O_NONBLOCK)
    try:
        result = call(d / "in", d / "out")
        got = os.read(reader, 1 << 16)
    finally:
        os.close(reader)
    assert got == expected(data)
    assert result.bytes_written == len(got)
    assert stat.S_ISFIFO(os.lstat(d / "out").st_mode)
    assert sorted(p.name for p in d.iterdir()) == ["in", "out"]


def test_a_socket_at_the_output_is_refused_and_stays(d):
    (d / "in").write_bytes(RECORDS)
    with socket.socket(socket.AF_UNIX) as s:
        s.bind(str(d / "out"))
    with pytest.raises(OSError) as raised:
        vokpak.pack_file(d / "in", d / "out")
    assert raised.value.errno == errno.ENXIO
    assert stat.S_ISSOCK(os.lstat(d / "out").st_mode)


def test_the_sample_packs_to_its_committed_checksum(d):
    if not (SAMPLES / "level1.obj").exists():
        pytest.skip(f"no sample at {SAMPLES}")
    expected = (SAMPLES / "level1.zvk.sha256").read_text().split()[0]
    assert vokpak.pack_file(SAMPLES / "level1.obj", d / "level1.zvk").records == 100
    assert hashlib.sha256((d / "level1.zvk").read_bytes()).hexdigest() == expected


def make(path: pathlib.Path, data: bytes = b"", mode: int = 0o644) -> pathlib.Path:
    path.write_bytes(data)
    path.chmod(mode)
    return path


def make_dir(path: pathlib.Path, mode: int = 0o755) -> pathlib.Path:
    path.mkdir()
    path.chmod(mode)
    return path


RECORDS = bytes(RECORD * 3)
BLOCKS = bytes(BLOCK * 3)

# Each failure: the call, how its input and output are made in the directory, the exception
# with its errno, which name it carries, and whether it is run unprivileged. An output named
# "out" does not exist before.
FAILURES = {
    "pack, no input": (vokpak.pack_file, lambda d: d / "missing", lambda d: d / "out",
                       FileNotFoundError, errno.ENOENT, "input", False),
    "unpack, no input": (vokpak.unpack_file, lambda d: d / "missing", lambda d: d / "out",
                         FileNotFoundError, errno.ENOENT, "input", False),
    "pack, no output directory": (vokpak.pack_file, lambda d: make(d / "in", RECORDS),
                                  lambda d: d / "no" / "out", FileNotFoundError, errno.ENOENT,
                                  "output", False),
    "unpack, output exists": (vokpak.unpack_file, lambda d: make(d / "in", BLOCKS),
                              lambda d: make(d / "older", b"kept"), FileExistsError,
                              errno.EEXIST, "output", False),
    "unpack, output is a dangling link": (vokpak.unpack_file, lambda d: make(d / "in", BLOCKS),
                                          lambda d: link(d / "older", d / "missing"),
                                          FileExistsError, errno.EEXIST, "output", False),
    "pack, input is a directory": (vokpak.pack_file, lambda d: make_dir(d / "in"),
                                   lambda d: d / "out", IsADirectoryError, errno.EISDIR, "input",
                                   False),
    "unpack, input is a directory": (vokpak.unpack_file, lambda d: make_dir(d / "in"),
                                     lambda d: d / "out", IsADirectoryError, errno.EISDIR,
                                     "input", False),
    "pack, output is a directory": (vokpak.pack_file, lambda d: make(d / "in", RECORDS),
                                    lambda d: make_dir(d / "older"), IsADirectoryError,
                                    errno.EISDIR, "output", False),
    "pack, unreadable input": (vokpak.pack_file, lambda d: make(d / "in", RECORDS, 0o200),
                               lambda d: d / "out", PermissionError, errno.EACCES, "input", True),
    "unpack, unreadable input": (vokpak.unpack_file, lambda d: make(d / "in", BLOCKS, 0o200),
                                 lambda d: d / "out", PermissionError, errno.EACCES, "input", True),
    "pack, output directory not writable": (vokpak.pack_file, lambda d: make(d / "in", RECORDS),
                                            lambda d: make_dir(d / "ro", 0o555) / "out",
                                            PermissionError, errno.EACCES, "output", True),
    "unpack, output directory not writable": (vokpak.unpack_file,
                                              lambda d: make(d / "in", BLOCKS),
                                              lambda d: make_dir(d / "ro", 0o555) / "out",
                                              PermissionError, errno.EACCES, "output", True),
}


def link(path: pathlib.Path, target: pathlib.Path) -> pathlib.Path:
    path.symlink_to(target)
    return path


def snapshot(path: pathlib.Path):
    """What a failed call must leave as it was: the bytes of a file, the entries of a
    directory, the target of a link, or nothing."""
    if path.is_symlink():
        return ("link", os.readlink(path))
    if path.is_dir():
        return ("directory", sorted(p.name for p in path.iterdir()))
    return ("file", path.read_bytes()) if path.exists() else None


@pytest.mark.parametrize("case", FAILURES.values(), ids=FAILURES.keys())
def test_a_failure_raises_the_os_error_of_its_errno_naming_its_file(d, case):
    call, make_input, make_output, error, number, named, denied = case
    names = {"input": make_input(d), "output": make_output(d)}
    before = {name: snapshot(path) for name, path in names.items()}
    with unprivileged() if denied else contextlib.nullcontext(), pytest.raises(error) as raised:
        call(names["input"], names["output"])
    assert raised.value.errno == number
    assert raised.value.strerror == os.strerror(number)
    # The name as it was given, the very object.
    assert raised.value.filename is names[named]
    assert {name: snapshot(path) for name, path in names.items()} == before
    # Nothing is left beside the files the case made: no temporary output.
    assert not any(p.name.startswith(".vokpak") for p in d.rglob("*"))


SAME_FILE = {
    "the same name": lambda d: d / "a",
    "another name of it": lambda d: d / "." / "a",
    "a hard link": lambda d: (os.link(d / "a", d / "b"), d / "b")[1],
    "a symbolic link": lambda d: link(d / "b", d / "a"),
}


@pytest.mark.parametrize("call", [vokpak.pack_file, vokpak.unpack_file],
                         ids=["pack", "unpack"])
@pytest.mark.parametrize("output", SAME_FILE.values(), ids=SAME_FILE.keys())
def test_an_output_that_is_the_input_raises_same_file_error(d, call, output):
    data = random_bytes(RECORD * BLOCK)
    make(d / "a", data)
    input_name, output_name = str(d / "a"), output(d)
    with pytest.raises(vokpak.SameFileError) as raised:
        call(input_name, output_name)
    e = raised.value
    assert isinstance(e, OSError) and e.errno is None
    assert e.filename is output_name and e.filename2 is input_name
    assert str(e) == f"the output is the input file itself: {output_name!r}"
    assert (d / "a").read_bytes() == data


@pytest.mark.parametrize("size", [1, 35, 37, BLOCK * 1000 + 1])
def test_unpacking_a_file_not_whole_blocks_raises_partial_unit_error(d, size):
    source = make(d / "in.zvk", random_bytes(size))
    with pytest.raises(vokpak.PartialUnitError, match="not a multiple of 36 bytes") as raised:
        vokpak.unpack_file(source, d / "out.obj")
    assert isinstance(raised.value, ValueError)
    assert raised.value.filename is source
    assert sorted(p.name for p in d.iterdir()) == ["in.zvk"]


@pytest.mark.parametrize("call", [vokpak.pack_file, vokpak.unpack_file],
                         ids=["pack", "unpack"])
def test_names_that_are_no_names_are_refused_before_any_file_is_touched(d, call):
    make(d / "a", RECORDS)
    for bad in (None, 3, ["a"]):
        with pytest.raises(TypeError):
            call(bad, d / "out")
        with pytest.raises(TypeError):
            call(d / "a", bad)
    # A NUL would end the name early in the system's calls, naming another file.
    for input_name, output_name in ((f"{d}/a\0x", d / "out"), (d / "a", f"{d}/out\0x")):
        with pytest.raises(ValueError, match="embedded null byte"):
            call(input_name, output_name)
    assert sorted(p.name for p in d.iterdir()) == ["a"]


@pytest.mark.parametrize("threads", [None, 1, 4, 2**40])  # more than pairs: one a pair
def test_pack_files_packs_every_pair_and_returns_their_counts_in_order(d, threads):
    inputs = [random_bytes(RECORD * n + n % 7, seed=n) for n in range(9)]
    pairs = [(make(d / f"in{n}", data), d / f"out{n}.zvk") for n, data in enumerate(inputs)]
    # Any iterable of pairs, a generator's too.
    results = vokpak.pack_files(((i, str(o)) for i, o in pairs), threads=threads)
    assert results == [vokpak.FileResult(len(data), len(data) // RECORD,
                                          len(data) // RECORD * BLOCK) for data in inputs]
    for (_, output), data in zip(pairs, inputs):
        assert output.read_bytes() == reference_pack(data)


def test_pack_files_raises_the_first_failure_once_every_pair_has_run(d):
    make(d / "a", RECORDS)
    pairs = [(d / "a", d / "a.zvk"), (d / "missing", d / "m.zvk"), (d / "a", d / "no/b.zvk"),
             (d / "a", d / "c.zvk")]
    with pytest.raises(FileNotFoundError) as raised:
        vokpak.pack_files(pairs, threads=2)
    assert raised.value.filename == d / "missing"
    assert sorted(p.name for p in d.iterdir()) == ["a", "a.zvk", "c.zvk"]


def test_pack_files_refuses_what_is_no_pair_or_no_count_before_any_file_is_touched(d):
    make(d / "a", RECORDS)
    with pytest.raises(ValueError, match="embedded null byte"):
        vokpak.pack_files([(d / "a", d / "a.zvk"), (d / "a", f"{d}/b\0x")])
    for threads in (0, -1):
        with pytest.raises(ValueError):
            vokpak.pack_files([(d / "a", d / "a.zvk")], threads=threads)
    with pytest.raises(TypeError):
        vokpak.pack_files([(d / "a", d / "a.zvk")], threads=1.5)
    with pytest.raises((TypeError, ValueError)):
        vokpak.pack_files([(d / "a",)])
    assert sorted(p.name for p in d.iterdir()) == ["a"]
    assert vokpak.pack_files([]) == []


@pytest.mark.parametrize("error", [
    vokpak.SameFileError("out.zvk", pathlib.Path("in.obj")),
    vokpak.PartialUnitError("not a packed file", b"in.zvk"),
    vokpak.PartialUnitError("not packed data"),
], ids=["SameFileError", "PartialUnitError of a file", "PartialUnitError of a buffer"])
def test_the_exceptions_keep_their_names_through_pickle(error):
    # As another process's exception arrives through multiprocessing or concurrent.futures.
    copy = pickle.loads(pickle.dumps(error))
    assert type(copy) is type(error) and str(copy) == str(error)
    assert copy.filename == error.filename
    assert getattr(copy, "filename2", None) == getattr(error, "filename2", None)
