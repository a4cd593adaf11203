# Makes the Debian packages from the built project in one CPack run, checks what each holds and
# declares, and runs lintian on them when it is installed: any error or warning fails.
# Run as cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCPACK=... -DDPKG_DEB=...
# -DLINTIAN=... (empty when not installed) -DSTATIC_TOOLS=ON|OFF -DSHARED=ON|OFF
# -DBUILD_TYPE=... -DARCH=... (the multiarch name, empty where there is none) -DVERSION=...
# -DHDF5_PLUGIN_DIR=... (where HDF5 itself looks for plugins, empty where the HDF5 filter plugin
# is not built) -P.
cmake_minimum_required(VERSION 3.25)
function(run var)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}${err}")
    endif()
    set(${var} "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
run(ignored ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})

string(REGEX MATCH "^[0-9]+" major ${VERSION})
set(lib_package libvokpak${major})
set(packages vokpak libvokpak-dev)
if(SHARED)
    list(APPEND packages ${lib_package})
endif()
set(plugin_package hdf5-filter-plugin-vokpak-serial)
if(HDF5_PLUGIN_DIR)
    list(APPEND packages ${plugin_package})
endif()
file(GLOB debs RELATIVE ${WORK_DIR} ${WORK_DIR}/*.deb)
list(SORT debs)
set(named "")
foreach(package IN LISTS packages)
    file(GLOB deb RELATIVE ${WORK_DIR} ${WORK_DIR}/${package}_${VERSION}-1_*.deb)
    list(APPEND named ${deb})
endforeach()
list(SORT named)
list(LENGTH packages count)
list(LENGTH debs found)
if(NOT found EQUAL count OR NOT named STREQUAL debs)
    message(FATAL_ERROR "expected one package each of ${packages} (${VERSION}-1), found: ${debs}")
endif()

if(ARCH)
    set(libdir usr/lib/${ARCH})
else()
    set(libdir usr/lib)
endif()
if(BUILD_TYPE)
    string(TOLOWER ${BUILD_TYPE} config)
else()
    set(config noconfig)
endif()

# The files (not directories) each package must hold, and nothing else.
foreach(package IN LISTS packages)
    set(files_${package}
        usr/share/doc/${package}/changelog.Debian.gz
        usr/share/doc/${package}/copyright
        usr/share/lintian/overrides/${package})
endforeach()
list(APPEND files_vokpak usr/bin/vokpak usr/bin/vokunpak
    usr/share/man/man1/vokpak.1.gz usr/share/man/man1/vokunpak.1.gz)
file(GLOB headers RELATIVE ${SOURCE_DIR}/include/vokpak ${SOURCE_DIR}/include/vokpak/*.hpp
    ${SOURCE_DIR}/include/vokpak/*.h)
foreach(header IN LISTS headers ITEMS version.hpp)
    list(APPEND files_libvokpak-dev usr/include/vokpak/${header})
endforeach()
list(APPEND files_libvokpak-dev
    ${libdir}/libvokpak.a
    ${libdir}/pkgconfig/vokpak.pc
    ${libdir}/cmake/vokpak/vokpakConfig.cmake
    ${libdir}/cmake/vokpak/vokpakConfigVersion.cmake
    ${libdir}/cmake/vokpak/vokpakTargets.cmake
    ${libdir}/cmake/vokpak/vokpakTargets-${config}.cmake)
# The plugin lies where HDF5 looks for plugins, as HDF5's own build says.
string(REGEX REPLACE "^/" "" plugin_dir "${HDF5_PLUGIN_DIR}")
list(APPEND files_${plugin_package} ${plugin_dir}/libh5vokpak.so)
if(SHARED)
    list(APPEND files_libvokpak-dev "${libdir}/libvokpak.so -> libvokpak.so.${major}")
    list(APPEND files_${lib_package} "${libdir}/libvokpak.so.${major} -> libvokpak.so.${VERSION}"
        ${libdir}/libvokpak.so.${VERSION})
endif()

# Control fields: Depends as `want_depends` (a regular expression) for each package.
if(STATIC_TOOLS)
    set(depends_vokpak "^$")
else()
    set(depends_vokpak "libc6.*libstdc\\+\\+6")
endif()
if(SHARED)
    set(depends_libvokpak-dev "^${lib_package} \\(= ${VERSION}-1\\)$")
    set(depends_${lib_package} "libc6.*libstdc\\+\\+6")
else()
    set(depends_libvokpak-dev "^$")
endif()
set(depends_${plugin_package} "libc6.*libhdf5-[0-9].*libstdc\\+\\+6")
set(section_${plugin_package} science)
set(section_vokpak utils)
set(section_libvokpak-dev libdevel)
set(section_${lib_package} libs)

set(dep5 https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/)
foreach(package IN LISTS packages)
    file(GLOB deb ${WORK_DIR}/${package}_*.deb)
    foreach(field Package Version Section Maintainer Depends Description)
        run(value ${DPKG_DEB} --field ${deb} ${field})
        string(REGEX REPLACE "\n$" "" ${field} "${value}")
    endforeach()
    if(NOT Package STREQUAL package OR NOT Version STREQUAL "${VERSION}-1"
       OR NOT Section STREQUAL section_${package}
       OR NOT Maintainer MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$"
       OR Maintainer MATCHES "@localhost"
       OR NOT Depends MATCHES "${depends_${package}}"
       OR NOT Description MATCHES "^[^\n]+\n [^\n]+")
        message(FATAL_ERROR "${deb}: Package '${Package}', Version '${Version}', Section "
            "'${Section}', Maintainer '${Maintainer}', Depends '${Depends}', Description:\n"
            "${Description}")
    endif()

    run(contents ${DPKG_DEB} --contents ${deb})
    string(REGEX REPLACE "\n$" "" contents "${contents}")
    string(REPLACE "\n" ";" contents "${contents}")
    set(files "")
    foreach(line IN LISTS contents)
        # Directories end in "/".
        if(line MATCHES " \\./([^ ]*[^/ ]( -> [^ ]+)?)$")
            list(APPEND files "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    list(SORT files)
    set(want ${files_${package}})
    list(SORT want)
    if(NOT files STREQUAL want)
        string(REPLACE ";" "\n  " files "${files}")
        string(REPLACE ";" "\n  " want "${want}")
        message(FATAL_ERROR "${deb} holds:\n  ${files}\nexpected:\n  ${want}")
    endif()

    # The copyright file is in the machine-readable format.
    run(ignored ${DPKG_DEB} -x ${deb} ${WORK_DIR}/root)
    file(STRINGS ${WORK_DIR}/root/usr/share/doc/${package}/copyright format LIMIT_COUNT 1)
    if(NOT format STREQUAL "Format: ${dep5}")
        message(FATAL_ERROR "${package}: the copyright file begins '${format}'")
    endif()
endforeach()

# Every package's Architecture is that of the packaged tool, as its ELF header gives it
# (e_machine, in the byte order EI_DATA names): a cross build packages for its target.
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
foreach(package IN LISTS packages)
    file(GLOB deb ${WORK_DIR}/${package}_${VERSION}-1_*.deb)
    run(architecture ${DPKG_DEB} --field ${deb} Architecture)
    if(NOT architecture STREQUAL "${debian_of_${machine}}\n")
        message(FATAL_ERROR "${package}: Architecture '${architecture}' for a tool of ELF machine "
                            "0x${machine}")
    endif()
endforeach()

# vokpak.pc names the packages' prefix, and the shared library declares its shlibs and trigger.
file(STRINGS ${WORK_DIR}/root/${libdir}/pkgconfig/vokpak.pc pc_prefix REGEX "^prefix=")
if(NOT pc_prefix STREQUAL "prefix=/usr")
    message(FATAL_ERROR "the packaged vokpak.pc has '${pc_prefix}', not prefix=/usr")
endif()
if(SHARED)
    file(GLOB deb ${WORK_DIR}/${lib_package}_*.deb)
    run(shlibs ${DPKG_DEB} --info ${deb} shlibs)
    run(triggers ${DPKG_DEB} --info ${deb} triggers)
    if(NOT shlibs STREQUAL "libvokpak ${major} ${lib_package} (>= ${VERSION}-1)\n"
       OR NOT triggers STREQUAL "activate-noawait ldconfig\n")
        message(FATAL_ERROR "${lib_package}: shlibs '${shlibs}', triggers '${triggers}'")
    endif()
endif()

if(LINTIAN)
    file(GLOB debs ${WORK_DIR}/*.deb)
    execute_process(COMMAND ${LINTIAN} --fail-on error,warning ${debs}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "lintian (status ${status}):\n${out}${err}")
    endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
