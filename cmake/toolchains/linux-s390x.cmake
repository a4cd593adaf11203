# Cross build for big-endian IBM Z (s390x) Linux with Debian's g++-s390x-linux-gnu. The
# target's libraries are those of /usr/s390x-linux-gnu; its programs, the tests among them, run
# under qemu-s390x (package qemu-user), which finds the target's dynamic loader and libraries
# there.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x -L /usr/s390x-linux-gnu)

# Libraries and headers of the target only. Packages may also come from outside it, so that a
# project built against an installed vokpak finds it in its own prefix.
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
