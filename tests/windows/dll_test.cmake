# A C program as a Windows user builds it from the archive alone: examples/pack_file.c,
# compiled as C99 with warnings as errors against include/ and the import library with
# README.txt's command, importing vokpak.dll and system DLLs only, and run under wine beside
# vokpak.dll, on the sample and on a missing input.
# Run as cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCPACK=... -DCC=... -DOBJDUMP=...
# "-DEMULATOR=..." -P dll_test.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/archive.cmake)

unpack_archive(top)

file(COPY_FILE ${SOURCE_DIR}/examples/pack_file.c ${top}/example.c)
run(${CC} -std=c99 -Wall -Wextra -Wpedantic -Werror -DVOKPAK_SHARED -I${top}/include
    ${top}/example.c -L${top}/lib -lvokpak -o ${top}/example.exe)
run(${OBJDUMP} -p ${top}/example.exe)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${out}")
string(TOLOWER "${imports}" imports)
list(TRANSFORM imports REPLACE "^dll name: " "")
list(SORT imports)
if(NOT imports STREQUAL "kernel32.dll;msvcrt.dll;vokpak.dll")
    message(FATAL_ERROR "example.exe imports ${imports}, not vokpak.dll and system DLLs")
endif()

execute_process(COMMAND ${EMULATOR} ${top}/example.exe ${SOURCE_DIR}/samples/level1.obj
        ${WORK_DIR}/level1.zvk
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
include(${SOURCE_DIR}/cmake/codec_paths.cmake)
vokpak_read_codec_paths(${SOURCE_DIR}/src/lib/codec/codec_path_list.hpp)
list(JOIN vokpak_codec_paths "|" path_names)
if(NOT status EQUAL 0
   OR NOT out MATCHES "^100 records, 3600 bytes written with the (${path_names}) codec\n$")
    message(FATAL_ERROR "example.exe printed (status ${status}):\n${out}${err}")
endif()
file(READ ${SOURCE_DIR}/samples/level1.zvk.sha256 checksum)
string(REGEX MATCH "^[0-9a-f]+" checksum "${checksum}")
file(SHA256 ${WORK_DIR}/level1.zvk got)
if(NOT got STREQUAL checksum)
    message(FATAL_ERROR "example.exe wrote level1.zvk with SHA-256 ${got}, not ${checksum}")
endif()

execute_process(COMMAND ${EMULATOR} ${top}/example.exe ${WORK_DIR}/missing.obj ${WORK_DIR}/m.zvk
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT out STREQUAL "" OR NOT err MATCHES "^not packed: [^\n]*missing\\.obj: .")
    message(FATAL_ERROR "example.exe on a missing input (status ${status}):\n${out}${err}")
endif()
