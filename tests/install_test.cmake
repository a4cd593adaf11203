# The library as its users meet it: installed static or shared, found by CMake or by pkg-config,
# or built from a copy of the tree through add_subdirectory(); and this build installed.
# Run as cmake -DMODE=... -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX=...
# "-DCXX_FLAGS=..." "-DLINKER_FLAGS=..." -DBUILD_TYPE=... -DLIBDIR=... -DVERSION=... -P, with
#   MODE=install       KIND=static|shared NM=... READELF=...: builds the library alone of that
#                      kind, installs it into WORK_DIR/prefix and checks what was installed;
#   MODE=cmake         KIND=... READELF=...: builds and runs tests/consumer against that install;
#   MODE=pkgconfig     KIND=... READELF=... PKG_CONFIG=...: builds the README's library example
#                      with pkg-config and one compiler call, and runs it on the sample;
#   MODE=tools         KIND=this build's kind: installs this build, tools and manual pages too;
#   MODE=subdirectory  builds and runs tests/consumer with the tree added as a subdirectory.
# Everything is built with the project's own compiler, flags and toolchain file (-DTOOLCHAIN=...),
# which a library built with sanitizers or for another processor needs, and every program built
# runs through the emulator of a cross build (-DEMULATOR=...).
cmake_minimum_required(VERSION 3.25)
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
    endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(libdir ${prefix}/${LIBDIR})
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
separate_arguments(EMULATOR UNIX_COMMAND "${EMULATOR}")
set(toolchain_option "")
if(TOOLCHAIN)
    set(toolchain_option -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
set(build_options -G ${GENERATOR} ${toolchain_option} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    "-DCMAKE_SHARED_LINKER_FLAGS=${LINKER_FLAGS}")

# What tests/consumer prints: the counting record's block, the record restored, the versions.
set(consumer_output "00 01 81 02 01 A1 04 01 C1 06 01 E1 08 02 02 0A 02 22 0C 02 42 0E 02 62 10 12 82 12 12 A2 14 12 C2 16 12 E2
00 00 02 00 04 00 06 00 08 00 0A 00 0C 00 0E 00 10 10 12 10 14 10 16 10 18 10 1A 10 1C 10 1E 10 20 20 22 20 24 20 26 20 28 20 2A 20 2C 20 2E 20
headers ${VERSION} ${VERSION}, library ${VERSION}
")

# Runs tests/consumer's `program` and fails unless it prints consumer_output.
function(check_consumer program)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${EMULATOR} ${program}
        RESULT_VARIABLE status OUTPUT_VARIABLE out)
    if(NOT status EQUAL 0 OR NOT out STREQUAL consumer_output)
        message(FATAL_ERROR "${program} printed (status ${status}):\n${out}"
                            "expected:\n${consumer_output}")
    endif()
endfunction()

# Fails unless `program` was linked to the shared libvokpak exactly when KIND is shared.
function(check_linked_kind program)
    execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE dynamic)
    string(REGEX MATCH "NEEDED[^\n]*libvokpak" needed "${dynamic}")
    if(KIND STREQUAL "shared" AND NOT needed)
        message(FATAL_ERROR "${program} does not need libvokpak.so:\n${dynamic}")
    elseif(KIND STREQUAL "static" AND needed)
        message(FATAL_ERROR "${program} needs a shared libvokpak:\n${dynamic}")
    endif()
endfunction()

if(MODE STREQUAL "install")
    # The library alone, of that kind. The static one is built as for a compiler that makes
    # position-dependent code by default (-fno-pie), so that its objects are position-independent
    # only because the project asks for it, and the consumer's shared object (tests/consumer)
    # links it only then.
    file(REMOVE_RECURSE ${WORK_DIR})
    if(KIND STREQUAL "shared")
        set(kind_options ${build_options} -DBUILD_SHARED_LIBS=ON)
    else()
        set(kind_options -G ${GENERATOR} ${toolchain_option} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
            -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -fno-pie"
            "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS} -no-pie" -DBUILD_SHARED_LIBS=OFF)
    endif()
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build ${kind_options}
        -DVOKPAK_BUILD_TOOLS=OFF -DVOKPAK_BUILD_TESTS=OFF)
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
    run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${prefix})

    if(KIND STREQUAL "shared")
        # libvokpak.so -> libvokpak.so.1 -> libvokpak.so.1.0.0, SONAME libvokpak.so.MAJOR, and
        # nothing exported but the public API.
        string(REGEX MATCH "^[0-9]+" major ${VERSION})
        foreach(link IN ITEMS "libvokpak.so:libvokpak.so.${major}"
                              "libvokpak.so.${major}:libvokpak.so.${VERSION}")
            string(REPLACE ":" ";" link ${link})
            list(GET link 0 name)
            list(GET link 1 target)
            file(READ_SYMLINK ${libdir}/${name} got)
            if(NOT got STREQUAL target)
                message(FATAL_ERROR "${libdir}/${name} links to '${got}', not ${target}")
            endif()
        endforeach()
        execute_process(COMMAND ${READELF} -d ${libdir}/libvokpak.so.${VERSION}
            OUTPUT_VARIABLE dynamic)
        if(NOT dynamic MATCHES "SONAME[^\n]*\\[libvokpak\\.so\\.${major}\\]")
            message(FATAL_ERROR "no SONAME libvokpak.so.${major}:\n${dynamic}")
        endif()
        execute_process(COMMAND ${NM} -D --defined-only -C ${libdir}/libvokpak.so.${VERSION}
            OUTPUT_VARIABLE symbols)
        string(REGEX REPLACE "\n$" "" symbols "${symbols}")
        string(REPLACE "\n" ";" symbols "${symbols}")
        # Every strong symbol is of vokpak's public API (a function, or a class's vtable and
        # type information). Weak ones outside it (instantiations from the standard headers,
        # type information a sanitizer asks for) come with the headers used; none may be of the
        # library's internals.
        set(internal "vokpak::detail::|anonymous namespace")
        set(api "^[0-9a-f]+ [A-Z] ((typeinfo|typeinfo name|vtable) for )?vokpak::")
        foreach(symbol IN LISTS symbols)
            if(symbol MATCHES "${internal}"
               OR (NOT symbol MATCHES "^[0-9a-f]+ [VWu] " AND NOT symbol MATCHES "${api}"))
                message(FATAL_ERROR "exported beside the public API: ${symbol}")
            endif()
        endforeach()
        foreach(api IN ITEMS
                "vokpak::version()" "vokpak::pack_file_to(" "vokpak::ibstream::read(")
            string(FIND "${symbols}" "${api}" at)
            if(at EQUAL -1)
                message(FATAL_ERROR "${api} is not exported:\n${symbols}")
            endif()
        endforeach()
    endif()
    if(NOT EXISTS ${libdir}/libvokpak.a)
        message(FATAL_ERROR "no static library ${libdir}/libvokpak.a")
    endif()
    if(KIND STREQUAL "static" AND EXISTS ${libdir}/libvokpak.so)
        message(FATAL_ERROR "a static build installed ${libdir}/libvokpak.so")
    endif()

    # The version file accepts the same major version only.
    foreach(request IN ITEMS "1.0:TRUE" "0.9:FALSE" "2.0:FALSE" "1.9:FALSE")
        string(REPLACE ":" ";" request ${request})
        list(GET request 0 PACKAGE_FIND_VERSION)
        list(GET request 1 want)
        string(REPLACE "." ";" parts ${PACKAGE_FIND_VERSION})
        list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
        unset(PACKAGE_VERSION_COMPATIBLE)
        include(${libdir}/cmake/vokpak/vokpakConfigVersion.cmake)
        if(NOT "${PACKAGE_VERSION_COMPATIBLE}" STREQUAL want)
            message(FATAL_ERROR "version ${PACKAGE_FIND_VERSION}: compatible is "
                                "'${PACKAGE_VERSION_COMPATIBLE}', expected ${want}")
        endif()
    endforeach()

    # vokpak.pc names the prefix installed into.
    file(STRINGS ${libdir}/pkgconfig/vokpak.pc pc_prefix REGEX "^prefix=")
    if(NOT pc_prefix STREQUAL "prefix=${prefix}")
        message(FATAL_ERROR "vokpak.pc has '${pc_prefix}', not prefix=${prefix}")
    endif()

elseif(MODE STREQUAL "tools")
    # This build installed: both tools and their manual pages are there, the tools run from
    # there, and the library is of this build's kind.
    file(REMOVE_RECURSE ${WORK_DIR})
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
    foreach(tool vokpak vokunpak)
        if(NOT EXISTS ${prefix}/share/man/man1/${tool}.1.gz)
            message(FATAL_ERROR "no manual page ${prefix}/share/man/man1/${tool}.1.gz")
        endif()
    endforeach()
    execute_process(COMMAND ${EMULATOR} ${prefix}/bin/vokunpak --help RESULT_VARIABLE status
        OUTPUT_VARIABLE out)
    if(NOT status EQUAL 0 OR NOT out MATCHES "^Usage: vokunpak infile.zvk outfile.obj\n")
        message(FATAL_ERROR "installed vokunpak --help: status ${status}, output:\n${out}")
    endif()
    execute_process(COMMAND ${EMULATOR} ${prefix}/bin/vokunpak --version RESULT_VARIABLE status
        OUTPUT_VARIABLE out)
    if(NOT status EQUAL 0 OR NOT out STREQUAL "vokunpak ${VERSION}\n")
        message(FATAL_ERROR "installed vokunpak --version: status ${status}, output:\n${out}")
    endif()
    execute_process(COMMAND ${EMULATOR} ${prefix}/bin/vokpak RESULT_VARIABLE status OUTPUT_VARIABLE out)
    if(NOT status EQUAL 0 OR NOT out MATCHES "vokpak infile.obj outfile.zvk")
        message(FATAL_ERROR "installed vokpak: status ${status}, output:\n${out}")
    endif()
    if(KIND STREQUAL "shared")
        set(library ${libdir}/libvokpak.so.${VERSION})
    else()
        set(library ${libdir}/libvokpak.a)
    endif()
    if(NOT EXISTS ${library})
        message(FATAL_ERROR "this ${KIND} build did not install ${library}")
    endif()

elseif(MODE STREQUAL "cmake")
    # Only the installed package may be found: not the build tree, not a package registry.
    set(build ${WORK_DIR}/cmake-consumer)
    file(REMOVE_RECURSE ${build})
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${build} ${build_options}
        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
        -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
    run(${CMAKE_COMMAND} --build ${build})
    check_linked_kind(${build}/consumer)
    check_consumer(${build}/consumer)

elseif(MODE STREQUAL "pkgconfig")
    set(build ${WORK_DIR}/pkgconfig-consumer)
    file(REMOVE_RECURSE ${build})
    file(MAKE_DIRECTORY ${build})
    file(READ ${SOURCE_DIR}/README.md readme)
    string(FIND "${readme}" "\n## Library\n" at)
    if(NOT at EQUAL -1)
        string(SUBSTRING "${readme}" ${at} -1 readme)
    endif()
    if(at EQUAL -1 OR NOT readme MATCHES "\n```cpp\n(#include <vokpak/vokpak.hpp>\n[^`]*)```")
        message(FATAL_ERROR "README.md has no C++ example under ## Library")
    endif()
    file(WRITE ${build}/example.cpp "${CMAKE_MATCH_1}")

    # Only this install's vokpak.pc may be found.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${libdir}/pkgconfig
            PKG_CONFIG_PATH= ${PKG_CONFIG} --cflags --libs vokpak
        RESULT_VARIABLE status OUTPUT_VARIABLE pc_flags ERROR_VARIABLE err
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "pkg-config --cflags --libs vokpak failed (${status}): ${err}")
    endif()
    separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
    run(${CXX} ${cxx_flags} -std=c++20 -o ${build}/example ${build}/example.cpp ${pc_flags}
        ${linker_flags})
    check_linked_kind(${build}/example)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir}
            ${EMULATOR} ${build}/example ${SOURCE_DIR}/samples/level1.obj ${build}/level1.zvk
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    include(${SOURCE_DIR}/cmake/codec_paths.cmake)
    vokpak_read_codec_paths(${SOURCE_DIR}/src/vokpak/codec_path_list.hpp)
    list(JOIN vokpak_codec_paths "|" path_names)
    if(NOT status EQUAL 0
       OR NOT out MATCHES "^100 records, 3600 bytes written with the (${path_names}) codec\n$")
        message(FATAL_ERROR "the README example printed (status ${status}):\n${out}${err}")
    endif()
    file(SIZE ${build}/level1.zvk size)
    if(NOT size EQUAL 3600)
        message(FATAL_ERROR "the README example wrote ${size} bytes, not 3600")
    endif()

elseif(MODE STREQUAL "subdirectory")
    # The library alone by default, and the tools too when asked for (only configured then).
    file(REMOVE_RECURSE ${WORK_DIR})
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/library ${build_options}
        -DVOKPAK_SOURCE_DIR=${SOURCE_DIR})
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/library)
    check_consumer(${WORK_DIR}/library/consumer)
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/tools ${build_options}
        -DVOKPAK_SOURCE_DIR=${SOURCE_DIR} -DVOKPAK_BUILD_TOOLS=ON)

else()
    message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
