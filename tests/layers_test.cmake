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
#   src/words/          the words on success that the tools and the npm package share (the packed
#                       file's name, the statistics lines): its own files and the public headers,
#                       as "words/NAME";
#   src/cli/            the tools: their own files, the shared words and the public headers, never
#                       the library's sources;
#   src/hdf5/           the HDF5 filter plugin: its own files and the public headers;
#   python/src/         the Python extension: its own files and the public headers;
#   js/                 the npm package: its JavaScript imports its own files and the files its
#                       build lays into the package beside them (those js/CMakeLists.txt names
#                       in the package's folder, the modules among them); its C and C++ include
#                       their own files, the shared words and the public headers;
#   web/                the page: its own files and the package's, as "./vokpak/NAME";
#   bench/              the benchmarks: their own files, the headers their build writes from the
#                       codec path list, the public headers, and of the library only the codec
#                       room's headers, as "codec/NAME.hpp" (the kernels' windows and steps that
#                       the traffic loops share with the paths they measure).
# In every one, no include in angle brackets names a room of the library or climbs with "..",
# no include names a .c or .cpp file, and no C, C++ or JavaScript source lies outside a layer.
# Run as cmake -DSOURCE_DIR=... -DGENERATED_INCLUDE=... -P layers_test.cmake (GENERATED_INCLUDE
# holds the public headers made at configure time, vokpak/version.hpp).
cmake_minimum_required(VERSION 3.25)

set(src ${SOURCE_DIR}/src)
set(public "vokpak/=${SOURCE_DIR}/include/vokpak/" "vokpak/=${GENERATED_INCLUDE}/vokpak/")
set(rooms common codec streams files c_api platform)
list(JOIN rooms "|" room_names)
set(problems "")
set(read_files "")

# allowed(NAME RESULT RULE...): RESULT is TRUE when NAME is PREFIX followed by a file found in
# DIR, for one RULE PREFIX=DIR; the empty prefix stands for a name without a directory, the DIR
# "package" for the npm package's files (package_files) and the DIR "bench_generated" for the
# headers the benchmark's build writes (bench_generated).
function(allowed name result)
    set(found FALSE)
    foreach(rule IN LISTS ARGN)
        string(REGEX MATCH "^([^=]*)=(.*)$" _ "${rule}")
        set(prefix "${CMAKE_MATCH_1}")
        set(dir "${CMAKE_MATCH_2}")
        string(LENGTH "${prefix}" length)
        string(LENGTH "${name}" name_length)
        if(name_length LESS_EQUAL length)
            continue()
        endif()
        string(SUBSTRING "${name}" 0 ${length} head)
        string(SUBSTRING "${name}" ${length} -1 rest)
        if(NOT head STREQUAL prefix OR rest MATCHES "[/\\\\]")
            continue()
        endif()
        if(dir MATCHES "^(package|bench_generated)$")
            if(dir STREQUAL "package" AND rest IN_LIST package_files
               OR dir STREQUAL "bench_generated" AND rest IN_LIST bench_generated)
                set(found TRUE)
            endif()
        elseif(EXISTS ${dir}${rest})
            set(found TRUE)
        endif()
    endforeach()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

# check(LAYER RULE...): every quoted include in the own C and C++ files of LAYER (a folder of the
# source) is allowed by one RULE; no include names a source file, and none in angle brackets
# reaches into the library.
function(check layer)
    file(GLOB files ${SOURCE_DIR}/${layer}/*.hpp ${SOURCE_DIR}/${layer}/*.cpp
        ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.c)
    foreach(file IN LISTS files)
        list(APPEND read_files ${file})
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">].*" "\\1;\\2"
                parts "${line}")
            list(GET parts 0 quote)
            list(GET parts 1 name)
            if(name MATCHES "\\.c(pp)?$")
                list(APPEND problems "${shown}: #include ${name}: a source file")
            elseif(quote STREQUAL "<")
                if(name MATCHES "^(${room_names})/" OR name MATCHES "(^|/)\\.\\.(/|$)")
                    list(APPEND problems "${shown}: #include <${name}>")
                endif()
            else()
                allowed("${name}" found ${ARGN})
                if(NOT found)
                    list(APPEND problems "${shown}: #include \"${name}\"")
                endif()
            endif()
        endforeach()
    endforeach()
    set(problems "${problems}" PARENT_SCOPE)
    set(read_files "${read_files}" PARENT_SCOPE)
endfunction()

# check_imports(LAYER RULE...): every module that the JavaScript of LAYER imports (import and
# export ... from, import(), new URL(..., import.meta.url), and the page's script and style
# sheet) is allowed by one RULE, with "./" in front of each PREFIX.
function(check_imports layer)
    file(GLOB files ${SOURCE_DIR}/${layer}/*.js ${SOURCE_DIR}/${layer}/*.mjs
        ${SOURCE_DIR}/${layer}/*.ts ${SOURCE_DIR}/${layer}/*.html)
    set(rules "")
    foreach(rule IN LISTS ARGN)
        list(APPEND rules "./${rule}")
    endforeach()
    set(quoted "[\"'`]([^\"'`]+)[\"'`]")
    foreach(file IN LISTS files)
        list(APPEND read_files ${file})
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        file(READ ${file} text)
        string(REGEX MATCHALL
            "(from|import|import[ \t]*\\(|require[ \t]*\\(|new[ \t]+URL[ \t]*\\(|src=|href=)[ \t]*${quoted}"
            uses "${text}")
        foreach(use IN LISTS uses)
            string(REGEX REPLACE ".*${quoted}$" "\\1" name "${use}")
            # A page's src and href are relative without "./".
            if(file MATCHES "\\.html$" AND NOT name MATCHES "^\\.")
                set(name "./${name}")
            endif()
            allowed("${name}" found ${rules})
            if(NOT found)
                list(APPEND problems "${shown}: imports '${name}'")
            endif()
        endforeach()
    endforeach()
    set(problems "${problems}" PARENT_SCOPE)
    set(read_files "${read_files}" PARENT_SCOPE)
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
list(APPEND read_files ${loose})
check(src/words "words/=${src}/words/" ${public})
check(src/cli "=${src}/cli/" "words/=${src}/words/" ${public})
check(src/hdf5 "=${src}/hdf5/" ${public})
check(python/src "=${SOURCE_DIR}/python/src/" ${public})
# The headers bench/CMakeLists.txt writes into its build tree from the codec path list.
file(READ ${SOURCE_DIR}/bench/CMakeLists.txt bench_build)
string(REGEX MATCHALL "/generated/[A-Za-z0-9_.-]+\\.hpp" bench_generated "${bench_build}")
list(TRANSFORM bench_generated REPLACE "^/generated/" "")
check(bench "=${SOURCE_DIR}/bench/" "=bench_generated" "codec/=${src}/lib/codec/" ${public})
check(js "=${SOURCE_DIR}/js/" "words/=${src}/words/" ${public})

# The files the package's build lays beside js/'s own: those js/CMakeLists.txt names in the
# package's folder, and the module it names by OUTPUT_NAME and SUFFIX.
file(READ ${SOURCE_DIR}/js/CMakeLists.txt js_build)
string(REGEX MATCHALL "\\\${vokpak_package_dir}/[A-Za-z0-9_.-]+" laid "${js_build}")
string(REGEX MATCHALL "OUTPUT_NAME[ \t\n]+[A-Za-z0-9_.-]+[ \t\n]+SUFFIX[ \t\n]+[A-Za-z0-9_.]+"
    modules "${js_build}")
file(GLOB js_own RELATIVE ${SOURCE_DIR}/js ${SOURCE_DIR}/js/*)
set(package_files ${js_own})
foreach(name IN LISTS laid)
    string(REGEX REPLACE ".*/" "" name "${name}")
    list(APPEND package_files ${name})
endforeach()
foreach(module IN LISTS modules)
    string(REGEX REPLACE "OUTPUT_NAME[ \t\n]+([^ \t\n]+)[ \t\n]+SUFFIX[ \t\n]+([^ \t\n]+)" "\\1\\2"
        name "${module}")
    list(APPEND package_files ${name})
endforeach()
check_imports(js "=package")
check_imports(web "=${SOURCE_DIR}/web/" "vokpak/=package")

# Every C, C++ and JavaScript source of these folders was read above; tests stay out (js/test/).
set(patterns "")
foreach(folder IN ITEMS include src python/src bench js)
    foreach(ending IN ITEMS c h cpp hpp)
        list(APPEND patterns ${SOURCE_DIR}/${folder}/*.${ending})
    endforeach()
endforeach()
foreach(folder IN ITEMS js web)
    foreach(ending IN ITEMS js mjs ts html)
        list(APPEND patterns ${SOURCE_DIR}/${folder}/*.${ending})
    endforeach()
endforeach()
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${patterns})
foreach(file IN LISTS sources)
    if(NOT file MATCHES "^js/test/|^web/vokpak/" AND NOT ${SOURCE_DIR}/${file} IN_LIST read_files)
        list(APPEND problems "${file}: in no layer")
    endif()
endforeach()

if(problems)
    list(JOIN problems "\n" problems)
    message(FATAL_ERROR "includes across the layers:\n${problems}")
endif()
