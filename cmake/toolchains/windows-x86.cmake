# Cross build for 32-bit x86 Windows with Debian's mingw-w64 (the -posix compilers, whose C++
# runtime has std::thread); the programs run under wine with its 32-bit part (wine32).
set(VOKPAK_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VOKPAK_MINGW_PACKAGES g++-mingw-w64-i686-posix wine wine32:i386)
set(VOKPAK_WINE wine)
include(${CMAKE_CURRENT_LIST_DIR}/windows-common.cmake)
