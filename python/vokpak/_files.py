"""vokpak.pack_file, unpack_file and pack_files: file to file as the tools do it, with Python's
errors."""

from __future__ import annotations

import errno
import operator
import os
from typing import Callable, Iterable, List, NamedTuple, Optional, Tuple

from . import _vokpak
from ._errors import SameFileError, _Name, _partial_unit_error


# Made by a call rather than a class statement, so that its field types are the types
# themselves, not the strings that this module's annotations are.
FileResult = NamedTuple("FileResult", [("bytes_read", int), ("records", int),
                                       ("bytes_written", int)])
FileResult.__doc__ = """What pack_file() or unpack_file() did: bytes_read, every byte of the
input read (those after the last whole record too); records, the records packed or restored (one
for every block); bytes_written, the bytes of the finished output. A failed call raises
instead, and finished no output (a device or FIFO at the output name keeps what went out)."""


def pack_file(input: _Name, output: _Name) -> FileResult:
    """Packs every whole 48-byte record of the file input into the file output, as the vokpak
    tool does, and returns the counts. Bytes after the last whole record are read and counted
    but not packed. An older output is replaced once the new one is complete; on any failure
    no output is created or changed. A character device or FIFO at the output name is written
    into and stays; a block device, a socket or a directory there is refused, as is, in a
    world-writable sticky directory such as /tmp, a file that belongs neither to the caller nor
    to the directory's owner (PermissionError, for root too).

    input and output are str, bytes or os.PathLike. A failure raises the OSError subclass for
    the system's error (FileNotFoundError, IsADirectoryError, PermissionError, ...) with errno
    set and filename the name concerned, as given; an output that is the input raises
    SameFileError, an OSError.
    """
    return _convert(_vokpak._pack_file, input, output)


def unpack_file(input: _Name, output: _Name) -> FileResult:
    """Restores every 36-byte block of the file input to its 48-byte record in the new file
    output, as the vokunpak tool does, and returns the counts. An existing output is never
    replaced: it raises FileExistsError and is left as it was. An input whose size is not a
    whole number of blocks raises PartialUnitError, a ValueError, and no output is made.
    Names and the other errors are as for pack_file().
    """
    return _convert(_vokpak._unpack_file, input, output)


def pack_files(pairs: Iterable[Tuple[_Name, _Name]],
               threads: Optional[int] = None) -> List[FileResult]:
    """Packs the input of each (input, output) pair into its output as pack_file() does, with
    every promise of pack_file() for each pair, on up to threads threads of the library's own
    (None: as many as the processor runs at once), and returns each pair's FileResult in the
    order of the pairs. The interpreter lock is released for the whole call, which Ctrl-C ends
    only once every pair has run. A failure does not stop the other pairs: once every pair has
    run, the first failed pair, in their order, raises its exception as pack_file() would.
    Pairs run at once: where two name the same file, which output it ends with is not known.
    """
    if threads is None:
        threads = 0
    else:
        threads = operator.index(threads)
        if threads < 1:
            raise ValueError("threads must be at least 1")
    given = [(input, output) for input, output in pairs]
    named = [(os.fsencode(input), os.fsencode(output)) for input, output in given]
    # The library runs no more threads than there are pairs, so a larger count means as many.
    results = _vokpak._pack_files(named, min(threads, len(named)))
    return [_result(result, input, output)
            for result, (input, output) in zip(results, given)]


def _convert(call: Callable[[bytes, bytes], Tuple[str, int, int, int, int]], input: _Name,
             output: _Name) -> FileResult:
    return _result(call(os.fsencode(input), os.fsencode(output)), input, output)


def _result(result: Tuple[str, int, int, int, int], input: _Name, output: _Name) -> FileResult:
    """The counts of a run that succeeded; else the exception of its failure, raised."""
    status, error, bytes_read, records, bytes_written = result
    if status == "ok":
        return FileResult(bytes_read, records, bytes_written)
    names_input, _, reason = _vokpak._file_failures[status]
    if status == "same_file":
        raise SameFileError(output, input)
    if status == "partial_unit":
        raise _partial_unit_error(input, input)
    # A failed call always has the system's error; were it missing, the failure still is one.
    error = error or errno.EIO
    # OSError(errno, ...) is made as the subclass for that errno, FileExistsError for an
    # output that exists among them.
    raise OSError(error, os.strerror(error), input if names_input else output)
