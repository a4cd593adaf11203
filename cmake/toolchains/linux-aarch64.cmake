# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, run under qemu-aarch64.
set(VOKPAK_LINUX_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VOKPAK_LINUX_PACKAGES g++-aarch64-linux-gnu qemu-user)
include(${CMAKE_CURRENT_LIST_DIR}/linux-common.cmake)
