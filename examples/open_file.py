import io
import vokpak

with open("level1.obj", "rb") as f:
    records = f.read()

with vokpak.open("level1.zvk", "wb") as out:   # the name appears at close(), whole
    for start in range(0, len(records), 1000):
        out.write(records[start:start + 1000])
assert out.bytes_dropped == 0                    # bytes after the last whole record

with vokpak.open("level1.zvk") as f:
    assert f.seek(0, io.SEEK_END) == 4800        # the restored size
    f.seek(48 * 70 + 2)                          # reads only the block that holds it
    assert f.read(46) == vokpak.unpack(vokpak.pack(records))[48 * 70 + 2:48 * 71]

with vokpak.open("level1.zvk", "ab") as f:      # the format has no header: blocks append
    f.write(records[:480])
