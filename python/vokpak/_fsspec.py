"""The compression "vokpak" for fsspec, for names ending in .zvk: fsspec.open(...,
compression="vokpak") or compression="infer" reads restored records through vokpak.open() on
the file fsspec opens, and writes packed ones. It is registered once fsspec is imported, before
or after vokpak; vokpak itself never imports fsspec."""

from __future__ import annotations

import importlib.abc
import io
import importlib.machinery
import sys
from types import ModuleType
from typing import Any, Optional, Sequence

NAME = "vokpak"
EXTENSION = "zvk"


def _open_for_fsspec(infile: Any, mode: str = "rb", **kwargs: Any) -> Any:
    from ._open import VokpakFile
    if kwargs:
        raise TypeError(f"vokpak takes no compression options: {', '.join(kwargs)}")
    if infile is None:
        # A file system that has no such mode opens nothing (fsspec's memory file system for
        # "xb" and "r+b"): the error of a mode a file does not support.
        raise io.UnsupportedOperation(f"the file system opened no file for mode {mode!r}")
    return VokpakFile(infile, mode)


def register(fsspec_compression: Any) -> None:
    """Registers the compression with fsspec.compression, unless it already has one of that
    name (an earlier import of vokpak, or a user's own)."""
    if NAME not in fsspec_compression.compr:
        fsspec_compression.register_compression(NAME, _open_for_fsspec, EXTENSION)


class _AfterImport(importlib.abc.Loader):
    """Runs fsspec's own loader, then registers."""

    def __init__(self, loader: importlib.abc.Loader) -> None:
        self._loader = loader

    def __getattr__(self, name: str) -> Any:
        # Every other call of a loader (is_package, get_resource_reader, ...) is fsspec's own.
        return getattr(self._loader, name)

    def create_module(self, spec: importlib.machinery.ModuleSpec) -> Optional[ModuleType]:
        return self._loader.create_module(spec)

    def exec_module(self, module: ModuleType) -> None:
        self._loader.exec_module(module)
        uninstall()
        register(sys.modules["fsspec.compression"])


class _Finder(importlib.abc.MetaPathFinder):
    """Finds nothing itself: hands the spec of fsspec that the other finders give a loader that
    registers the compression once fsspec is loaded (a look for the spec alone, as
    importlib.util.find_spec makes, loads nothing, and the finder stays until the import)."""

    def find_spec(self, name: str, path: Optional[Sequence[str]],
                  target: Optional[ModuleType] = None) -> Optional[importlib.machinery.ModuleSpec]:
        if name != "fsspec":
            return None
        for finder in sys.meta_path:
            if finder is self:
                continue
            find = getattr(finder, "find_spec", None)
            spec: Optional[importlib.machinery.ModuleSpec] = (find(name, path, target)
                                                               if find else None)
            if spec is not None:
                if spec.loader is not None and hasattr(spec.loader, "exec_module"):
                    spec.loader = _AfterImport(spec.loader)
                return spec
        return None


_finder = _Finder()


def install() -> None:
    """Registers now where fsspec is imported already, else when it is."""
    module = sys.modules.get("fsspec.compression")
    if module is not None:
        register(module)
    elif _finder not in sys.meta_path:
        sys.meta_path.insert(0, _finder)


def uninstall() -> None:
    if _finder in sys.meta_path:
        sys.meta_path.remove(_finder)
