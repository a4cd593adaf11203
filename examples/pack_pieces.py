import vokpak

packer = vokpak.Packer()
with open("level1.obj", "rb") as f, open("streamed.zvk", "wb") as out:
    while piece := f.read(1000):
        out.write(packer.update(piece))
if trailing := packer.finish():
    print(trailing, "bytes after the last record not packed")
