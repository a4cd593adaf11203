"""Settings for every suite, and a clear stop where an unpacked sdist's own vokpak/ would be
tested in place of the installed module."""

import importlib.util
import pathlib

import pytest
from hypothesis import settings

# No example database in the directory of the run, and no deadline: the machine is shared, and
# a slow example is no failure.
settings.register_profile("vokpak", database=None, deadline=None)
settings.load_profile("vokpak")

# Run from inside an unpacked sdist, Python imports the sdist's vokpak/, which has no extension,
# before the installed module (python3 -m pytest puts the directory first, and so does every
# python3 -c that a suite starts there): the suites would fail at their first import.
_SDIST = pathlib.Path(__file__).resolve().parent.parent


def pytest_sessionstart(session: pytest.Session) -> None:
    found = importlib.util.find_spec("vokpak")
    local = found is not None and found.origin is not None and pathlib.Path(
        found.origin).resolve().parent == _SDIST / "vokpak"
    if (_SDIST / "_project").is_dir() and (local or pathlib.Path.cwd().resolve() == _SDIST):
        pytest.exit(f"vokpak would be imported from {_SDIST / 'vokpak'}, the sdist's own files, "
                    f"not the installed module: run the suites from another directory, as in "
                    f"cd {_SDIST.parent} && python3 -m pytest {_SDIST.name}/tests", returncode=4)
