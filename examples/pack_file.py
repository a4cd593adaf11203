import vokpak

result = vokpak.pack_file("level1.obj", "level1.zvk")
print(result.records, "records,", result.bytes_written, "bytes, with", vokpak.codec_path())
try:
    vokpak.unpack_file("level1.zvk", "level1.obj")
except FileExistsError as e:
    print(e.filename, "not replaced:", e.strerror)
