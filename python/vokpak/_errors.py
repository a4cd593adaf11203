"""The exceptions of vokpak's own refusals; system errors are the OSError subclasses."""

from __future__ import annotations

import os
from typing import Optional, Tuple, Type, Union

# A file name, as the os module's functions take one.
_Name = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class SameFileError(OSError):
    """The output named is the input file itself (the same name, or a hard or symbolic link to
    it); nothing was written and the input was not touched.

    filename is the output as given, filename2 the input; errno is None.
    """

    def __init__(self, output: _Name, input: _Name) -> None:
        # The library's own text; imported here, since the extension imports this module as
        # it loads.
        from . import _vokpak
        super().__init__(None, _vokpak._file_failures["same_file"][1], output, None, input)

    def __str__(self) -> str:
        return f"{self.strerror}: {self.filename!r}"

    def __reduce__(self) -> Tuple[Type[SameFileError], Tuple[_Name, _Name]]:
        # As made, for pickle (multiprocessing, concurrent.futures): OSError's own would call
        # this class with its errno and strerror.
        return (type(self), (self.filename, self.filename2))


class PartialUnitError(ValueError):
    """Packed data whose size is not a whole number of 36-byte blocks, so not packed data:
    unpack() and unpack_into() of such a buffer, unpack_file() of such a file. Nothing was
    written.

    filename is the input file as given to unpack_file(), None for a buffer.
    """

    def __init__(self, message: str, filename: Optional[_Name] = None) -> None:
        super().__init__(message)
        self.filename = filename


def _partial_unit_error(shown: object = None, filename: Optional[_Name] = None) -> PartialUnitError:
    """A file that ends inside a block, in vokunpak's words from the library's list: followed
    by the file's name (or file object's name) where it has one."""
    from . import _vokpak
    reason = _vokpak._file_failures["partial_unit"][2]
    named = shown is not None and shown != ""
    return PartialUnitError(f"{reason}: {shown!r}" if named else str(reason), filename)
