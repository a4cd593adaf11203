# What both Linux cross toolchains share: Debian's cross compilers of VOKPAK_LINUX_TRIPLET, the
# target's own libraries and headers in /usr/VOKPAK_LINUX_TRIPLET, and qemu-user (package
# qemu-user) to run the programs, the tests among them, which finds the target's dynamic loader
# and libraries there. VOKPAK_LINUX_PACKAGES names the Debian packages that bring them.
include(${CMAKE_CURRENT_LIST_DIR}/needs.cmake)
vokpak_toolchain_needs("${VOKPAK_LINUX_PACKAGES}" ${VOKPAK_LINUX_TRIPLET}-g++
    ${VOKPAK_LINUX_TRIPLET}-gcc /usr/bin/qemu-${CMAKE_SYSTEM_PROCESSOR})
if(VOKPAK_TOOLCHAIN_CHECK_ONLY)
    return()
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VOKPAK_LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VOKPAK_LINUX_TRIPLET}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-${CMAKE_SYSTEM_PROCESSOR}
    -L /usr/${VOKPAK_LINUX_TRIPLET})

# Libraries and headers of the target only. Packages may also come from outside it, so that a
# project built against an installed vokpak finds it in its own prefix.
set(CMAKE_FIND_ROOT_PATH /usr/${VOKPAK_LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
