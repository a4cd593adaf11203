# Cross build for 64-bit Windows with Debian's mingw-w64 (the -posix compilers, whose C++ runtime
# has std::thread); the programs run under wine.
set(VOKPAK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VOKPAK_MINGW_PACKAGES g++-mingw-w64-x86-64-posix wine wine64)
set(VOKPAK_WINE wine)
include(${CMAKE_CURRENT_LIST_DIR}/windows-common.cmake)
