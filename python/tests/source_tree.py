"""Where the suites find the project's files: the checkout above python/, or the copy that an
sdist carries in _project/ beside them."""

from __future__ import annotations

import pathlib

_HERE = pathlib.Path(__file__).resolve().parent
_CARRIED = _HERE.parent / "_project"
SOURCE = _CARRIED if (_CARRIED / "src").is_dir() else _HERE.parents[1]
