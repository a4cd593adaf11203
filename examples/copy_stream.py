import io
import vokpak

packed = io.BytesIO()
with open("level1.obj", "rb") as f:
    assert vokpak.copy_stream(f, packed) == (4800, 3600)
restored = io.BytesIO()
packed.seek(0)
assert vokpak.copy_stream(packed, restored, unpack=True) == (3600, 4800)
