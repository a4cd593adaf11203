# The Debian packages, one per install component, from one run of `cpack -G DEB` in the build
# directory: vokpak (the tools), libvokpak-dev (everything to build against the library), in a
# shared build libvokpakMAJOR (the shared library), and where HDF5 is found
# hdf5-filter-plugin-vokpak-serial (the HDF5 filter plugin). Each carries its own copyright file and
# changelog under /usr/share/doc/PACKAGE; those are installed only into the packages.
set(VOKPAK_PACKAGE_MAINTAINER "vokpak developers <vokpak@example.org>"
    CACHE STRING "The Maintainer field of the Debian packages, \"Name <address>\"")
set(VOKPAK_DEBIAN_REVISION 1 CACHE STRING "The Debian revision of the packages' version")
set(VOKPAK_DEBIAN_VERSION ${PROJECT_VERSION}-${VOKPAK_DEBIAN_REVISION})

# The copyright file in Debian's machine-readable format, its licence text taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE vokpak_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" vokpak_match "${vokpak_license}")
set(VOKPAK_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${vokpak_license}" "Permission is hereby granted" vokpak_start)
string(SUBSTRING "${vokpak_license}" ${vokpak_start} -1 vokpak_license)
string(STRIP "${vokpak_license}" vokpak_license)
string(REPLACE "\n\n" "\n.\n" vokpak_license "${vokpak_license}")
string(REPLACE "\n" "\n " VOKPAK_LICENSE_BODY " ${vokpak_license}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
    ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
    ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
vokpak_gzip(${PROJECT_BINARY_DIR}/debian/changelog.Debian
    ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
add_custom_target(vokpak_debian_changelog ALL
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
# Each package's lintian overrides, with the reason for each; the statically linked tools are
# on purpose (docs/building.md, Debian packages).
foreach(component IN LISTS vokpak_components)
    set(vokpak_package ${vokpak_package_${component}})
    set(overrides ${PROJECT_BINARY_DIR}/debian/${component}.lintian-overrides)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides.in ${overrides} @ONLY)
    if(component STREQUAL "tools" AND VOKPAK_STATIC_TOOL)
        file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/static-tools.lintian-overrides more)
        file(APPEND ${overrides} "${more}")
    elseif(component STREQUAL "lib")
        file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/shared-library.lintian-overrides more)
        string(CONFIGURE "${more}" more @ONLY)
        file(APPEND ${overrides} "${more}")
    endif()
    install(FILES ${PROJECT_BINARY_DIR}/debian/copyright
        ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${vokpak_package}
        COMPONENT ${component} EXCLUDE_FROM_ALL)
    install(FILES ${overrides}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${vokpak_package}
        COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vokpak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install runs with DESTDIR and the real prefix, so that vokpak.pc says /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${vokpak_components})
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VOKPAK_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VOKPAK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(VOKPAK_DPKG_SHLIBDEPS dpkg-shlibdeps)

# Descriptions: the first line is the synopsis, the others the long description as it stands.
# Each package has a synopsis of its own, so there is no summary for CPack to put before them.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(vokpak_about
    "vokpak packs a file of 48-byte records into a file of 36-byte blocks: of"
    "every byte pair it keeps the first byte and the high half of the second."
    "vokunpak restores the records from the blocks, the dropped halves 0.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${vokpak_package_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
string(JOIN "\n" CPACK_DEBIAN_TOOLS_DESCRIPTION
    "pack 48-byte records into 36-byte blocks and back"
    ${vokpak_about} ""
    "This package holds the two tools and their manual pages.")
# The target's architecture, which on a cross build is not the build machine's; another processor
# keeps CPack's own answer.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^s390x$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE s390x)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
# Statically linked tools depend on no shared library. Otherwise the dependencies come from the
# libraries the tools really link, where dpkg-shlibdeps (dpkg-dev) can tell them, or are the
# three that every dynamically linked build of the tools needs.
if(VOKPAK_STATIC_TOOL)
    set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "")
elseif(VOKPAK_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${vokpak_package_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
string(JOIN "\n" CPACK_DEBIAN_DEV_DESCRIPTION
    "C++ library to pack 48-byte records into 36-byte blocks - development files"
    ${vokpak_about} ""
    "This package holds the C++20 library behind both tools, with its C"
    "interface (vokpak/vokpak.h): its headers, the static library, the CMake"
    "package (find_package(vokpak), target vokpak::vokpak) and the pkg-config"
    "file (pkg-config vokpak).")
if(BUILD_SHARED_LIBS)
    set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${vokpak_package_lib} (= ${VOKPAK_DEBIAN_VERSION})")

    set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${vokpak_package_lib})
    set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
    string(JOIN "\n" CPACK_DEBIAN_LIB_DESCRIPTION
        "C++ library to pack 48-byte records into 36-byte blocks - shared library"
        ${vokpak_about} ""
        "This package holds the shared library that programs built against"
        "${vokpak_package_dev} use.")
    # The shlibs file tells dpkg-shlibdeps of a program linked to libvokpak.so.1 to depend on
    # this package; the trigger runs ldconfig once the library is unpacked.
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
    set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
    if(VOKPAK_DPKG_SHLIBDEPS)
        set(CPACK_DEBIAN_LIB_PACKAGE_SHLIBDEPS ON)
    else()
        set(CPACK_DEBIAN_LIB_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
    endif()
endif()

# The HDF5 filter plugin in a package of its own, named as Debian names its HDF5 filter plugins;
# its Depends name the shared HDF5 it links, as dpkg-shlibdeps tells them or else as the package
# that holds that library.
if(TARGET vokpak_hdf5_plugin)
    set(CPACK_DEBIAN_HDF5_PACKAGE_NAME ${vokpak_package_hdf5})
    set(CPACK_DEBIAN_HDF5_PACKAGE_SECTION science)
    set(CPACK_DEBIAN_HDF5_PACKAGE_PROVIDES hdf5-filter-plugin-vokpak)
    string(JOIN "\n" CPACK_DEBIAN_HDF5_DESCRIPTION
        "HDF5 filter plugin for 12-bit samples in 16-bit integer datasets"
        "The vokpak filter stores a chunk of 12-bit samples (0 to 4095, held in"
        "16-bit integers) in three quarters of its size, exactly, in the blocks"
        "of the vokpak format; a chunk with a larger value is stored as it is."
        ""
        "This package holds the plugin, where the serial HDF5 library finds it:"
        "h5py and any program of the HDF5 C interface read and write datasets"
        "with it under filter number ${VOKPAK_HDF5_FILTER}.")
    if(VOKPAK_DPKG_SHLIBDEPS)
        set(CPACK_DEBIAN_HDF5_PACKAGE_SHLIBDEPS ON)
    else()
        find_program(VOKPAK_DPKG_QUERY dpkg-query)
        set(vokpak_hdf5_runtime "")
        if(VOKPAK_DPKG_QUERY)
            file(REAL_PATH ${vokpak_hdf5_LINK_LIBRARIES} vokpak_hdf5_library)
            execute_process(COMMAND ${VOKPAK_DPKG_QUERY} -S ${vokpak_hdf5_library}
                OUTPUT_VARIABLE vokpak_hdf5_runtime ERROR_QUIET)
            string(REGEX REPLACE "[:,].*" "" vokpak_hdf5_runtime "${vokpak_hdf5_runtime}")
            string(PREPEND vokpak_hdf5_runtime ", ")
        endif()
        set(CPACK_DEBIAN_HDF5_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6${vokpak_hdf5_runtime}")
    endif()
endif()

include(CPack)
