# A preset's toolchain that is not installed stops the configure with one error, which names the
# Debian packages to install; once the toolchain is there, the same build directory configures
# without being removed. Each toolchain is tried through a toolchain file of the test's own that
# stands for the preset's with its compiler (or emscripten) missing until a mark file exists, as
# after installing the package.
# Run as cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DMAKE_PROGRAM=... -P
cmake_minimum_required(VERSION 3.25)

set(toolchains ${SOURCE_DIR}/cmake/toolchains)
# NAME, the Debian packages the preset's toolchain names, and what stands for it while missing.
set(cases linux-aarch64 windows-x64 wasm)
set(linux-aarch64_packages "g++-aarch64-linux-gnu qemu-user")
set(linux-aarch64_missing [[
set(VOKPAK_LINUX_TRIPLET aarch64-none-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VOKPAK_LINUX_PACKAGES g++-aarch64-linux-gnu qemu-user)
include(@toolchains@/linux-common.cmake)]])
set(windows-x64_packages "g++-mingw-w64-x86-64-posix wine wine64")
set(windows-x64_missing [[
set(VOKPAK_MINGW_TRIPLET x86_64-none-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VOKPAK_MINGW_PACKAGES g++-mingw-w64-x86-64-posix wine wine64)
set(VOKPAK_WINE wine)
include(@toolchains@/windows-common.cmake)]])
set(wasm_packages "emscripten nodejs")
set(wasm_missing [[
set(VOKPAK_EMSCRIPTEN @WORK_DIR@/no-emscripten)
include(@toolchains@/wasm.cmake)]])

file(REMOVE_RECURSE ${WORK_DIR})
foreach(name IN LISTS cases)
    set(dir ${WORK_DIR}/${name})
    string(CONFIGURE "${${name}_missing}" missing @ONLY)
    file(WRITE ${dir}/toolchain.cmake
        "if(EXISTS \${CMAKE_CURRENT_LIST_DIR}/installed)\n"
        "    include(${toolchains}/${name}.cmake)\nelse()\n${missing}\nendif()\n")
    set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir}/build -G ${GENERATOR}
        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_TOOLCHAIN_FILE=${dir}/toolchain.cmake
        -DVOKPAK_BUILD_TESTS=OFF)
    execute_process(COMMAND ${configure} RESULT_VARIABLE status OUTPUT_VARIABLE out
        ERROR_VARIABLE err)
    string(REGEX MATCHALL "CMake Error" errors "${err}")
    list(LENGTH errors count)
    string(REGEX REPLACE "[ \n]+" " " said "${err}")
    string(FIND "${said}" "was not found; install the Debian package(s) ${${name}_packages}" at)
    if(status EQUAL 0 OR NOT count EQUAL 1 OR at EQUAL -1)
        message(FATAL_ERROR "${name}, its toolchain missing: not one error naming "
                            "${${name}_packages} (status ${status}):\n${out}${err}")
    endif()
    # Where the preset's own toolchain is installed, it configures in the same directory.
    file(TOUCH ${dir}/installed)
    execute_process(COMMAND ${configure} RESULT_VARIABLE status OUTPUT_VARIABLE out
        ERROR_VARIABLE err)
    if(status EQUAL 0)
        message("${name}: configured again once its toolchain was there")
    elseif(err MATCHES "was not found; install the Debian package")
        message("vokpak: ${name} not configured again, its toolchain is not installed here")
    else()
        message(FATAL_ERROR "${name}: the directory of a configure without the toolchain "
                            "does not configure with it (status ${status}):\n${out}${err}")
    endif()
endforeach()
