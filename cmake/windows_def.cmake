# vokpak.def as shipped: the exports that the DLL's link wrote (IN), under a LIBRARY line naming
# the DLL, so that any linker's librarian makes an import library from it alone.
# Run as cmake -DIN=... -DOUT=... -DDLL=... -P windows_def.cmake
file(READ ${IN} exports)
file(WRITE ${OUT} "LIBRARY ${DLL}\n${exports}")
