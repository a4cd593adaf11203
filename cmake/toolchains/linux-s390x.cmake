# Cross build for big-endian IBM Z (s390x) Linux with Debian's g++-s390x-linux-gnu, run under
# qemu-s390x.
set(VOKPAK_LINUX_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VOKPAK_LINUX_PACKAGES g++-s390x-linux-gnu qemu-user)
include(${CMAKE_CURRENT_LIST_DIR}/linux-common.cmake)
