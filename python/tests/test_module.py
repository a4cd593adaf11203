"""The module as a whole: its version and codec path, its documentation and stubs, and the
interpreter lock given up while large inputs are converted."""

from __future__ import annotations

import ast
import importlib.metadata
import inspect
import os
import pathlib
import re
import shutil
import sys
import threading
import time

import pytest

import vokpak
from layout_reference import random_bytes

PACKAGE = pathlib.Path(vokpak.__file__).parent
SOURCE = pathlib.Path(__file__).resolve().parents[2]


def test_the_version_is_the_projects():
    expected = os.environ.get("VOKPAK_PROJECT_VERSION")
    if expected is None:
        pytest.skip("VOKPAK_PROJECT_VERSION not set: run through ctest")
    assert vokpak.__version__ == expected


def test_the_codec_path_is_one_the_library_has():
    listed = (SOURCE / "src" / "lib" / "codec_path_list.hpp").read_text()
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
}
OUT = bytearray(len(BIG))


@pytest.mark.parametrize("call", LARGE_CALLS.values(), ids=LARGE_CALLS.keys())
def test_a_large_conversion_lets_other_threads_run(call, packed_file):
    assert others_ran_during(lambda: call(packed_file))


def test_the_readme_examples_run_on_the_sample(tmp_path, monkeypatch, capsys):
    readme, sample = SOURCE / "README.md", SOURCE / "samples" / "level1.obj"
    if not readme.exists() or not sample.exists():
        pytest.skip(f"no README.md or samples/level1.obj in {SOURCE}")
    text = readme.read_text()
    section = text[text.index("\n### Python\n"):]
    section = section[:section.index("\n## ")]
    examples = re.findall(r"```python\n(.*?)```", section, re.S)
    assert examples
    shutil.copy(sample, tmp_path)
    monkeypatch.chdir(tmp_path)
    for example in examples:
        exec(compile(example, "README.md", "exec"), {})
    # The sample is 100 whole records.
    assert capsys.readouterr().out.splitlines() == [
        "0 bytes after the last record not packed",
        f"100 records, 3600 bytes, with {vokpak.codec_path()}",
        "level1.obj not replaced: File exists",
    ]
    assert (tmp_path / "streamed.zvk").read_bytes() == (tmp_path / "level1.zvk").read_bytes()
