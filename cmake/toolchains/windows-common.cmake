# What both Windows toolchains share: the compilers of VOKPAK_MINGW_TRIPLET, the target's own
# headers and libraries only, fully static programs, and wine to run them;
# VOKPAK_MINGW_PACKAGES names the Debian packages that bring them.
include(${CMAKE_CURRENT_LIST_DIR}/needs.cmake)
vokpak_toolchain_needs("${VOKPAK_MINGW_PACKAGES}" ${VOKPAK_MINGW_TRIPLET}-g++-posix
    ${VOKPAK_MINGW_TRIPLET}-gcc-posix ${VOKPAK_MINGW_TRIPLET}-windres ${VOKPAK_WINE})
if(VOKPAK_TOOLCHAIN_CHECK_ONLY)
    return()
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${VOKPAK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOKPAK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VOKPAK_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VOKPAK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program, the tests among them, carries its C and C++ runtimes and the threads library,
# so it imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs run in the build's own wine prefix (see wine.sh), made on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine.sh)
