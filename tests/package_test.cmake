# Makes the Debian package from the built project and checks what it holds and declares.
# Run as cmake -DBUILD_DIR=... -DWORK_DIR=... -DCPACK=... -DDPKG_DEB=... -P.
function(run var)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}${err}")
    endif()
    set(${var} "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
run(ignored ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
file(GLOB deb ${WORK_DIR}/vokpak_*.deb)
list(LENGTH deb count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one vokpak_*.deb in ${WORK_DIR}, found: ${deb}")
endif()

run(package ${DPKG_DEB} --field ${deb} Package)
run(maintainer ${DPKG_DEB} --field ${deb} Maintainer)
run(depends ${DPKG_DEB} --field ${deb} Depends)
# Static tools need no shared library; dynamically linked ones need at least the C and C++
# runtimes.
if(STATIC_TOOLS)
    set(depends_ok TRUE)
    if(NOT depends STREQUAL "" AND NOT depends STREQUAL "\n")
        set(depends_ok FALSE)
    endif()
elseif(depends MATCHES "libc6" AND depends MATCHES "libstdc\\+\\+6")
    set(depends_ok TRUE)
else()
    set(depends_ok FALSE)
endif()
if(NOT package STREQUAL "vokpak\n" OR NOT maintainer MATCHES ".+<.+>" OR NOT depends_ok)
    message(FATAL_ERROR "control fields: Package '${package}' Maintainer '${maintainer}' "
                        "Depends '${depends}'")
endif()

# The Architecture field is that of the packaged tool, as its ELF header gives it (e_machine, in
# the byte order EI_DATA names).
run(architecture ${DPKG_DEB} --field ${deb} Architecture)
run(ignored ${DPKG_DEB} --extract ${deb} ${WORK_DIR}/root)
file(READ ${WORK_DIR}/root/usr/bin/vokpak header LIMIT 20 HEX)
string(SUBSTRING "${header}" 10 2 byte_order)
string(SUBSTRING "${header}" 36 2 first)
string(SUBSTRING "${header}" 38 2 second)
if(byte_order STREQUAL "01")
    set(machine "${second}${first}")
else()
    set(machine "${first}${second}")
endif()
set(debian_of_003e amd64)
set(debian_of_00b7 arm64)
set(debian_of_0016 s390x)
set(debian_of_0003 i386)
if(NOT architecture STREQUAL "${debian_of_${machine}}\n")
    message(FATAL_ERROR "Architecture '${architecture}' for a tool of ELF machine 0x${machine}")
endif()

run(contents ${DPKG_DEB} --contents ${deb})
foreach(path IN ITEMS
        "\\./usr/bin/vokpak\n" "\\./usr/bin/vokunpak\n"
        "\\./usr/lib/([^/]+/)?libvokpak\\.a\n"
        "\\./usr/include/vokpak/vokpak\\.hpp\n" "\\./usr/include/vokpak/file_engine\\.hpp\n"
        "\\./usr/lib/([^/]+/)?cmake/vokpak/vokpakConfig\\.cmake\n"
        "\\./usr/lib/([^/]+/)?cmake/vokpak/vokpakConfigVersion\\.cmake\n"
        "\\./usr/lib/([^/]+/)?cmake/vokpak/vokpakTargets\\.cmake\n"
        "\\./usr/share/man/man1/vokpak\\.1(\\.gz)?\n" "\\./usr/share/man/man1/vokunpak\\.1(\\.gz)?\n")
    if(NOT contents MATCHES " ${path}")
        message(FATAL_ERROR "the package lacks ${path}; it holds:\n${contents}")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
