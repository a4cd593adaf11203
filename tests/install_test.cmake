# Installs the built project into a fresh prefix, then builds and runs a program outside the
# project against it with find_package(vokpak), as any user of the library would.
# Run as cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX=...
# -DCXX_FLAGS=... -DLINKER_FLAGS=... [-DTOOLCHAIN=... -DEMULATOR=...] -P; the consumer is built
# with the project's own compiler, flags and toolchain file, which a library built with
# sanitizers or for another processor needs, and every program built runs through the emulator
# of a cross build.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(toolchain_option "")
if(TOOLCHAIN)
    set(toolchain_option -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# Only the installed package may be found: not the build tree, not a package registry.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK_DIR}/build -G ${GENERATOR}
    ${toolchain_option} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
execute_process(COMMAND ${EMULATOR} ${WORK_DIR}/build/consumer RESULT_VARIABLE status
    OUTPUT_VARIABLE out)
set(expected "00 01 81 02 01 A1 04 01 C1 06 01 E1 08 02 02 0A 02 22 0C 02 42 0E 02 62 10 12 82 12 12 A2 14 12 C2 16 12 E2
00 00 02 00 04 00 06 00 08 00 0A 00 0C 00 0E 00 10 10 12 10 14 10 16 10 18 10 1A 10 1C 10 1E 10 20 20 22 20 24 20 26 20 28 20 2A 20 2C 20 2E 20
")
if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "consumer printed (status ${status}):\n${out}expected:\n${expected}")
endif()

# The version file accepts the same major version only.
file(GLOB version_file ${prefix}/lib*/cmake/vokpak/vokpakConfigVersion.cmake
    ${prefix}/lib*/*/cmake/vokpak/vokpakConfigVersion.cmake)
foreach(request IN ITEMS "1.0:TRUE" "0.9:FALSE" "2.0:FALSE" "1.9:FALSE")
    string(REPLACE ":" ";" request ${request})
    list(GET request 0 PACKAGE_FIND_VERSION)
    list(GET request 1 want)
    string(REPLACE "." ";" parts ${PACKAGE_FIND_VERSION})
    list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
    unset(PACKAGE_VERSION_COMPATIBLE)
    include(${version_file})
    if(NOT "${PACKAGE_VERSION_COMPATIBLE}" STREQUAL want)
        message(FATAL_ERROR "version ${PACKAGE_FIND_VERSION}: compatible is "
                            "'${PACKAGE_VERSION_COMPATIBLE}', expected ${want}")
    endif()
endforeach()

# Both tools and their manual pages are installed, and the tools run from there.
foreach(tool vokpak vokunpak)
    if(NOT EXISTS ${prefix}/share/man/man1/${tool}.1)
        message(FATAL_ERROR "no manual page ${prefix}/share/man/man1/${tool}.1")
    endif()
endforeach()
execute_process(COMMAND ${EMULATOR} ${prefix}/bin/vokunpak --help RESULT_VARIABLE status
    OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "^Usage: vokunpak infile.zvk outfile.obj\n")
    message(FATAL_ERROR "installed vokunpak --help: status ${status}, output:\n${out}")
endif()
execute_process(COMMAND ${EMULATOR} ${prefix}/bin/vokpak RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "vokpak infile.obj outfile.zvk")
    message(FATAL_ERROR "installed vokpak: status ${status}, output:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
