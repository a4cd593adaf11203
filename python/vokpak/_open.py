"""vokpak.open, VokpakFile and copy_stream: packed data as a file object of its restored records,
over a name or any binary file object."""

from __future__ import annotations

import contextlib
import errno
import io
import os
import select
import stat
import threading
import warnings
from types import TracebackType
from typing import IO, Any, List, Literal, Optional, Tuple, Type, Union, cast, overload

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
# Blocks a large read restoring in pieces (read() of everything, readinto, a file that cannot
# seek) takes from the file at a time, to restore them while they are in the processor's cache.
_DIRECT_BLOCKS = 3 * 1024

_MODES = {"r": "rb", "rb": "rb", "w": "wb", "wb": "wb", "x": "xb", "xb": "xb", "a": "ab",
          "ab": "ab"}

FileArgument = Union[_Name, IO[bytes], io.BufferedIOBase, io.RawIOBase]


def _is_name(file: object) -> bool:
    return isinstance(file, (str, bytes, os.PathLike))


def _wait(file: Any, writing: bool, written: int = 0) -> None:
    """Waits until the non-blocking file object has bytes ready or room for them, as a
    blocking one would; one without a descriptor to wait on raises BlockingIOError."""
    try:
        fd = file.fileno()
    except (AttributeError, OSError, ValueError):
        raise BlockingIOError(errno.EAGAIN, "the file object is not ready, and has no "
                              "descriptor to wait on", written) from None
    if writing:
        select.select([], [fd], [])
    else:
        select.select([fd], [], [])


def _write_all(out: Any, data: memoryview) -> None:
    """Every byte of data to out, whose write may take less than it is given (a raw file), or
    nothing at all (a non-blocking one, which is waited for)."""
    done = 0
    while done < len(data):
        try:
            n = out.write(data[done:])
        except BlockingIOError as e:
            n = e.characters_written
        if not n:
            _wait(out, True, done)
            continue
        done += n


def _read_full(source: Any, into: memoryview) -> int:
    """Fills into from source until it is full or source ends; returns the bytes read. A
    non-blocking source with nothing ready is waited for."""
    got = 0
    readinto = getattr(source, "readinto", None)
    while got < len(into):
        try:
            if readinto is not None:
                n = readinto(into[got:])
            else:
                piece = source.read(len(into) - got)
                n = len(piece) if piece is not None else None
                if n:
                    into[got:got + n] = piece
        except BlockingIOError:
            n = None
        if n is None:
            _wait(source, False)
            continue
        if n == 0:
            break
        got += n
    return got


class VokpakFile(io.BufferedIOBase):
    """A packed file as a binary file object of its restored records, made by vokpak.open().

    What survives: a block keeps the first byte of every byte pair of a record and the high 4
    bits of the second, so records of pairs whose second bytes carry no low bits (12-bit words
    such as samples, a byte and a high nibble) come back exactly; other data (text, pickle, tar,
    zip) does not, and bytes after the last whole 48-byte record are not packed at all.

    Reading ("rb") gives the 48-byte records that the file's 36-byte blocks restore to; seek()
    and tell() count restored bytes, and on a seekable file a seek reads only the block that
    holds the new position. Any readable file object will do, seekable or not (a pipe, a
    socket, sys.stdin.buffer): on one that cannot seek, seek() moves forward only, reading what
    it passes. A file that ends inside a block gives every byte of its whole blocks, then raises
    PartialUnitError at any read from the cut or past it, the same each time. A non-blocking
    file object with nothing ready makes read(), read1() and readinto() return None and peek()
    and readline() give what they have, as io.BufferedReader does.

    Writing ("wb", "xb", "ab") packs what is written, in pieces of any size; the bytes after the
    last whole record at close() are not packed: bytes_dropped counts them and close() warns.
    On a name, "wb" and "xb" keep the promises of pack_file(): what the name holds is judged at
    open (a character device or FIFO is written into as it is, and refused by "xb" with
    FileExistsError; a block device, a socket or a directory is refused, as is another user's
    file in a world-writable sticky directory, with PermissionError); a regular output appears
    only at close(), in one step, with the owner, group and permissions of the older output it
    replaces ("xb" never replacing one, with FileExistsError; a file that took the name
    meanwhile is judged then). An exception that leaves a with block, or an object never
    closed (ResourceWarning), makes no output and leaves an older one as it was. "ab" appends
    whole blocks to a packed file; such an exception cuts off the blocks it appended where no
    one appended after them, and a failed write leaves the file a whole number of blocks. On a
    file object the blocks go to it as they are packed, and close() leaves it open; one whose
    write takes nothing (a non-blocking file) keeps the blocks, and write(), flush() and
    close() raise BlockingIOError, as io.BufferedWriter does, until it takes them.

    Threads may share one object: its calls take turns.
    """

    # Set once __init__ has succeeded: an object that __new__ made alone, or whose __init__
    # failed, refuses every call with TypeError.
    _ready = False
    # Each object's own lock, made by __init__; one never initialised takes none, and its
    # calls raise TypeError.
    _lock: Any = contextlib.nullcontext()
    _raw: Any = None
    _mode = ""
    _written = 0

    def __init__(self, file: FileArgument, mode: str = "rb") -> None:
        if not isinstance(mode, str):
            raise TypeError(f"mode must be str, not {type(mode).__name__}")
        if "t" in mode:
            raise ValueError(f"a packed file is binary: no text mode ({mode!r}); vokpak.open() "
                             f"wraps one in a text file")
        if mode not in _MODES:
            raise ValueError(f"invalid mode: {mode!r} (rb, wb, xb or ab)")
        self._lock = threading.RLock()
        self._mode = _MODES[mode]
        # On a name, "wb" and "xb" write through the library's output, which judges the name
        # now and puts the output in place at close() by the rules of pack_file().
        self._named: Optional[_vokpak._OutputFile] = None
        self._owns = _is_name(file)
        self._raw = None
        # "ab" on a regular file: where its own writes began and ended, while they follow one
        # another, and whether it made the file.
        self._appending = False
        self._own_start: Optional[int] = None
        self._own_end: Optional[int] = None
        self._own_whole = True
        self._made: Optional[int] = None
        if self._owns:
            self._name: Any = file
            assert isinstance(file, (str, bytes, os.PathLike))
            if self._mode in ("wb", "xb"):
                if self._mode == "xb" and os.path.lexists(file):
                    # As the system's exclusive open, whatever the name holds (a FIFO, a device).
                    raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), file)
                self._named = _vokpak._OutputFile(os.fsencode(file), self._mode == "xb", file)
                self._raw = self._named
            elif self._mode == "ab":
                existed = os.path.lexists(file)
                # The library judges the name as it judges writing into an older output.
                fd = _vokpak._open_to_append(os.fsencode(file), file)
                self._raw = io.FileIO(fd, "a")
                self._check_appendable(file, existed)
            else:
                self._raw = io.FileIO(file, "r")
        else:
            if not (hasattr(file, "read") or hasattr(file, "write")):
                raise TypeError(f"file must be a name or a binary file object, not "
                                f"{type(file).__name__}")
            raw: Any = file  # any object with the calls of a binary file
            self._raw = raw
            self._name = getattr(file, "name", "")
        seekable = getattr(self._raw, "seekable", None)
        self._seekable = bool(seekable and seekable())
        self._readinto = getattr(self._raw, "readinto", None) if self._mode == "rb" else None
        if self._mode == "ab" and not self._owns and self._seekable:
            # Blocks are appended at the end of what the file object holds, which must be whole.
            size = self._raw.seek(0, io.SEEK_END)
            if size % _BLOCK:
                raise _partial_unit_error(self._name)
        # Reading: the restored position; where the file's packed byte 0 is; the packed offset
        # the file under it stands at (None when not known: a seekable file is sought first);
        # the packed bytes read past the last whole block taken (they start on a block); the
        # restored bytes in hand and the record they start at; for a file that cannot seek, the
        # block where it was found to end inside a block.
        self._pos = 0
        self._base = 0
        self._raw_at: Optional[int] = 0
        self._tail = b""
        self._ahead = b""
        self._ahead_start = 0
        self._cut: Optional[int] = None
        self._scratch = bytearray()
        # Writing: the bytes of an unfinished record, and packed bytes not yet taken by the
        # file.
        self._held = bytearray()
        self._gathered = bytearray()
        self._dropped = 0
        if self._mode == "rb" and not self._owns and self._seekable:
            self._base = self._raw.tell()
        self._ready = True

    def _check_appendable(self, name: _Name, existed: bool) -> None:
        """A regular file appended to must be whole blocks; its own appends are tracked."""
        st = os.fstat(self._raw.fileno())
        if not stat.S_ISREG(st.st_mode):
            return
        if st.st_size % _BLOCK:
            self._raw.close()
            self._raw = None
            raise _partial_unit_error(name, name)
        self._appending = True
        if not existed:
            self._made = st.st_ino

    # State checks.

    def _check(self) -> None:
        if not self._ready:
            raise TypeError(f"{type(self).__name__} object is not initialised: __init__() was "
                            f"not called, or failed")

    def _check_open(self, reading: Optional[bool] = None) -> None:
        self._check()
        if self._raw is None:
            raise ValueError("I/O operation on closed file")
        if reading is True and self._mode != "rb":
            raise io.UnsupportedOperation("read: the file is open for writing")
        if reading is False and self._mode == "rb":
            raise io.UnsupportedOperation("write: the file is open for reading")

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
        return self._mode == "rb" and self._seekable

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
            with self._lock:
                self._abandon()
        else:
            self.close()

    def _abandon(self) -> None:
        """Closes leaving a name as it was: no new output, and the blocks "ab" appended cut off
        where they are its own alone (nothing appended after them, by anyone)."""
        raw, self._raw = self._raw, None
        if raw is None:
            return
        self._ahead = b""
        self._gathered.clear()
        self._dropped = len(self._held)
        if self._named is not None:
            self._named.abort()
        elif self._owns:
            try:
                if self._appending:
                    self._cut_back_own(raw.fileno(), abandon=True)
            finally:
                raw.close()

    def _cut_back_own(self, fd: int, abandon: bool) -> None:
        """On an abandoned append, cuts the file back to where its own appends began; after a
        failed write, to the last whole block of them. Either only where the file still ends
        where its own last write ended."""
        size = os.fstat(fd).st_size
        if self._own_end is None or size != self._own_end or self._own_start is None:
            if abandon and self._made is not None and size == 0:
                self._remove_made(fd)
            return
        if abandon and self._own_whole:
            os.ftruncate(fd, self._own_start)
            if self._own_start == 0 and self._made is not None:
                self._remove_made(fd)
        elif size % _BLOCK:
            os.ftruncate(fd, size - size % _BLOCK)
            self._own_end = size - size % _BLOCK

    def _remove_made(self, fd: int) -> None:
        """Removes the empty file that "ab" made, if the name still holds it."""
        try:
            if os.lstat(self._name).st_ino == self._made == os.fstat(fd).st_ino:
                os.unlink(self._name)
        except OSError:
            pass

    def close(self) -> None:
        """Finishes a written file (an output on a name takes its name now) and closes it; a
        file object it was opened on is flushed and left open. Bytes after the last whole
        record are dropped, with a warning."""
        self._check()
        with self._lock:
            if self._raw is None:
                return
            try:
                if self._mode != "rb":
                    if not self._flush_gathered():
                        raise _blocked(0)
                    self._dropped = len(self._held)
            except BlockingIOError:
                raise  # still open: a later close() writes what the file did not take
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
            if self._dropped:
                warnings.warn(f"{self._dropped} bytes after the last whole 48-byte record were "
                              f"not packed: {self._name!r}", stacklevel=2)

    def __del__(self) -> None:
        if not self._ready or self._raw is None:
            return
        # As io's files: a file never closed is closed here, with a ResourceWarning; an output
        # on a name is never finished so, since the program may have died half-way.
        if self._owns:
            warnings.warn(f"unclosed file {self!r}", ResourceWarning, source=self)
        try:
            if self._named is not None:
                self._abandon()
            else:
                self.close()
        except Exception:
            pass

    # Reading: packed bytes from the file under it.

    def _read_raw(self, into: memoryview) -> Optional[int]:
        """One read of the file under it into `into`: the bytes read, 0 at its end, None
        where a non-blocking file has nothing ready."""
        readinto = getattr(self._raw, "readinto", None)
        if readinto is not None:
            n = readinto(into)
            return None if n is None else int(n)
        piece = self._raw.read(len(into))
        if piece is None:
            return None
        into[:len(piece)] = piece
        return len(piece)

    def _gather(self, count: int, one_read: bool) -> Tuple[memoryview, bool]:
        """Up to count whole blocks from where the file under it stands (the bytes held past
        the last block first), reading until they are all there, or with one_read once one
        is: (the blocks, whether the file ended). No blocks and not ended: nothing ready."""
        need = count * _BLOCK
        if len(self._scratch) < need:
            self._scratch = bytearray(need)
        view = memoryview(self._scratch)[:need]
        have = len(self._tail)
        view[:have] = self._tail
        ended = False
        try:
            while have < need:
                n = self._read_raw(view[have:])
                if n is None:
                    break
                if n == 0:
                    ended = True
                    break
                have += n
                assert self._raw_at is not None
                self._raw_at += n
                if one_read and have >= _BLOCK:
                    break
        except BaseException:
            # Nothing read is lost: what came stays held, at the offset it came from; a file
            # that can seek is sought again.
            if self._seekable:
                self._raw_at = None
                self._tail = b""
            else:
                self._tail = bytes(view[:have])
            raise
        whole = have // _BLOCK * _BLOCK
        self._tail = bytes(view[whole:have])
        return view[:whole], ended

    def _move_to(self, first: int) -> Optional[Tuple[memoryview, bool]]:
        """Makes the file under it stand at block `first`: sought, or on a file that cannot
        seek, read up to it. None once there; what _gather() gives where it ended before."""
        target = first * _BLOCK
        at = None if self._raw_at is None else self._raw_at - len(self._tail)
        if at == target:
            return None
        if self._seekable:
            self._raw_at = None
            self._tail = b""
            self._raw.seek(self._base + target)
            self._raw_at = target
            return None
        assert at is not None
        if target < at:
            raise io.UnsupportedOperation("the file it reads cannot seek back")
        # Forward on a file that cannot seek: the blocks passed are read.
        while at < target:
            if self._cut is not None:
                raise self._cut_error()
            passed, ended = self._gather(min((target - at) // _BLOCK, 2048), False)
            at += len(passed)
            if at < target and not len(passed):
                if ended:
                    if self._tail:
                        self._cut = at // _BLOCK
                        raise self._cut_error()
                    return memoryview(b""), True
                return memoryview(b""), False
        return None

    def _blocks_at(self, first: int, count: int, one_read: bool) -> Tuple[memoryview, bool]:
        """Up to count whole blocks from block `first` on, as _gather() gives them. Raises
        PartialUnitError where the file ends inside a block at or before `first`."""
        passed = self._move_to(first)
        if passed is not None:
            return passed
        if self._cut is not None and first >= self._cut:
            raise self._cut_error()
        blocks, ended = self._gather(count, one_read)
        if not len(blocks) and ended:
            if self._tail:
                if not self._seekable:
                    self._cut = first
                raise self._cut_error()
            if self._seekable and first:
                # Past the end: a file whose end is inside an earlier block is cut there too.
                self._raw_at = None
                size = self._raw.seek(0, io.SEEK_END) - self._base
                if size % _BLOCK and first >= size // _BLOCK:
                    raise self._cut_error()
        return blocks, ended

    def _cut_error(self) -> PartialUnitError:
        return _partial_unit_error(self._name, self._name if self._owns else None)

    # Reading: restored bytes.

    def _in_hand(self) -> int:
        """Restored bytes in hand from the position on."""
        start = self._pos - self._ahead_start
        return len(self._ahead) - start if 0 <= start < len(self._ahead) else 0

    def _take(self, size: int) -> bytes:
        start = self._pos - self._ahead_start
        piece = self._ahead[start:start + size]
        self._pos += len(piece)
        return piece

    def _put_back(self, taken: bytes) -> None:
        """Makes the restored bytes a failed call took from the position on the next to be
        read again, with those in hand after them: a read that fails loses nothing."""
        rest = self._ahead[self._pos - self._ahead_start:] if self._in_hand() else b""
        self._pos -= len(taken)
        self._ahead = taken + rest
        self._ahead_start = self._pos

    def _fill_after(self, pieces: List[bytes], size: int) -> Optional[bool]:
        """_fill for a call that has taken `pieces` already: a cut after some of them ends the
        call's result (False), before any raises; any other error puts them back first, so that
        the call takes nothing."""
        try:
            return self._fill(size)
        except PartialUnitError:
            if pieces:
                return False
            raise
        except BaseException:
            self._put_back(b"".join(pieces))
            raise

    def _fill(self, size: int) -> Optional[bool]:
        """Restores the blocks from the position on into what is in hand: as far as a read
        ahead goes where reading goes on from the last read, after a seek elsewhere only those
        of `size` bytes. True when some came, False at the end, None when nothing is ready."""
        first, skip = divmod(self._pos, _RECORD)
        if self._pos == self._ahead_start + len(self._ahead) or not self._seekable:
            count = _READ_AHEAD_BLOCKS
        else:
            count = min(_READ_AHEAD_BLOCKS, (skip + max(size, 1) + _RECORD - 1) // _RECORD)
        if self._seekable and self._raw_at != first * _BLOCK:
            # A seek elsewhere: the blocks asked for in one read, the general way at the end.
            self._raw_at = None
            self._tail = b""
            self._raw.seek(self._base + first * _BLOCK)
            packed = self._raw.read(count * _BLOCK)
            if packed is not None and len(packed) == count * _BLOCK:
                self._raw_at = (first + count) * _BLOCK
                self._ahead = _vokpak.unpack(packed)
                self._ahead_start = first * _RECORD
                return True
        blocks, ended = self._blocks_at(first, count, True)
        if not len(blocks):
            return False if ended else None
        self._ahead = _vokpak.unpack(blocks)
        self._ahead_start = first * _RECORD
        return True

    def _read_into(self, out: memoryview) -> Optional[int]:
        """Fills out with restored bytes from the position on: fewer only at the end, at a cut
        (raised at the next read) or where nothing more is ready (None if nothing came)."""
        done = 0
        try:
            return self._read_into_from(out, done)
        except BaseException:
            done = self._pos - self._read_start
            if done:
                self._put_back(bytes(out[:done]))
            raise

    _read_start = 0

    def _read_into_from(self, out: memoryview, done: int) -> Optional[int]:
        self._read_start = self._pos
        size = len(out)
        while done < size:
            have = self._in_hand()
            if have:
                n = min(have, size - done)
                start = self._pos - self._ahead_start
                out[done:done + n] = self._ahead[start:start + n]
                self._pos += n
                done += n
                continue
            first, skip = divmod(self._pos, _RECORD)
            want = size - done
            if not skip and want >= _RECORD and self._readinto is not None:
                restored = self._restore_records(first,
                                                 out[done:done + want // _RECORD * _RECORD])
                if restored is None:
                    return done if done else None
                if restored:
                    done += restored
                    continue
                # At the end, or at a cut: the general way says which.
            try:
                if want < _READ_AHEAD_BLOCKS * _RECORD or not skip:
                    got = self._fill(want)
                    if got:
                        continue
                    return done if done or got is False else None
                blocks, ended = self._blocks_at(
                    first, min((skip + want + _RECORD - 1) // _RECORD, _DIRECT_BLOCKS), False)
            except PartialUnitError:
                if done:
                    return done
                raise
            if not len(blocks):
                return done if done or ended else None
            count = len(blocks) // _BLOCK
            n = min(want, count * _RECORD - skip)
            _vokpak._unpack_slice_into(blocks, skip, out[done:done + n])
            self._pos += n
            done += n
            if (skip + n) % _RECORD:
                # The rest of the last record stays in hand: a file that cannot seek has it
                # nowhere else.
                self._ahead = _vokpak.unpack(blocks[(count - 1) * _BLOCK:])
                self._ahead_start = (first + count - 1) * _RECORD
        return done

    def _restore_records(self, first: int, out: memoryview) -> Optional[int]:
        """Restores whole records from block `first` on straight into out, reading the file
        in pieces that stay in the processor's cache: the bytes restored (0 at the end or a
        cut), None where nothing is ready."""
        if self._move_to(first) is not None or (self._cut is not None and first >= self._cut):
            return 0
        need = _DIRECT_BLOCKS * _BLOCK
        if len(self._scratch) < need:
            self._scratch = bytearray(need)
        held = len(self._tail)
        self._scratch[:held] = self._tail
        with memoryview(self._scratch)[:need] as piece:
            restored, left, how = _vokpak._restore_reading(self._readinto, piece, held, out)
            assert self._raw_at is not None
            self._raw_at += restored // _RECORD * _BLOCK + left - held
            self._tail = bytes(piece[:left])
        self._pos += restored
        if isinstance(how, BaseException):
            if self._seekable:
                self._raw_at = None
                self._tail = b""
            raise how
        if how == "not ready" and not restored:
            return None
        return int(restored)

    def read(self, size: Optional[int] = -1) -> bytes:
        """Up to size restored bytes from the current position (all to the end when size is
        negative or None); b"" at the end. Fewer than size only at the end, before a cut, or
        where a non-blocking file has no more ready (None if it had nothing)."""
        with self._lock:
            if size is not None and size >= 0 and self._raw is not None:
                have = self._in_hand()
                if size <= have:
                    # Within what is in hand, on an open file reading (nothing else has any).
                    return self._take(size)
            self._check_open(reading=True)
            if size is None or size < 0:
                return self._read_all()
            if size < _READ_AHEAD_BLOCKS * _RECORD:
                pieces: List[bytes] = []
                while size > 0:
                    if not self._in_hand():
                        got = self._fill_after(pieces, size)
                        if not got:
                            if got is None and not pieces:
                                return None  # type: ignore[return-value]
                            break
                    piece = self._take(size)
                    pieces.append(piece)
                    size -= len(piece)
                return pieces[0] if len(pieces) == 1 else b"".join(pieces)
            if self._seekable:
                # What is in hand is only a copy of the file's blocks: read from the block.
                piece = self._read_seekable(size)
                if piece:
                    return piece
            return self._read_sized(size)

    def _read_seekable(self, size: int) -> bytes:
        """read(size) of a large size on a file that can seek: its blocks in one read, restored
        into the bytes returned; b"" where it gets none, for the general way to say why."""
        first, skip = divmod(self._pos, _RECORD)
        count = (skip + size + _RECORD - 1) // _RECORD
        self._move_to(first)
        blocks, _ = self._gather(count, False)
        whole = len(blocks) // _BLOCK
        n = min(size, whole * _RECORD - skip)
        if n <= 0:
            return b""
        piece: bytes = _vokpak._unpack_slice(blocks, skip, n)
        self._pos += n
        if (skip + n) % _RECORD:
            self._ahead = _vokpak.unpack(blocks[(whole - 1) * _BLOCK:])
            self._ahead_start = (first + whole - 1) * _RECORD
        return piece

    def _read_sized(self, size: int) -> bytes:
        """read(size) of a large size: restored into the bytes returned, piece by piece."""
        result, view = _vokpak._bytes_to_fill(size)
        try:
            n = self._read_into(view)
            if n is None:
                return None  # type: ignore[return-value]
            if n == size:
                return result
            return bytes(view[:n])
        finally:
            view.release()

    def _read_all(self) -> bytes:
        """read() to the end: one result sized from the file's size where it has one."""
        pieces: List[bytes] = []
        if self._seekable:
            size = self._raw.seek(0, io.SEEK_END) - self._base
            self._raw_at = None
            left = size // _BLOCK * _RECORD - self._pos
            if left > 0:
                piece = self._read_sized(left)
                if piece is None:
                    return piece
                pieces.append(piece)
        while True:
            try:
                piece = self.read(_PIECE)
            except PartialUnitError:
                if pieces:
                    break
                raise
            except BaseException:
                self._put_back(b"".join(pieces))
                raise
            if not piece:
                if piece is None and not pieces:
                    return piece
                break
            pieces.append(piece)
        return pieces[0] if len(pieces) == 1 else b"".join(pieces)

    def read1(self, size: int = -1) -> bytes:
        """As read(), with at most one read of the file under it: up to size bytes, or what one
        read ahead gives when size is negative."""
        with self._lock:
            self._check_open(reading=True)
            if size is None or size < 0:
                size = _READ_AHEAD_BLOCKS * _RECORD
            if not self._in_hand() and size:
                got = self._fill(size)
                if got is None:
                    return None  # type: ignore[return-value]
            return self._take(size)

    def peek(self, size: int = 0) -> bytes:
        """Restored bytes from the current position on without moving it: at least one unless
        at the end (b"" too where a non-blocking file has nothing ready, as io's)."""
        with self._lock:
            self._check_open(reading=True)
            if not self._in_hand():
                self._fill(_READ_AHEAD_BLOCKS * _RECORD)
            start = self._pos - self._ahead_start
            return self._ahead[start:] if self._in_hand() else b""

    def readline(self, size: Optional[int] = -1) -> bytes:
        """The restored bytes up to and with the next b"\\n" (at most size of them); the
        bytes before a cut are given before it raises."""
        with self._lock:
            self._check_open(reading=True)
            limit = -1 if size is None else size
            pieces: List[bytes] = []
            while limit:
                if not self._in_hand():
                    if not self._fill_after(pieces, _READ_AHEAD_BLOCKS * _RECORD):
                        break
                start = self._pos - self._ahead_start
                stop = self._ahead.find(b"\n", start)
                stop = len(self._ahead) if stop < 0 else stop + 1
                if 0 <= limit < stop - start:
                    stop = start + limit
                pieces.append(self._take(stop - start))
                if limit > 0:
                    limit -= len(pieces[-1])
                if pieces[-1].endswith(b"\n"):
                    break
            return b"".join(pieces)

    def readinto(self, buffer: Any) -> int:
        """Fills buffer with restored bytes from the current position; returns their count,
        fewer than its size only where read() gives fewer."""
        with self._lock:
            self._check_open(reading=True)
            with memoryview(buffer) as whole, whole.cast("B") as out:
                return self._read_into(out)  # type: ignore[return-value]

    def readinto1(self, buffer: Any) -> int:
        """As readinto()."""
        return self.readinto(buffer)

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        """Moves to a restored byte: offset from the start (SEEK_SET), the current position
        (SEEK_CUR) or the end of the whole blocks (SEEK_END); returns the new position. On a
        seekable file it costs the same wherever it goes; on another only a move forward is
        possible (or back within what is in hand), and the read after it reads the bytes it
        passes."""
        with self._lock:
            self._check_open()
            if self._mode != "rb":
                raise io.UnsupportedOperation("seek: the file is open for writing")
            if whence == io.SEEK_SET:
                target = offset
            elif whence == io.SEEK_CUR:
                target = self._pos + offset
            elif whence == io.SEEK_END:
                if not self._seekable:
                    raise io.UnsupportedOperation(
                        "seek from the end: the file it reads cannot seek")
                self._raw_at = None
                size = self._raw.seek(0, io.SEEK_END) - self._base
                target = size // _BLOCK * _RECORD + offset
            else:
                raise ValueError(f"invalid whence ({whence}, should be 0, 1 or 2)")
            if target < 0:
                raise ValueError(f"negative seek position {target}")
            if not self._seekable and target < self._pos:
                if not 0 <= target - self._ahead_start < len(self._ahead):
                    raise io.UnsupportedOperation("the file it reads cannot seek back")
            self._pos = target
            return target

    def tell(self) -> int:
        """The position, in restored bytes (written bytes when writing)."""
        with self._lock:
            self._check_open()
            if self._mode != "rb":
                return self._written
            return self._pos

    # Writing.

    def _write_raw(self, data: memoryview) -> int:
        """Writes data to the file under it for as long as it takes bytes; returns the bytes
        taken (fewer only where a non-blocking file takes no more)."""
        done = 0
        while done < len(data):
            try:
                n = self._raw.write(data[done:])
            except BlockingIOError as e:
                n = e.characters_written
                if not n:
                    return done
            except OSError:
                if self._appending:
                    self._cut_back_own(self._raw.fileno(), abandon=False)
                raise
            if not n:
                return done
            n = int(n)
            if self._appending:
                self._note_own_write(n)
            done += n
        return done

    def _note_own_write(self, n: int) -> None:
        end = os.lseek(self._raw.fileno(), 0, os.SEEK_CUR)
        if self._own_start is None:
            self._own_start = end - n
        elif self._own_end != end - n:
            self._own_whole = False  # someone appended between its writes
        self._own_end = end

    def _flush_gathered(self) -> bool:
        """Writes the packed bytes gathered; False where the file took only some."""
        if not self._gathered:
            return True
        with memoryview(self._gathered) as view:
            n = self._write_raw(view)
        del self._gathered[:n]
        return not self._gathered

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
            n = self._write_raw(out)
            if n < len(out):
                self._gathered += out[n:]

    def write(self, data: Any) -> int:
        """Packs the whole records that data completes, keeping the bytes of an unfinished
        record for the next write; returns len(data) in bytes. Where the file under it took
        nothing of what came before, raises BlockingIOError having taken none of data."""
        with self._lock:
            self._check_open(reading=False)
            if self._gathered and len(self._gathered) >= _WRITE_GATHER:
                if not self._flush_gathered():
                    raise _blocked(0)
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
                self._written += size
                if len(self._gathered) >= _WRITE_GATHER:
                    self._flush_gathered()
                return size

    def flush(self) -> None:
        """Writes the blocks packed so far to the file; the bytes of an unfinished record stay
        held. BlockingIOError where a non-blocking file does not take them all."""
        with self._lock:
            self._check_open()
            if self._mode != "rb":
                if not self._flush_gathered():
                    raise _blocked(0)
                if hasattr(self._raw, "flush"):
                    self._raw.flush()

    def detach(self) -> Any:
        self._check()
        raise io.UnsupportedOperation("detach: a packed file keeps its file")


def _blocked(written: int) -> BlockingIOError:
    return BlockingIOError(errno.EAGAIN, "write could not complete without blocking", written)


_BinaryMode = Literal["rb", "wb", "xb", "ab", "r", "w", "x", "a"]
_TextMode = Literal["rt", "wt", "xt", "at"]


@overload
def open(file: FileArgument, mode: _BinaryMode = "rb", encoding: None = None,
         errors: None = None, newline: None = None) -> VokpakFile: ...


@overload
def open(file: FileArgument, mode: _TextMode, encoding: Optional[str] = None,
         errors: Optional[str] = None, newline: Optional[str] = None) -> io.TextIOWrapper: ...


@overload
def open(file: FileArgument, mode: str, encoding: Optional[str] = None,
         errors: Optional[str] = None,
         newline: Optional[str] = None) -> Union[VokpakFile, io.TextIOWrapper]: ...


def open(file: FileArgument, mode: str = "rb", encoding: Optional[str] = None,
         errors: Optional[str] = None,
         newline: Optional[str] = None) -> Union[VokpakFile, io.TextIOWrapper]:
    """Opens a packed file as a binary file object of its restored records, as gzip.open()
    opens a compressed one: file is a name (str, bytes, os.PathLike) or a binary file object;
    mode is "rb" (the default), "wb", "xb" or "ab" ("r", "w", "x" and "a" too), or a text
    mode ("rt", "wt", "xt", "at") that gives an io.TextIOWrapper with encoding, errors and
    newline over it. See VokpakFile for what reading and writing do, and what survives: text
    written comes back changed (every second byte with its low half 0, the bytes after the
    last whole 48-byte record dropped, with a warning at close()), so text mode is for reading
    what restored records say, or for data that the format keeps whole."""
    if not isinstance(mode, str):
        raise TypeError(f"mode must be str, not {type(mode).__name__}")
    if "t" in mode:
        if "b" in mode:
            raise ValueError(f"invalid mode: {mode!r}")
        binary = VokpakFile(file, mode.replace("t", ""))
        # A VokpakFile is a binary file, though not one of typing's IO classes.
        return io.TextIOWrapper(cast(IO[bytes], binary), encoding, errors, newline)
    for argument, value in (("encoding", encoding), ("errors", errors), ("newline", newline)):
        if value is not None:
            raise ValueError(f"Argument '{argument}' not supported in binary mode")
    return VokpakFile(file, mode)


def copy_stream(source: Any, destination: Any, *, unpack: bool = False) -> Tuple[int, int]:
    """Packs the bytes of the binary file object source (anything with read() or readinto())
    into destination (anything with write()), or with unpack=True restores packed bytes; returns
    (bytes read, bytes written). Packing drops the bytes after the last whole record, as
    pack_file() does; restoring raises PartialUnitError where source ends inside a block, after
    writing the records of the whole blocks before it. Non-blocking file objects are waited
    for (select() on their descriptor), as blocking ones would wait; one with no descriptor
    raises BlockingIOError."""
    read = 0
    written = 0
    unit, out_unit = (_BLOCK, _RECORD) if unpack else (_RECORD, _BLOCK)
    convert = _vokpak.unpack_into if unpack else _vokpak.pack_into
    buffer = bytearray(_PIECE // _RECORD * unit)
    converted = bytearray(_PIECE // _RECORD * out_unit)
    with memoryview(buffer) as view, memoryview(converted) as out_view:
        held = 0
        while True:
            n = _read_full(source, view[held:])
            read += n
            have = held + n
            whole = have // unit * unit
            if whole:
                size = convert(view[:whole], out_view)
                _write_all(destination, out_view[:size])
                written += size
            held = have - whole
            if held:
                view[:held] = view[whole:have]
            if have < len(view):
                break
    if hasattr(destination, "flush"):
        destination.flush()
    if held and unpack:
        raise _partial_unit_error(getattr(source, "name", None))
    return read, written
