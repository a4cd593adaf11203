"""vokpak.open, VokpakFile and copy_stream: packed data as a file object of its restored records,
over a name or any binary file object."""

from __future__ import annotations

import builtins
import io
import os
import stat
import sys
from types import TracebackType
from typing import IO, Any, List, Optional, Tuple, Type, Union

from . import _vokpak
from ._errors import PartialUnitError, _Name, _partial_unit_error

_RECORD = _vokpak.RECORD_SIZE
_BLOCK = _vokpak.BLOCK_SIZE
# Blocks read ahead for a small read, about a plain file's buffer of packed bytes; a read of
# more restored bytes than they hold goes straight from the file into the bytes returned.
_READ_AHEAD_BLOCKS = 228
# Packed bytes gathered from small writes before they go to the file in one write.
_WRITE_GATHER = 8192
# Restored bytes per piece for read() of everything and for copy_stream().
_PIECE = 21 * 1024 * _RECORD

_MODES = {"r": "rb", "rb": "rb", "w": "wb", "wb": "wb", "x": "xb", "xb": "xb", "a": "ab",
          "ab": "ab"}

FileArgument = Union[_Name, IO[bytes], io.BufferedIOBase, io.RawIOBase]


def _is_name(file: object) -> bool:
    return isinstance(file, (str, bytes, os.PathLike))


def _write_all(out: Any, data: memoryview) -> None:
    """Every byte of data to out, whose write may take less than it is given (a raw file)."""
    while len(data):
        n = out.write(data)
        if n is None or n >= len(data):
            return
        data = data[n:]


def _read_full(source: Any, into: memoryview) -> int:
    """Fills into from source until it is full or source ends; returns the bytes read."""
    got = 0
    readinto = getattr(source, "readinto", None)
    while got < len(into):
        if readinto is not None:
            n = readinto(into[got:])
        else:
            piece = source.read(len(into) - got)
            n = len(piece) if piece is not None else None
            if n:
                into[got:got + n] = piece
        if n is None:  # a non-blocking file with nothing ready: as a blocking one would wait
            continue
        if n == 0:
            break
        got += n
    return got


class VokpakFile(io.BufferedIOBase):
    """A packed file as a binary file object of its restored records, made by vokpak.open().

    Reading ("rb") gives the 48-byte records that the file's 36-byte blocks restore to; seek()
    and tell() count restored bytes, and on a seekable file a seek reads only the block that
    holds the new position. A file that ends inside a block raises PartialUnitError at the read
    that reaches that end, after every byte of the whole blocks before it was returned.

    Writing ("wb", "xb", "ab") packs what is written, in pieces of any size; the bytes after the
    last whole record at close() are not packed, and bytes_dropped counts them. On a name, "wb"
    and "xb" keep the promises of pack_file(): what the name holds is judged at open (a
    character device or FIFO is written into as it is; a block device, a socket or a directory
    is refused, as is another user's file in a world-writable sticky directory, with
    PermissionError); a regular output appears only at close(), in one step, with the owner,
    group and permissions of the older output it replaces ("xb" never replacing one, with
    FileExistsError; a file that took the name meanwhile is judged then). An exception that
    leaves a with block makes no output and leaves an older one as it was. "ab" appends blocks to a packed file, and such an exception cuts them off again.
    On a file object the blocks go to it as they are packed, and close() leaves it open.
    """

    # Set once __init__ has succeeded: an object that __new__ made alone, or whose __init__
    # failed, refuses every call with TypeError.
    _ready = False
    # What read() looks at before anything else: nothing read ahead until a read, and again
    # once closed.
    _pos = 0
    _ahead = b""
    _ahead_start = 0
    _raw: Any = None
    _mode = ""

    def __init__(self, file: FileArgument, mode: str = "rb") -> None:
        if not isinstance(mode, str):
            raise TypeError(f"mode must be str, not {type(mode).__name__}")
        if "t" in mode:
            raise ValueError(f"a packed file is binary: no text mode ({mode!r})")
        if mode not in _MODES:
            raise ValueError(f"invalid mode: {mode!r} (rb, wb, xb or ab)")
        self._mode = _MODES[mode]
        # On a name, "wb" and "xb" write through the library's output, which judges the name
        # now and puts the output in place at close() by the rules of pack_file().
        self._named: Optional[_vokpak._OutputFile] = None
        self._owns = _is_name(file)
        self._append_start: Optional[int] = None
        self._raw: Any = None
        if self._owns:
            self._name: Any = file
            assert isinstance(file, (str, bytes, os.PathLike))
            if self._mode in ("wb", "xb"):
                self._named = _vokpak._OutputFile(os.fsencode(file), self._mode == "xb", file)
                self._raw = self._named
            elif self._mode == "ab":
                # The library judges the name as it judges writing into an older output.
                fd = _vokpak._open_to_append(os.fsencode(file), file)
                self._raw = io.FileIO(fd, "a")
                self._append_start = self._check_appendable(file)
            else:
                self._raw = io.FileIO(file, "r")
        else:
            if not (hasattr(file, "read") or hasattr(file, "write")):
                raise TypeError(f"file must be a name or a binary file object, not "
                                f"{type(file).__name__}")
            raw: Any = file  # any object with the calls of a binary file
            self._raw = raw
            self._name = getattr(file, "name", "")
        # Reading: the restored position, where the file's restored byte 0 is, the block the
        # file stands at (None when not known), the bytes read ahead and where they start.
        self._pos = 0
        self._base = 0
        self._at_block: Optional[int] = 0
        self._ahead = b""
        self._ahead_start = 0
        self._cut: Optional[int] = None  # the block where the file ends inside a block
        self._scratch = bytearray()
        # Writing: the bytes of an unfinished record, and packed bytes gathered.
        self._held = bytearray()
        self._gathered = bytearray()
        self._dropped = 0
        seekable = getattr(self._raw, "seekable", None)
        self._seekable = bool(seekable and seekable())
        if self._mode == "rb" and not self._owns and self._seekable:
            self._base = self._raw.tell()
        self._ready = True

    def _check_appendable(self, name: _Name) -> Optional[int]:
        """The size of a regular file appended to, which an abandoned file is cut back to; None
        for a stream, which keeps what it was given."""
        st = os.fstat(self._raw.fileno())
        if not stat.S_ISREG(st.st_mode):
            return None
        size = st.st_size
        if size % _BLOCK:
            self._raw.close()
            raise _partial_unit_error(name, name)
        return size

    # State checks.

    def _check(self) -> None:
        if not self._ready:
            raise TypeError(f"{type(self).__name__} object is not initialised: __init__() was "
                            f"not called, or failed")

    def _check_open(self, reading: Optional[bool] = None) -> None:
        self._check()
        if self.closed:
            raise ValueError("I/O operation on closed file")
        if reading is True and self._mode != "rb":
            raise io.UnsupportedOperation("read: the file is open for writing")
        if reading is False and self._mode == "rb":
            raise io.UnsupportedOperation("write: the file is open for reading")

    def _raw_seekable(self) -> bool:
        return self._seekable

    # Properties and the file object's plain calls.

    @property
    def name(self) -> Any:
        """The name or file object's name it was opened on."""
        self._check()
        return self._name

    @property
    def mode(self) -> str:
        """"rb", "wb", "xb" or "ab"."""
        self._check()
        return self._mode

    @property
    def bytes_dropped(self) -> int:
        """Bytes written after the last whole record, which are not packed: those held while
        the file is open, and the count that close() dropped once it is closed."""
        self._check()
        return self._dropped if self.closed else len(self._held)

    @property
    def closed(self) -> bool:
        self._check()
        return self._raw is None

    def readable(self) -> bool:
        self._check_open()
        return self._mode == "rb"

    def writable(self) -> bool:
        self._check_open()
        return self._mode != "rb"

    def seekable(self) -> bool:
        self._check_open()
        return self._mode == "rb" and self._raw_seekable()

    def fileno(self) -> int:
        """The descriptor of the file it was opened on; an output on a name being written
        has none until close() puts it in place (io.UnsupportedOperation)."""
        self._check_open()
        if self._named is not None:
            raise io.UnsupportedOperation("fileno: the output takes its name only at close()")
        return int(self._raw.fileno())

    def isatty(self) -> bool:
        self._check_open()
        return False

    def __repr__(self) -> str:
        if not self._ready:
            return f"<vokpak.{type(self).__name__} not initialised>"
        return f"<vokpak.{type(self).__name__} name={self._name!r} mode={self._mode!r}>"

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        if kind is not None and self._ready and not self.closed:
            self._abandon()
        else:
            self.close()

    def _abandon(self) -> None:
        """Closes leaving a name as it was: no new output, no appended blocks."""
        raw, self._raw = self._raw, None
        self._ahead = b""
        self._dropped = len(self._held)
        if self._named is not None:
            self._named.abort()
        elif self._owns:
            if self._append_start is not None:
                os.truncate(raw.fileno(), self._append_start)
            raw.close()

    def close(self) -> None:
        """Finishes a written file (an output on a name takes its name now) and closes it; a
        file object it was opened on is flushed and left open."""
        self._check()
        if self.closed:
            return
        try:
            if self._mode != "rb":
                self._flush_gathered()
                self._dropped = len(self._held)
        except BaseException:
            self._abandon()
            raise
        raw, self._raw = self._raw, None
        self._ahead = b""
        if self._named is not None:
            self._named.commit()
        elif self._owns:
            raw.close()
        elif self._mode != "rb" and hasattr(raw, "flush"):
            raw.flush()

    def __del__(self) -> None:
        if self._ready:
            try:
                self.close()
            except Exception:
                pass

    # Reading.

    def _read_blocks(self, first: int, count: int) -> memoryview:
        """The whole blocks of the file from block `first` on, up to count of them: fewer
        where the file ends, and then _cut set where it ends inside a block."""
        if self._at_block != first:
            if self._raw_seekable():
                self._raw.seek(self._base + first * _BLOCK)
            elif self._at_block is not None and first > self._at_block:
                # Forward on a file that cannot seek: the blocks passed are read.
                start = self._at_block
                passed = memoryview(bytearray((first - start) * _BLOCK))
                got = _read_full(self._raw, passed)
                if got < len(passed):
                    self._at_block = None
                    if got % _BLOCK:
                        self._cut = start + got // _BLOCK
                    return memoryview(b"")
                self._at_block = first
            else:
                raise io.UnsupportedOperation("the file it reads cannot seek back")
        need = count * _BLOCK
        if len(self._scratch) < need:
            self._scratch = bytearray(need)
        view = memoryview(self._scratch)[:need]
        got = _read_full(self._raw, view)
        whole = got // _BLOCK
        if got % _BLOCK:
            self._cut = first + whole
            self._at_block = None
        else:
            self._at_block = first + whole
        return view[:whole * _BLOCK]

    def _reached_cut(self) -> bool:
        return self._cut is not None and self._pos >= self._cut * _RECORD

    def _cut_error(self) -> PartialUnitError:
        return _partial_unit_error(self._name, self._name if self._owns else None)

    def _from_ahead(self, size: int) -> bytes:
        start = self._pos - self._ahead_start
        if 0 <= start < len(self._ahead):
            piece = self._ahead[start:start + size]
            self._pos += len(piece)
            return piece
        return b""

    def _fill_ahead(self, size: int) -> None:
        """Restores the blocks from the current position on: a read ahead where reading goes
        on from the last read, after a seek elsewhere only the blocks of `size` bytes."""
        first, skip = divmod(self._pos, _RECORD)
        if self._pos == self._ahead_start + len(self._ahead) or not self._seekable:
            count = _READ_AHEAD_BLOCKS
        else:
            count = min(_READ_AHEAD_BLOCKS, (skip + max(size, 1) + _RECORD - 1) // _RECORD)
            # A seekable file gives what is asked for in one read but at its end: a short read
            # goes the general way, from the block again.
            if self._at_block != first:
                self._raw.seek(self._base + first * _BLOCK)
            packed = self._raw.read(count * _BLOCK)
            if packed is not None and len(packed) == count * _BLOCK:
                self._at_block = first + count
                self._ahead = _vokpak.unpack(packed)
                self._ahead_start = first * _RECORD
                return
            self._at_block = None
        blocks = self._read_blocks(first, count)
        self._ahead = _vokpak.unpack(blocks)
        self._ahead_start = first * _RECORD

    def _read_direct(self, size: int) -> bytes:
        first, skip = divmod(self._pos, _RECORD)
        blocks = self._read_blocks(first, (skip + size + _RECORD - 1) // _RECORD)
        size = min(size, len(blocks) // _BLOCK * _RECORD - skip)
        if size <= 0:
            return b""
        piece: bytes = _vokpak._unpack_slice(blocks, skip, size)
        self._pos += size
        return piece

    def read(self, size: Optional[int] = -1) -> bytes:
        """Up to size restored bytes from the current position (all to the end when size is
        negative or None); b"" at the end."""
        start = self._pos - self._ahead_start
        if size is not None and 0 < size <= len(self._ahead) - start and start >= 0:
            # Within what was read ahead, on an open file reading (nothing else reads ahead).
            self._pos += size
            return self._ahead[start:start + size]
        if self._raw is None or self._mode != "rb":
            self._check_open(reading=True)
        if size is None or size < 0:
            pieces: List[bytes] = []
            while True:
                piece = self.read(_PIECE)
                if not piece:
                    return b"".join(pieces)
                pieces.append(piece)
        pieces = []
        while size > 0:
            piece = self._from_ahead(size)
            if not piece:
                if self._reached_cut():
                    if pieces:
                        break
                    raise self._cut_error()
                if size >= _READ_AHEAD_BLOCKS * _RECORD:
                    piece = self._read_direct(size)
                else:
                    self._fill_ahead(size)
                    piece = self._from_ahead(size)
                if not piece:
                    if self._reached_cut() and not pieces:
                        raise self._cut_error()
                    break
            pieces.append(piece)
            size -= len(piece)
        return pieces[0] if len(pieces) == 1 else b"".join(pieces)

    def read1(self, size: int = -1) -> bytes:
        """As read(), with at most one read ahead: up to size bytes, or what one piece gives
        when size is negative."""
        self._check_open(reading=True)
        if size is None or size < 0:
            size = _PIECE
        piece = self._from_ahead(size)
        return piece if piece else self.read(size)

    def peek(self, size: int = 0) -> bytes:
        """Restored bytes from the current position on without moving it: at least one unless
        at the end."""
        self._check_open(reading=True)
        start = self._pos - self._ahead_start
        if not 0 <= start < len(self._ahead):
            if self._reached_cut():
                raise self._cut_error()
            self._fill_ahead(_READ_AHEAD_BLOCKS * _RECORD)
            start = self._pos - self._ahead_start
        return self._ahead[start:] if 0 <= start < len(self._ahead) else b""

    def readinto(self, buffer: Any) -> int:
        """Fills buffer with restored bytes from the current position; returns their count,
        fewer than its size only at the end."""
        self._check_open(reading=True)
        with memoryview(buffer) as whole, whole.cast("B") as out:
            done = 0
            while done < len(out):
                piece = self._from_ahead(len(out) - done)
                if piece:
                    out[done:done + len(piece)] = piece
                    done += len(piece)
                    continue
                if self._reached_cut():
                    if done:
                        break
                    raise self._cut_error()
                want = len(out) - done
                if want < _READ_AHEAD_BLOCKS * _RECORD:
                    self._fill_ahead(want)
                    if self._pos - self._ahead_start >= len(self._ahead):
                        if self._reached_cut() and not done:
                            raise self._cut_error()
                        break
                    continue
                first, skip = divmod(self._pos, _RECORD)
                blocks = self._read_blocks(first, (skip + want + _RECORD - 1) // _RECORD)
                n = min(want, len(blocks) // _BLOCK * _RECORD - skip)
                if n <= 0:
                    if self._reached_cut() and not done:
                        raise self._cut_error()
                    break
                _vokpak._unpack_slice_into(blocks, skip, out[done:done + n])
                self._pos += n
                done += n
            return done

    def readinto1(self, buffer: Any) -> int:
        """As readinto()."""
        return self.readinto(buffer)

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        """Moves to a restored byte: offset from the start (SEEK_SET), the current position
        (SEEK_CUR) or the end of the whole blocks (SEEK_END); returns the new position. On a
        seekable file it costs the same wherever it goes; on another only a move forward is
        possible, and it reads the bytes it passes."""
        self._check_open()
        if self._mode != "rb":
            raise io.UnsupportedOperation("seek: the file is open for writing")
        if whence == io.SEEK_SET:
            target = offset
        elif whence == io.SEEK_CUR:
            target = self._pos + offset
        elif whence == io.SEEK_END:
            if not self._raw_seekable():
                raise io.UnsupportedOperation("seek from the end: the file it reads cannot seek")
            size = self._raw.seek(0, io.SEEK_END) - self._base
            self._at_block = None
            if size % _BLOCK:
                self._cut = size // _BLOCK
            target = size // _BLOCK * _RECORD + offset
        else:
            raise ValueError(f"invalid whence ({whence}, should be 0, 1 or 2)")
        if target < 0:
            raise ValueError(f"negative seek position {target}")
        if not self._raw_seekable() and target < self._pos:
            start = target - self._ahead_start
            if not 0 <= start < len(self._ahead):
                raise io.UnsupportedOperation("the file it reads cannot seek back")
        self._pos = target
        return target

    def tell(self) -> int:
        """The position, in restored bytes (written bytes when writing)."""
        self._check_open()
        if self._mode != "rb":
            return self._written
        return self._pos

    # Writing.

    _written = 0

    def _write_large(self, records: memoryview, packed: int) -> None:
        """Packs records behind the blocks gathered and writes them all in one write; on a
        name the library packs and writes them in pieces, without the interpreter lock."""
        if self._named is not None:
            self._flush_gathered()
            self._named.pack_write(records)
            return
        start = len(self._gathered)
        if len(self._scratch) < start + packed:
            self._scratch = bytearray(start + packed)
        with memoryview(self._scratch)[:start + packed] as out:
            out[:start] = self._gathered
            self._gathered.clear()
            _vokpak.pack_into(records, out[start:])
            _write_all(self._raw, out)

    def _flush_gathered(self) -> None:
        if self._gathered:
            with memoryview(self._gathered) as view:
                _write_all(self._raw, view)
            self._gathered.clear()

    def write(self, data: Any) -> int:
        """Packs the whole records that data completes, keeping the bytes of an unfinished
        record for the next write; returns len(data) in bytes."""
        self._check_open(reading=False)
        with memoryview(data) as whole, whole.cast("B") as view:
            size = len(view)
            rest = view
            if self._held:
                take = min(_RECORD - len(self._held), len(rest))
                self._held += rest[:take]
                rest = rest[take:]
                if len(self._held) == _RECORD:
                    self._gathered += _vokpak.pack(self._held)
                    self._held.clear()
            records = len(rest) // _RECORD
            if records:
                packed = records * _BLOCK
                if packed < _WRITE_GATHER:
                    self._gathered += _vokpak.pack(rest[:records * _RECORD])
                else:
                    self._write_large(rest[:records * _RECORD], packed)
                self._held += rest[records * _RECORD:]
            else:
                self._held += rest
            if len(self._gathered) >= _WRITE_GATHER:
                self._flush_gathered()
            self._written += size
            return size

    def flush(self) -> None:
        """Writes the blocks packed so far to the file; the bytes of an unfinished record stay
        held."""
        self._check_open()
        if self._mode != "rb":
            self._flush_gathered()
            if hasattr(self._raw, "flush"):
                self._raw.flush()

    def detach(self) -> Any:
        self._check()
        raise io.UnsupportedOperation("detach: a packed file keeps its file")


def open(file: FileArgument, mode: str = "rb") -> VokpakFile:
    """Opens a packed file as a binary file object of its restored records, as gzip.open()
    opens a compressed one: file is a name (str, bytes, os.PathLike) or a binary file object;
    mode is "rb" (the default), "wb", "xb" or "ab" ("r", "w", "x" and "a" too). Text modes
    raise ValueError. See VokpakFile for what reading and writing do."""
    return VokpakFile(file, mode)


def copy_stream(source: Any, destination: Any, *, unpack: bool = False) -> Tuple[int, int]:
    """Packs the bytes of the binary file object source (anything with read() or readinto())
    into destination (anything with write()), or with unpack=True restores packed bytes; returns
    (bytes read, bytes written). Packing drops the bytes after the last whole record, as
    pack_file() does; restoring raises PartialUnitError where source ends inside a block, after
    writing the records of the whole blocks before it."""
    read = 0
    if not unpack:
        out = VokpakFile(destination, "wb")
        buffer = bytearray(_PIECE)
        with memoryview(buffer) as view:
            while True:
                n = _read_full(source, view)
                if not n:
                    break
                read += n
                out.write(view[:n])
                if n < len(view):
                    break
        out.close()
        return read, (read - out.bytes_dropped) // _RECORD * _BLOCK
    written = 0
    piece = _PIECE // _RECORD * _BLOCK
    buffer = bytearray(piece)
    restored = bytearray(_PIECE)
    with memoryview(buffer) as view, memoryview(restored) as out_view:
        held = 0
        while True:
            n = _read_full(source, view[held:])
            read += n
            have = held + n
            whole = have // _BLOCK * _BLOCK
            if whole:
                size = _vokpak.unpack_into(view[:whole], out_view)
                _write_all(destination, out_view[:size])
                written += size
            held = have - whole
            if held:
                view[:held] = view[whole:have]
            if have < len(view):
                break
    if hasattr(destination, "flush"):
        destination.flush()
    if held:
        raise _partial_unit_error(getattr(source, "name", None))
    return read, written
