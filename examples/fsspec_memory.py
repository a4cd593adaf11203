import fsspec
import vokpak

with open("level1.obj", "rb") as f:
    records = f.read()
with fsspec.open("memory://docs/level1.zvk", "wb", compression="infer") as f:
    f.write(records)
with fsspec.open("memory://docs/level1.zvk", "rb", compression="vokpak") as f:
    f.seek(48 * 10)
    assert f.read(48) == vokpak.unpack(vokpak.pack(records[48 * 10:48 * 11]))
