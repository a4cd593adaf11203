"""Settings for every suite."""

from hypothesis import settings

# No example database in the directory of the run, and no deadline: the machine is shared, and
# a slow example is no failure.
settings.register_profile("vokpak", database=None, deadline=None)
settings.load_profile("vokpak")
