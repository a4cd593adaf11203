"""Builds the extension vokpak._vokpak with the project's own CMake build, which also builds the
library it carries, and takes the version from the project's CMakeLists.txt. In a checkout the
project is the directory above this one; an sdist carries what the build needs of it in
_project/, so that it builds anywhere. An sdist holds the files that git tracks (and what
setuptools writes of the package's metadata), never what a build or a run left in the tree; an
sdist made from an unpacked sdist holds the files the first one listed."""

from __future__ import annotations

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = pathlib.Path(__file__).resolve().parent
# The project's files as an sdist carries them.
CARRIED = "_project"
FROM_SDIST = (HERE / CARRIED / "CMakeLists.txt").exists()
ROOT = HERE / CARRIED if FROM_SDIST else HERE.parent
# What the extension's build and the module's suites need of the project: its CMake files, the
# library's sources (and the codec path list the build reads), the module's own CMake file and
# sources, and the README, example programs and sample that the suites use.
PROJECT_FILES = ["CMakeLists.txt", "LICENSE", "README.md", "examples", "cmake", "include", "src",
                 "samples", "python/CMakeLists.txt", "python/src"]
# The list of the files an sdist carries in _project/, one path a line, so that an sdist made from
# it carries the same.
CARRIED_LIST = "files.txt"


def tracked_files() -> list[str]:
    """The files of the checkout that git tracks and that are there, relative to the project."""
    try:
        listed = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True,
                                capture_output=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        raise RuntimeError(f"an sdist is made from a git checkout or an unpacked sdist, and "
                           f"{ROOT} is neither (git ls-files: {e})") from e
    return [name for name in os.fsdecode(listed).split("\0")
            if name and (ROOT / name).is_file()]


def carried_files() -> list[str]:
    """The project's files that an sdist carries in _project/: the ones PROJECT_FILES names that
    git tracks, or, in an sdist, those it lists."""
    if FROM_SDIST:
        return (ROOT / CARRIED_LIST).read_text().splitlines()
    return [name for name in tracked_files()
            if any(name == entry or name.startswith(entry + "/") for entry in PROJECT_FILES)]


def package_files(files: list[str]) -> list[str]:
    """Of the files setuptools would put into an sdist, those git tracks in python/ and the
    metadata it writes; in an sdist, all of them, as it listed them."""
    if FROM_SDIST:
        return files
    tracked = {name[len("python/"):] for name in tracked_files() if name.startswith("python/")}
    return [name for name in files
            if name in tracked or name == "setup.cfg" or name == "PKG-INFO"
            or name.split("/")[0].endswith(".egg-info")]


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(vokpak\s+VERSION\s+([0-9.]+)", text)
    if not found:
        raise RuntimeError(f"no project version in {ROOT / 'CMakeLists.txt'}")
    return found.group(1)


class carrying_sdist(sdist):
    """An sdist that carries the project's files in _project/, beside the package and its
    suites: the files git tracks, and nothing a build or a run left beside them."""

    def make_release_tree(self, base_dir: str, files: list[str]) -> None:
        super().make_release_tree(base_dir, package_files(files))
        # The metadata's list of the sdist's files says what it holds (a fresh file: the tree's
        # copy may be a link to the one in the egg-info folder).
        for listed in pathlib.Path(base_dir).glob("*.egg-info/SOURCES.txt"):
            kept = package_files(listed.read_text().splitlines())
            listed.unlink()
            listed.write_text("".join(name + "\n" for name in kept))
        target = pathlib.Path(base_dir) / CARRIED
        carried = carried_files()
        for name in carried:
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / name, target / name)
        (target / CARRIED_LIST).write_text("".join(name + "\n" for name in carried))


class cmake_build_ext(build_ext):
    """Configures the project with only the extension asked for, for this interpreter, and
    builds it straight into the place of the extension's file."""

    def build_extension(self, ext: Extension) -> None:
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *generator,
                        "-DCMAKE_BUILD_TYPE=Release",
                        "-DVOKPAK_BUILD_TOOLS=OFF", "-DVOKPAK_BUILD_TESTS=OFF",
                        "-DVOKPAK_INSTALL=OFF", "-DVOKPAK_BUILD_PYTHON=ON",
                        f"-DPython_EXECUTABLE={sys.executable}",
                        f"-DVOKPAK_PYTHON_OUTPUT_DIR={target.parent}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "vokpak_python"],
                       check=True)
        if not target.exists():
            raise RuntimeError(f"the build made no {target.name} in {target.parent}: the "
                               f"interpreter's extension suffix is not CMake's")


setup(
    version=project_version(),
    ext_modules=[Extension("vokpak._vokpak", sources=[])],
    cmdclass={"build_ext": cmake_build_ext, "sdist": carrying_sdist},
)
