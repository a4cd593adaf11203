# The library as its users meet it: installed static or shared, found by CMake or by pkg-config,
# or built from a copy of the tree through add_subdirectory(); and this build installed.
# Run as cmake -DMODE=... -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX=...
# "-DCXX_FLAGS=..." -DCC=... "-DC_FLAGS=..." "-DLINKER_FLAGS=..." -DBUILD_TYPE=... -DLIBDIR=... -DVERSION=... -P, with
#   MODE=install       KIND=static|shared NM=... READELF=...: builds the library alone of that
#                      kind, installs it into WORK_DIR/prefix and checks what was installed;
#   MODE=cmake         KIND=... READELF=...: builds and runs tests/consumer against that install;
#   MODE=pkgconfig     KIND=... READELF=... PKG_CONFIG=... CC=... "C_FLAGS=...": builds the programs
#                      of examples/, C++ and C (C99, strict warnings as errors), with
#                      pkg-config and one compiler call, and runs them;
#   MODE=abi           ABIDIFF=... READELF=... CXX_ID=...: compares the shared install's libvokpak.so with
#                      the ABI of 1.1.0 kept in tests/abi/, its public headers alone;
#   MODE=tools         KIND=this build's kind HDF5_PLUGIN_DIR=where the HDF5 filter plugin
#                      goes (empty where it is not built): installs this build, tools, manual
#                      pages and plugin too;
#   MODE=subdirectory  builds and runs tests/consumer with the tree added as a subdirectory.
# Everything is built with the project's own compilers, flags and toolchain file (-DTOOLCHAIN=...),
# which a library built with sanitizers or for another processor needs, and every program built
# runs through the emulator of a cross build (-DEMULATOR=...).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

set(prefix ${WORK_DIR}/prefix)
set(libdir ${prefix}/${LIBDIR})
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
separate_arguments(EMULATOR UNIX_COMMAND "${EMULATOR}")
set(toolchain_option "")
if(TOOLCHAIN)
    set(toolchain_option -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
# A library built with clang's sanitizers needs their C++ parts, and with them the C++ runtime,
# which the compiler brings to a C++ program's link only: a C program's link names them.
set(c_sanitizer_runtime "")
if("${C_FLAGS} ${LINKER_FLAGS}" MATCHES "-fsanitize" AND CC MATCHES "clang")
    set(c_sanitizer_runtime -fsanitize-link-c++-runtime -lstdc++)
endif()
list(JOIN c_sanitizer_runtime " " c_sanitizer_words)
set(build_options -G ${GENERATOR} ${toolchain_option} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_C_FLAGS=${C_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    "-DCMAKE_SHARED_LINKER_FLAGS=${LINKER_FLAGS}"
    "-DCMAKE_C_STANDARD_LIBRARIES=${c_sanitizer_words}")

# What tests/consumer's programs print: the counting record's block, the record restored, and
# the versions: of the headers and the library for the C++ program, of the library for the C one.
set(counting_record_lines "00 01 81 02 01 A1 04 01 C1 06 01 E1 08 02 02 0A 02 22 0C 02 42 0E 02 62 10 12 82 12 12 A2 14 12 C2 16 12 E2
00 00 02 00 04 00 06 00 08 00 0A 00 0C 00 0E 00 10 10 12 10 14 10 16 10 18 10 1A 10 1C 10 1E 10 20 20 22 20 24 20 26 20 28 20 2A 20 2C 20 2E 20
")
set(consumer_output "${counting_record_lines}headers ${VERSION} ${VERSION}, library ${VERSION}\n")
set(c_consumer_output "${counting_record_lines}library ${VERSION}\n")

# Runs tests/consumer's programs in `dir` (both, or those named after it) and fails unless they
# print what they should.
function(check_consumer dir)
    set(programs ${ARGN})
    if(NOT programs)
        set(programs consumer c_consumer)
    endif()
    foreach(program IN LISTS programs)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir}
                ${EMULATOR} ${dir}/${program}
            RESULT_VARIABLE status OUTPUT_VARIABLE out)
        if(NOT status EQUAL 0 OR NOT out STREQUAL ${program}_output)
            message(FATAL_ERROR "${dir}/${program} printed (status ${status}):\n${out}"
                                "expected:\n${${program}_output}")
        endif()
    endforeach()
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
        # libvokpak.so -> libvokpak.so.MAJOR -> libvokpak.so.VERSION, SONAME libvokpak.so.MAJOR,
        # and nothing exported but the public API.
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
        # type information, or a function of the C interface). Weak ones outside it
        # (instantiations from the standard headers, type information a sanitizer asks for)
        # come with the headers used; none may be of the library's internals.
        set(internal "vokpak::detail::|anonymous namespace")
        set(api "^[0-9a-f]+ [A-Z] (((typeinfo|typeinfo name|vtable) for )?vokpak::|vokpak_[a-z_]+$)")
        foreach(symbol IN LISTS symbols)
            if(symbol MATCHES "${internal}"
               OR (NOT symbol MATCHES "^[0-9a-f]+ [VWu] " AND NOT symbol MATCHES "${api}"))
                message(FATAL_ERROR "exported beside the public API: ${symbol}")
            endif()
        endforeach()
        foreach(api IN ITEMS
                "vokpak::version()" "vokpak::pack_file_to(" "vokpak::ibstream::read("
                "vokpak::packer::update(" "vokpak::error_category()")
            string(FIND "${symbols}" "${api}" at)
            if(at EQUAL -1)
                message(FATAL_ERROR "${api} is not exported:\n${symbols}")
            endif()
        endforeach()
        # Every symbol of 1.0 is still there: 1.1 only adds to the ABI of libvokpak.so.1.
        execute_process(COMMAND ${NM} -D --defined-only ${libdir}/libvokpak.so.${VERSION}
            OUTPUT_VARIABLE mangled)
        string(PREPEND mangled "\n")
        file(STRINGS ${SOURCE_DIR}/tests/abi/libvokpak-1.0.symbols kept REGEX "^[^#]")
        foreach(symbol IN LISTS kept)
            if(NOT mangled MATCHES "\n[0-9a-f]+ [A-Za-z] ${symbol}\n")
                message(FATAL_ERROR "${symbol} of libvokpak 1.0 is no longer exported")
            endif()
        endforeach()
        foreach(api IN ITEMS vokpak_version vokpak_pack_file vokpak_stream_update)
            if(NOT symbols MATCHES "(^|;)[0-9a-f]+ T ${api}(;|$)")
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
    foreach(request IN ITEMS "1.0:TRUE" "1.1:TRUE" "0.9:FALSE" "2.0:FALSE" "1.9:FALSE")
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

elseif(MODE STREQUAL "abi")
    # The C and C++ ABI of libvokpak.so.1 as released in 1.1.0, its public types and symbols
    # alone (abidw --headers-dir), against this tree's shared library: a symbol or type of 1.1.0
    # removed or changed fails; one added is fine. What cannot be compared is a skip, with why.
    if(NOT ABIDIFF)
        message("ABI check skipped: no abidiff (Debian package abigail-tools)")
        return()
    endif()
    set(library ${libdir}/libvokpak.so.${VERSION})
    execute_process(COMMAND ${READELF} -h -S ${library} OUTPUT_VARIABLE sections)
    if(NOT sections MATCHES "Machine: +Advanced Micro Devices X86-64")
        message("ABI check skipped: the ABI kept is that of x86-64 Linux")
        return()
    endif()
    # Clang describes the same classes otherwise in its debug information (its destructors, for
    # one), which abidiff would take for changes.
    if(NOT CXX_ID STREQUAL "GNU")
        message("ABI check skipped: the ABI kept was read from GCC's debug information, "
                "not ${CXX_ID}'s")
        return()
    endif()
    if(NOT sections MATCHES "\\.debug_info")
        message("ABI check skipped: the library has no debug information to read its types from "
                "(build type '${BUILD_TYPE}')")
        return()
    endif()
    execute_process(COMMAND ${ABIDIFF} --no-added-syms --drop-private-types
            --hd2 ${prefix}/include/vokpak ${SOURCE_DIR}/tests/abi/libvokpak-1.1.0.abi ${library}
        RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "libvokpak.so.${VERSION} breaks the ABI of 1.1.0 (abidiff status "
                            "${status}):\n${report}${err}")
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
    if(HDF5_PLUGIN_DIR AND NOT EXISTS ${prefix}/${HDF5_PLUGIN_DIR}/libh5vokpak.so)
        message(FATAL_ERROR "no HDF5 filter plugin ${prefix}/${HDF5_PLUGIN_DIR}/libh5vokpak.so")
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
    check_linked_kind(${build}/c_consumer)
    check_consumer(${build})
    # A project that enables C alone links the C program with the C compiler's driver.
    set(build ${WORK_DIR}/cmake-c-consumer)
    file(REMOVE_RECURSE ${build})
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${build} ${build_options}
        -DVOKPAK_CONSUMER_C_ONLY=ON -DCMAKE_PREFIX_PATH=${prefix}
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
    run(${CMAKE_COMMAND} --build ${build})
    check_linked_kind(${build}/c_consumer)
    check_consumer(${build} c_consumer)

elseif(MODE STREQUAL "pkgconfig")
    set(build ${WORK_DIR}/pkgconfig-consumer)
    file(REMOVE_RECURSE ${build})
    file(MAKE_DIRECTORY ${build})

    # pkg-config's words for a link of this kind; only this install's vokpak.pc may be found.
    function(pc_flags var)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${libdir}/pkgconfig
                PKG_CONFIG_PATH= ${PKG_CONFIG} ${ARGN} --cflags --libs vokpak
            RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE err
            OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "pkg-config ${ARGN} --cflags --libs vokpak failed (${status}): ${err}")
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        set(${var} ${flags} PARENT_SCOPE)
    endfunction()
    pc_flags(cxx_pc)
    # A C program linked to the static library names the C++ runtime through --static.
    if(KIND STREQUAL "static")
        pc_flags(c_pc --static)
    else()
        pc_flags(c_pc)
    endif()
    separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")

    # Every C++ and C program of examples/, built and run: a file example on the sample and on a
    # missing input, a streaming one on the sample (silent) and on it with bytes after the last record.
    file(READ ${SOURCE_DIR}/samples/level1.zvk.sha256 checksum)
    string(REGEX MATCH "^[0-9a-f]+" checksum "${checksum}")
    file(COPY_FILE ${SOURCE_DIR}/samples/level1.obj ${build}/ragged.obj)
    file(APPEND ${build}/ragged.obj "ragged")
    include(${SOURCE_DIR}/cmake/codec_paths.cmake)
    vokpak_read_codec_paths(${SOURCE_DIR}/src/lib/codec/codec_path_list.hpp)
    list(JOIN vokpak_codec_paths "|" path_names)
    # pkg-config gives the headers as -I, not as system headers, so they meet the caller's
    # warnings: the strict ones a careful project turns on.
    set(strict_warnings -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror)
    file(GLOB examples RELATIVE ${SOURCE_DIR}/examples ${SOURCE_DIR}/examples/*.cpp
         ${SOURCE_DIR}/examples/*.c)
    # The HDF5 program is built and run by the HDF5 plugin's tests (tests/hdf5/).
    list(REMOVE_ITEM examples hdf5_filter.c)
    list(SORT examples)
    if(NOT examples STREQUAL "pack_file.c;pack_file.cpp;pack_stream.c;pack_stream.cpp")
        message(FATAL_ERROR "examples/ holds ${examples}: each needs its run here")
    endif()
    foreach(example IN LISTS examples)
        string(REGEX MATCH "^pack_([a-z]+)\\.([a-z]+)$" matched ${example})
        set(what ${CMAKE_MATCH_1})
        set(language ${CMAKE_MATCH_2})
        set(program ${build}/${what}-${language})
        set(source ${SOURCE_DIR}/examples/${example})
        if(language STREQUAL "cpp")
            run(${CXX} ${cxx_flags} -std=c++20 ${strict_warnings} -o ${program} ${source}
                ${cxx_pc} ${linker_flags})
        else()
            run(${CC} ${c_flags} -std=c99 ${strict_warnings} -o ${program}
                ${source} ${c_pc} ${linker_flags} ${c_sanitizer_runtime})
        endif()
        check_linked_kind(${program})

        if(what STREQUAL "file")
            execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir}
                    ${EMULATOR} ${program} ${SOURCE_DIR}/samples/level1.obj ${program}.zvk
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
            if(NOT status EQUAL 0
               OR NOT out MATCHES "^100 records, 3600 bytes written with the (${path_names}) codec\n$")
                message(FATAL_ERROR "${program} printed (status ${status}):\n${out}${err}")
            endif()
            file(SHA256 ${program}.zvk got)
            if(NOT got STREQUAL checksum)
                message(FATAL_ERROR "${program} wrote ${program}.zvk, SHA-256 ${got}, not ${checksum}")
            endif()
            execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir}
                    ${EMULATOR} ${program} ${build}/missing.obj ${build}/missing.zvk
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
            if(NOT status EQUAL 1 OR NOT out STREQUAL ""
               OR NOT err STREQUAL "not packed: ${build}/missing.obj: No such file or directory\n")
                message(FATAL_ERROR "${program} on a missing input (status ${status}):\n${out}${err}")
            endif()
        else()
            foreach(input_left IN ITEMS "${SOURCE_DIR}/samples/level1.obj:0" "${build}/ragged.obj:6")
                string(REPLACE ":" ";" input_left ${input_left})
                list(GET input_left 0 input)
                list(GET input_left 1 left)
                execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir}
                        ${EMULATOR} ${program} INPUT_FILE ${input} OUTPUT_FILE ${program}.zvk
                    RESULT_VARIABLE status ERROR_VARIABLE err)
                file(SHA256 ${program}.zvk got)
                # A line on standard error only when bytes were left out.
                set(said "${left} bytes after the last record not packed\n")
                if(left EQUAL 0)
                    set(said "")
                endif()
                if(NOT status EQUAL 0 OR NOT got STREQUAL checksum OR NOT err STREQUAL said)
                    message(FATAL_ERROR "${program} < ${input}: status ${status}, SHA-256 ${got} "
                                        "(not ${checksum}?), standard error:\n${err}")
                endif()
            endforeach()
            # An output that cannot be written fails the run, though the bytes of a small input
            # wait in the C library's buffer until the end.
            execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir}
                    ${EMULATOR} ${program} INPUT_FILE ${SOURCE_DIR}/samples/level1.obj
                    OUTPUT_FILE /dev/full
                RESULT_VARIABLE status ERROR_VARIABLE err)
            if(NOT status EQUAL 1)
                message(FATAL_ERROR
                        "${program} > /dev/full: status ${status}, standard error:\n${err}")
            endif()
        endif()
    endforeach()

elseif(MODE STREQUAL "subdirectory")
    # The library alone by default, and the tools too when asked for (only configured then).
    file(REMOVE_RECURSE ${WORK_DIR})
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/library ${build_options}
        -DVOKPAK_SOURCE_DIR=${SOURCE_DIR})
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/library)
    check_consumer(${WORK_DIR}/library)
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/tools ${build_options}
        -DVOKPAK_SOURCE_DIR=${SOURCE_DIR} -DVOKPAK_BUILD_TOOLS=ON)

else()
    message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
