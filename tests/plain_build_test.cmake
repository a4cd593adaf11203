# The plain `cmake -S . -B build && cmake --build build` on a machine without GoogleTest or
# Google Benchmark (CMake told not to find them): configure says in one line that the tests are
# left out and which package brings them, and the library and both tools build and run.
# Run as cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX=... -DCC=... -P
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} --no-warn-unused-cli
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure without GoogleTest failed (${status}):\n${out}${err}")
endif()
string(REGEX MATCHALL "[^\n]*vokpak:[^\n]*" lines "${out}")
string(CONCAT expected "-- vokpak: the tests are left out, GoogleTest was not found (Debian "
       "package libgtest-dev); the library and the tools are built")
if(NOT lines STREQUAL expected)
    message(FATAL_ERROR "configure said '${lines}', not '${expected}':\n${out}")
endif()
# The shared machine's cores, unless the caller chose.
if(NOT DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    set(ENV{CMAKE_BUILD_PARALLEL_LEVEL} 4)
endif()
run(${CMAKE_COMMAND} --build ${build})

file(COPY_FILE ${SOURCE_DIR}/samples/level1.obj ${WORK_DIR}/level1.obj)
run(${build}/vokpak ${WORK_DIR}/level1.obj)
file(SHA256 ${WORK_DIR}/level1.zvk got)
file(READ ${SOURCE_DIR}/samples/level1.zvk.sha256 checksum)
string(REGEX MATCH "^[0-9a-f]+" checksum "${checksum}")
if(NOT got STREQUAL checksum)
    message(FATAL_ERROR "the plain build's vokpak wrote SHA-256 ${got}, not ${checksum}")
endif()
run(${build}/vokunpak ${WORK_DIR}/level1.zvk ${WORK_DIR}/restored.obj)
if(NOT EXISTS ${build}/libvokpak.a OR EXISTS ${build}/tests)
    message(FATAL_ERROR "the plain build without GoogleTest has no library or has tests")
endif()
