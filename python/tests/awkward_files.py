"""File objects that behave as pipes and sockets do, for the suites that read through them."""

import io


class Unseekable(io.RawIOBase):
    """A readable file that cannot seek and gives at most `piece` bytes a read, as a pipe or a
    socket does."""

    def __init__(self, data: bytes, piece: int = 4096) -> None:
        self._data, self._at, self._piece = data, 0, piece

    def readable(self) -> bool:
        return True

    def readinto(self, b):  # type: ignore[override]
        n = min(len(b), self._piece, len(self._data) - self._at)
        b[:n] = self._data[self._at:self._at + n]
        self._at += n
        return n
