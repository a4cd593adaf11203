"""Builds the extension vokpak._vokpak with the project's own CMake build, which also builds the
library it carries, and takes the version from the project's CMakeLists.txt. The package is
built from the source tree: the library's sources are in the directory above this one."""

from __future__ import annotations

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent.parent


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(vokpak\s+VERSION\s+([0-9.]+)", text)
    if not found:
        raise RuntimeError(f"no project version in {ROOT / 'CMakeLists.txt'}")
    return found.group(1)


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
    cmdclass={"build_ext": cmake_build_ext},
)
