# The Windows archive holds the two tools, the Windows README, the licence and the manual text,
# and vokpak.dll with its import libraries, its module-definition file and the C header, nothing
# else; vokpak.dll exports the C interface alone, vokpak.def and the MSVC import library vokpak.lib
# name those functions of vokpak.dll, and every program of the build (the tools and the tests) and the DLL import
# system DLLs only, so that they run on a Windows without the compiler's runtime DLLs.
# Run as cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCPACK=... -DOBJDUMP=...
# -DLLVM_NM=... -P package_test.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/archive.cmake)

unpack_archive(top)
file(GLOB_RECURSE files RELATIVE ${top} ${top}/*)
list(SORT files)
set(expected LICENSE.txt README.txt include/vokpak/export.hpp include/vokpak/vokpak.h
    lib/libvokpak.dll.a lib/vokpak.def lib/vokpak.lib vokpak.dll vokpak.exe vokpak.txt vokunpak.exe vokunpak.txt)
if(NOT files STREQUAL expected)
    message(FATAL_ERROR "the archive holds:\n${files}\nexpected:\n${expected}")
endif()

# Text files in CR LF, the manual formatted as plain text (no overstrikes, no escape sequences).
# Read as bytes: file(READ) drops carriage returns from text.
foreach(text LICENSE.txt README.txt vokpak.txt vokunpak.txt)
    file(READ ${top}/${text} body HEX)
    string(REGEX REPLACE "(..)" " \\1" body "${body}")
    string(REPLACE " 0d 0a" "" without_crlf "${body}")
    if(without_crlf MATCHES " 0[ad]")
        message(FATAL_ERROR "${text}: a line not ended by CR LF")
    endif()
    if(body MATCHES " (08|1b)")
        message(FATAL_ERROR "${text}: backspaces or escape sequences")
    endif()
    set(${text}_bytes "${body}")
endforeach()
# "NAME", CR LF, the indent and "vokpak - ".
if(NOT "${vokpak.txt_bytes}" MATCHES " 4e 41 4d 45 0d 0a( 20)+ 76 6f 6b 70 61 6b 20 2d 20")
    message(FATAL_ERROR "vokpak.txt is not the formatted manual page")
endif()
# The licence is LICENSE itself, and the README the short one for Windows, not the source tree's.
file(READ ${SOURCE_DIR}/LICENSE license HEX)
string(REGEX REPLACE "(..)" " \\1" license "${license}")
string(REPLACE " 0a" " 0d 0a" license "${license}")
if(NOT "${LICENSE.txt_bytes}" STREQUAL "${license}")
    message(FATAL_ERROR "LICENSE.txt is not LICENSE with CR LF line ends")
endif()
file(STRINGS ${top}/README.txt readme)
list(LENGTH readme lines)
if(lines GREATER 60 OR NOT readme MATCHES "vokpak\\.dll" OR readme MATCHES "## ")
    message(FATAL_ERROR "README.txt is not the short Windows README (${lines} lines)")
endif()

# vokpak.dll exports every function that vokpak.h declares, and nothing else.
file(READ ${SOURCE_DIR}/include/vokpak/vokpak.h header)
string(REGEX MATCHALL "VOKPAK_C_API [^(;]* \\*?(vokpak_[a-z_]+)\\(" declared "${header}")
list(TRANSFORM declared REPLACE ".*(vokpak_[a-z_]+)\\($" "\\1")
list(SORT declared)
run(${OBJDUMP} -p ${top}/vokpak.dll)
string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [A-Za-z_][A-Za-z0-9_@]*" exported "${out}")
list(TRANSFORM exported REPLACE ".*\\] " "")
list(SORT exported)
list(LENGTH declared count)
if(count LESS 10 OR NOT exported STREQUAL declared)
    message(FATAL_ERROR "vokpak.dll exports:\n${exported}\nvokpak.h declares:\n${declared}")
endif()

# vokpak.def lists the same functions of vokpak.dll.
file(STRINGS ${top}/lib/vokpak.def def_lines)
set(defined "")
set(library "")
foreach(line IN LISTS def_lines)
    if(line MATCHES "^LIBRARY +\"?([^\" ]+)")
        set(library ${CMAKE_MATCH_1})
    elseif(line MATCHES "^ +([A-Za-z_][A-Za-z0-9_@]*)( @[0-9]+)?$")
        list(APPEND defined ${CMAKE_MATCH_1})
    endif()
endforeach()
list(SORT defined)
if(NOT library STREQUAL "vokpak.dll" OR NOT defined STREQUAL declared)
    message(FATAL_ERROR "vokpak.def names library '${library}' and functions:\n${defined}\n"
                        "vokpak.h declares:\n${declared}")
endif()

# vokpak.lib imports each from vokpak.dll, with the names MSVC's compiler gives its calls: the
# function's own name on x64, with a leading underscore on x86.
run(${LLVM_NM} ${top}/lib/vokpak.lib)
string(REGEX MATCHALL "\n[0-9a-f ]* T __imp_[A-Za-z0-9_]+" imports "\n${out}")
list(TRANSFORM imports REPLACE ".* T __imp_" "")
list(SORT imports)
if(out MATCHES "__imp__vokpak_")
    list(TRANSFORM declared PREPEND "_" OUTPUT_VARIABLE want)
else()
    set(want ${declared})
endif()
if(NOT imports STREQUAL want OR NOT out MATCHES "vokpak\\.dll")
    message(FATAL_ERROR "vokpak.lib imports:\n${imports}\nexpected:\n${want}\n${out}")
endif()

# The DLLs every program imports, against those that come with Windows itself.
set(system_dlls kernel32.dll msvcrt.dll user32.dll advapi32.dll ntdll.dll shell32.dll
    ws2_32.dll bcrypt.dll)
file(GLOB programs ${BUILD_DIR}/*.exe ${BUILD_DIR}/tests/*.exe ${BUILD_DIR}/fuzz/*.exe
    ${top}/*.exe ${top}/*.dll)
list(LENGTH programs count)
if(count LESS 5)
    message(FATAL_ERROR "too few programs found to check: ${programs}")
endif()
foreach(program IN LISTS programs)
    run(${OBJDUMP} -p ${program})
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${out}")
    if(NOT imports)
        message(FATAL_ERROR "${program}: no imports read")
    endif()
    foreach(line IN LISTS imports)
        string(REGEX REPLACE "DLL Name: " "" dll "${line}")
        string(TOLOWER "${dll}" dll)
        if(NOT dll IN_LIST system_dlls)
            message(FATAL_ERROR "${program} imports ${dll}, which is not a system DLL")
        endif()
    endforeach()
endforeach()
