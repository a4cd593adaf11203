# A C program built as MSVC builds one, against the archive alone: compiled by clang for the
# target's MSVC ABI against include/ and linked by lld-link, Microsoft's linker's counterpart,
# with lib/vokpak.lib, it imports vokpak.dll by the names the DLL exports and runs under wine
# beside it. It has no C runtime (no MSVC one is at hand here): its entry point calls the
# library and gives the exit status itself.
# Run as cmake -DBUILD_DIR=... -DWORK_DIR=... -DCPACK=... -DCLANG=... -DLLD_LINK=... -DOBJDUMP=...
# -DBITS=32|64 "-DEMULATOR=..." -P msvc_link_test.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/archive.cmake)

unpack_archive(top)

if(BITS EQUAL 64)
    set(target x86_64-pc-windows-msvc)
    set(machine x64)
else()
    set(target i686-pc-windows-msvc)
    set(machine x86)
endif()
# 0 when the library answers as it should: 100 bytes pack into two blocks of 36, the version is
# that of 1.x, and a null stream is refused.
file(WRITE ${top}/msvc.c [[
#include <vokpak/vokpak.h>

int start(void) {
    if (vokpak_packed_size(100) != 72) return 2;
    if (vokpak_version()[0] != '1') return 3;
    if (vokpak_stream_reset(0) != VOKPAK_ERROR_INVALID_ARGUMENT) return 4;
    return 0;
}
]])
run(${CLANG} --target=${target} -std=c99 -ffreestanding -Wall -Wextra -Wpedantic -Werror
    -DVOKPAK_SHARED -I${top}/include -c ${top}/msvc.c -o ${top}/msvc.obj)
run(${LLD_LINK} /nologo /nodefaultlib /entry:start /subsystem:console /machine:${machine}
    /out:${top}/msvc.exe ${top}/msvc.obj ${top}/lib/vokpak.lib)
run(${OBJDUMP} -p ${top}/msvc.exe)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${out}")
if(NOT imports STREQUAL "DLL Name: vokpak.dll")
    message(FATAL_ERROR "msvc.exe imports ${imports}, not vokpak.dll alone")
endif()
execute_process(COMMAND ${EMULATOR} ${top}/msvc.exe RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "msvc.exe linked with vokpak.lib: status ${status}\n${out}${err}")
endif()
