"""The module as a whole: its version and codec path, its documentation and stubs, and the
interpreter lock given up while large inputs are converted."""

from __future__ import annotations

import ast
import importlib.metadata
import importlib.util
import inspect
import io
import os
import pathlib
import re
import shutil
import site
import subprocess
import sys
import sysconfig
import threading
import time

import pytest

import vokpak
from layout_reference import random_bytes
from source_tree import SOURCE

PACKAGE = pathlib.Path(vokpak.__file__).parent
# The Python programs of examples/, in the order the documentation shows them.
EXAMPLES = ["pack_buffer.py", "pack_pieces.py", "pack_file.py"]


def test_the_version_is_the_projects():
    expected = os.environ.get("VOKPAK_PROJECT_VERSION")
    if expected is None:
        pytest.skip("VOKPAK_PROJECT_VERSION not set: run through ctest")
    assert vokpak.__version__ == expected


def test_the_codec_path_is_one_the_library_has():
    listed = (SOURCE / "src" / "lib" / "codec" / "codec_path_list.hpp").read_text()
    names = set(re.findall(r"^\s+X\((\w+),", listed, re.MULTILINE))
    assert "scalar" in names
    assert vokpak.codec_path() in names


def test_every_public_name_and_method_has_a_docstring():
    for name in vokpak.__all__:
        value = getattr(vokpak, name)
        if callable(value):
            assert (value.__doc__ or "").strip(), name
    for cls in (vokpak.Packer, vokpak.Unpacker):
        for method in ("update", "finish"):
            assert getattr(cls, method).__doc__.strip(), f"{cls.__name__}.{method}"
    for method in ("read", "read1", "readinto", "peek", "seek", "tell", "write", "flush",
                   "close", "bytes_dropped", "name", "mode"):
        assert (getattr(vokpak.VokpakFile, method).__doc__ or "").strip(), method


def test_every_definition_of_the_stubs_has_a_docstring():
    tree = ast.parse((PACKAGE / "_vokpak.pyi").read_text())
    nodes = [n for n in ast.walk(tree) if isinstance(n, (ast.FunctionDef, ast.ClassDef))]
    assert nodes
    for node in nodes:
        assert (ast.get_docstring(node) or "").strip(), node.name
    constants = [n.target.id for n in tree.body if isinstance(n, ast.AnnAssign)]
    documented = [a.target.id for a, b in zip(tree.body, tree.body[1:])
                  if isinstance(a, ast.AnnAssign) and isinstance(b, ast.Expr)
                  and isinstance(b.value, ast.Constant)]
    assert constants == documented


def test_the_codec_path_docstring_names_every_path_of_the_list():
    listed = (SOURCE / "src" / "lib" / "codec" / "codec_path_list.hpp").read_text()
    names = re.findall(r"^\s+X\((\w+),", listed, re.MULTILINE)
    assert re.findall(r'"(\w+)"', vokpak.codec_path.__doc__) == names


def stub_definitions():
    """The stubs of vokpak._vokpak: every top-level name, and the parameters of each function
    and method."""
    tree = ast.parse((PACKAGE / "_vokpak.pyi").read_text())
    names, parameters = set(), {}
    for node in tree.body:
        if isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.FunctionDef):
            names.add(node.name)
            parameters[node.name] = [a.arg for a in node.args.posonlyargs + node.args.args]
        elif isinstance(node, ast.ClassDef):
            names.add(node.name)
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    parameters[f"{node.name}.{item.name}"] = [
                        a.arg for a in item.args.posonlyargs + item.args.args]
    return names, parameters


def test_the_stubs_are_those_of_the_extension_module():
    from vokpak import _vokpak
    names, parameters = stub_definitions()
    assert names == {n for n in vars(_vokpak) if not n.startswith("__")} | {"__version__"}
    for name, stub in parameters.items():
        runtime = _vokpak
        for part in name.split("."):
            runtime = getattr(runtime, part)
        assert list(inspect.signature(runtime).parameters) == stub, name
    assert (PACKAGE / "py.typed").exists()


def installed_in_site_packages(package: pathlib.Path) -> bool:
    """Whether the package was imported from a site-packages directory of this Python."""
    places = set(site.getsitepackages()) | {site.getusersitepackages()}
    places |= {sysconfig.get_paths()[key] for key in ("purelib", "platlib")}
    return package.parent.resolve() in {pathlib.Path(p).resolve() for p in places}


def test_a_strictly_typed_client_of_every_public_name_passes_mypy(tmp_path):
    if importlib.util.find_spec("mypy") is None:
        pytest.skip(f"no mypy for {sys.executable} (Debian's mypy)")
    client = pathlib.Path(__file__).with_name("typed_client.py")
    used = set(re.findall(r"\bvokpak\.(\w+)", client.read_text()))
    assert set(vokpak.__all__) | {"__version__"} <= used
    environment = dict(os.environ)
    installed = installed_in_site_packages(PACKAGE)
    if "VOKPAK_EXPECT_INSTALLED" in os.environ:
        assert installed, f"{PACKAGE} is not in a site-packages directory of {sys.executable}"
    if not installed:
        # The package of the build, whose own files are then checked as strictly too; mypy
        # finds an installed one itself, and refuses site-packages in the MYPYPATH.
        environment["MYPYPATH"] = str(PACKAGE.parent)
    run = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary",
                          "--cache-dir", str(tmp_path), "--python-executable", sys.executable,
                          str(client)], capture_output=True, text=True, env=environment)
    assert run.returncode == 0, run.stdout + run.stderr


def test_the_installed_package_is_this_one():
    prefix = os.environ.get("VOKPAK_EXPECT_INSTALLED")
    if prefix is None:
        pytest.skip("VOKPAK_EXPECT_INSTALLED not set: run by the pip install test")
    assert PACKAGE.resolve().is_relative_to(pathlib.Path(prefix).resolve())
    assert importlib.metadata.version("vokpak") == vokpak.__version__
    files = {pathlib.PurePath(f).name for f in importlib.metadata.files("vokpak")}
    assert {"__init__.py", "_vokpak.pyi", "py.typed"} <= files


BIG = random_bytes(32 * 1024 * 1024)


def others_ran_during(call, tries=50):
    """Whether another thread ran while `call` did, in one of `tries` calls. With a switch
    interval longer than the test, the other thread gets the interpreter lock only when this
    one gives it up, and gives it back after each count."""
    counts = 0
    stop = threading.Event()

    def count():
        nonlocal counts
        while not stop.is_set():
            counts += 1
            time.sleep(0)  # gives the lock up

    interval = sys.getswitchinterval()
    sys.setswitchinterval(100.0)
    counter = threading.Thread(target=count)
    try:
        counter.start()
        for _ in range(tries):
            before = counts
            call()
            if counts != before:
                return True
        return False
    finally:
        stop.set()
        sys.setswitchinterval(interval)
        counter.join()


def test_a_copy_that_keeps_the_interpreter_lock_lets_no_other_thread_run():
    # The yardstick of the next test: what holding the lock looks like to it.
    copy = bytearray(BIG)
    assert not others_ran_during(lambda: bytes(copy), tries=20)


@pytest.fixture(scope="module")
def packed_file(tmp_path_factory):
    path = tmp_path_factory.mktemp("gil") / "in.obj"
    path.write_bytes(BIG[:1024 * 1024])
    return path


LARGE_CALLS = {
    "pack": lambda _: vokpak.pack(BIG),
    "unpack": lambda _: vokpak.unpack(BIG[:len(BIG) // 36 * 36]),
    "pack_into": lambda _: vokpak.pack_into(BIG, OUT),
    "Packer.update": lambda _: vokpak.Packer().update(BIG),
    "Unpacker.update": lambda _: vokpak.Unpacker().update(BIG),
    "pack_file": lambda path: vokpak.pack_file(path, path.with_suffix(".zvk")),
    "VokpakFile.write": lambda _: vokpak.open(io.BytesIO(), "wb").write(BIG),
    "VokpakFile.read": lambda _: vokpak.open(io.BytesIO(PACKED_BIG)).read(len(BIG) // 2),
    "VokpakFile.readinto": lambda _: vokpak.open(io.BytesIO(PACKED_BIG)).readinto(OUT),
}
PACKED_BIG = vokpak.pack(BIG)
OUT = bytearray(len(BIG))


@pytest.mark.parametrize("call", LARGE_CALLS.values(), ids=LARGE_CALLS.keys())
def test_a_large_conversion_lets_other_threads_run(call, packed_file):
    assert others_ran_during(lambda: call(packed_file))


def test_the_examples_run_on_the_sample(tmp_path, monkeypatch, capsys):
    examples = [SOURCE / "examples" / name for name in EXAMPLES]
    sample = SOURCE / "samples" / "level1.obj"
    if not all(path.exists() for path in [*examples, sample]):
        pytest.skip(f"no examples/ or samples/level1.obj in {SOURCE}")
    shutil.copy(sample, tmp_path)
    monkeypatch.chdir(tmp_path)
    for example in examples:
        exec(compile(example.read_text(), str(example), "exec"), {})
    # The sample is 100 whole records: nothing left out, nothing said of it.
    assert capsys.readouterr().out.splitlines() == [
        f"100 records, 3600 bytes, with {vokpak.codec_path()}",
        "level1.obj not replaced: File exists",
    ]
    assert (tmp_path / "streamed.zvk").read_bytes() == (tmp_path / "level1.zvk").read_bytes()


def test_the_streaming_example_names_the_bytes_it_left_out(tmp_path, monkeypatch, capsys):
    example, sample = SOURCE / "examples" / "pack_pieces.py", SOURCE / "samples" / "level1.obj"
    if not example.exists() or not sample.exists():
        pytest.skip(f"no examples/ or samples/level1.obj in {SOURCE}")
    (tmp_path / "level1.obj").write_bytes(sample.read_bytes() + b"ragged")
    monkeypatch.chdir(tmp_path)
    exec(compile(example.read_text(), str(example), "exec"), {})
    assert capsys.readouterr().out == "6 bytes after the last record not packed\n"
    assert (tmp_path / "streamed.zvk").read_bytes() == vokpak.pack(sample.read_bytes())


def test_the_file_object_examples_run_on_the_sample(tmp_path, monkeypatch):
    names = ["open_file.py", "copy_stream.py", "fsspec_memory.py", "dask_cluster.py"]
    examples, sample = [SOURCE / "examples" / n for n in names], SOURCE / "samples" / "level1.obj"
    if not all(path.exists() for path in [*examples, sample]):
        pytest.skip(f"no examples/ or samples/level1.obj in {SOURCE}")
    shutil.copy(sample, tmp_path)
    monkeypatch.chdir(tmp_path)
    missing = set()
    for example in examples:
        program = example.read_text()
        needs = set(re.findall(r"^import (\w+)", program, re.M))
        absent = {n for n in needs if importlib.util.find_spec(n) is None}
        if absent:
            missing |= absent
            continue
        # As a program's own code, which Dask's workers are sent by value.
        exec(compile(program, str(example), "exec"), {"__name__": "__main__"})
    if missing:
        pytest.skip(f"examples not run, without {', '.join(sorted(missing))}")
