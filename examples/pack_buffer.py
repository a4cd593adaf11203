import vokpak

with open("level1.obj", "rb") as f:
    records = f.read()
blocks = vokpak.pack(records)     # 36 bytes for every whole record; the rest is dropped
restored = vokpak.unpack(blocks)  # every second byte of a pair with its low half 0
assert vokpak.pack(restored) == blocks

out = bytearray(vokpak.packed_size(len(records)))
assert vokpak.pack_into(memoryview(records), out) == len(out) == 3600
