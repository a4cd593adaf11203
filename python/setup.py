"""Builds the extension vokpak._vokpak with the project's own CMake build, which also builds the
library it carries, and takes the version from the project's CMakeLists.txt. In a checkout the
project is the directory above this one; an sdist carries what the build needs of it in
_project/, so that it builds anywhere."""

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
ROOT = HERE / CARRIED if (HERE / CARRIED / "CMakeLists.txt").exists() else HERE.parent
# What the extension's build and the module's suites need of the project: its CMake files, the
# library's sources (and the codec path list the build reads), the module's own CMake file and
# sources, and the README, example programs and sample that the suites use.
PROJECT_FILES = ["CMakeLists.txt", "LICENSE", "README.md", "examples", "cmake", "include", "src",
                 "samples", "python/CMakeLists.txt", "python/src"]


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(vokpak\s+VERSION\s+([0-9.]+)", text)
    if not found:
        raise RuntimeError(f"no project version in {ROOT / 'CMakeLists.txt'}")
    return found.group(1)


class carrying_sdist(sdist):
    """An sdist that carries the project's files in _project/, beside the package and its
    suites."""

    def make_release_tree(self, base_dir: str, files: list[str]) -> None:
        super().make_release_tree(base_dir, files)
        target = pathlib.Path(base_dir) / CARRIED
        for entry in PROJECT_FILES:
            source = ROOT / entry
            if source.is_dir():
                shutil.copytree(source, target / entry,
                                ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
            elif source.exists():
                (target / entry).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(source, target / entry)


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
