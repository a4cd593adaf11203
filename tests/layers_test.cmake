# The layers include only downward: each quoted include of a source file names a file of its own
# layer or of a layer it may build on, and nothing else.
#   include/vokpak/     the public headers: each other, as "vokpak/NAME";
#   src/lib/platform/   the ground floor: its own files alone, as "platform/NAME";
#   src/lib/ROOM/       the library's rooms, from the bottom: common (errors, their texts, the
#                       version), codec (the record code and the codec paths), streams (bit
#                       streams, spans, the streaming calls), files (the file engine and its
#                       output), c_api (the C interface); each includes its own files and those of
#                       the rooms below it as "ROOM/NAME", the platform layer's and the public
#                       headers;
#   src/cli/, src/hdf5/ the front ends (the tools, the HDF5 filter plugin): their own files and
#                       the public headers, never the library's sources.
# Run as cmake -DSOURCE_DIR=... -DGENERATED_INCLUDE=... -P layers_test.cmake (GENERATED_INCLUDE
# holds the public headers made at configure time, vokpak/version.hpp).
cmake_minimum_required(VERSION 3.25)

set(src ${SOURCE_DIR}/src)
set(public "vokpak/=${SOURCE_DIR}/include/vokpak/" "vokpak/=${GENERATED_INCLUDE}/vokpak/")
set(problems "")
# check(LAYER RULE...): every quoted include in the own files of LAYER (a folder of the source) is PREFIX followed by a file
# found in DIR, for one RULE PREFIX=DIR; the empty prefix stands for a name without a directory.
function(check layer)
    file(GLOB files ${SOURCE_DIR}/${layer}/*.hpp ${SOURCE_DIR}/${layer}/*.cpp
        ${SOURCE_DIR}/${layer}/*.h)
    foreach(file IN LISTS files)
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
            set(found FALSE)
            foreach(rule IN LISTS ARGN)
                string(REGEX MATCH "^([^=]*)=(.*)$" _ "${rule}")
                set(prefix "${CMAKE_MATCH_1}")
                set(dir "${CMAKE_MATCH_2}")
                string(LENGTH "${prefix}" length)
                string(SUBSTRING "${name}" 0 ${length} head)
                string(SUBSTRING "${name}" ${length} -1 rest)
                if(head STREQUAL prefix AND NOT rest MATCHES "[/\\\\]" AND EXISTS ${dir}${rest})
                    set(found TRUE)
                endif()
            endforeach()
            if(NOT found)
                file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
                list(APPEND problems "${shown}: #include \"${name}\"")
            endif()
        endforeach()
    endforeach()
    set(problems "${problems}" PARENT_SCOPE)
endfunction()

check(include/vokpak ${public})
check(src/lib/platform "platform/=${src}/lib/platform/")
set(below "platform/=${src}/lib/platform/" ${public})
foreach(room IN ITEMS common codec streams files c_api)
    list(APPEND below "${room}/=${src}/lib/${room}/")
    check(src/lib/${room} ${below})
endforeach()
# No source lies in src/lib outside a room.
file(GLOB loose ${src}/lib/*.cpp ${src}/lib/*.hpp)
foreach(file IN LISTS loose)
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
    list(APPEND problems "${shown}: outside the library's rooms")
endforeach()
check(src/cli "=${src}/cli/" ${public})
check(src/hdf5 "=${src}/hdf5/" ${public})
if(problems)
    list(JOIN problems "\n" problems)
    message(FATAL_ERROR "includes across the layers:\n${problems}")
endif()
