# The Debian package (cpack -G DEB in the build directory): tools, library, headers, CMake
# package and manual pages, installed under /usr.
set(VOKPAK_PACKAGE_MAINTAINER "vokpak maintainers <vokpak@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vokpak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of the long description; the Debian control file keeps them as they are.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "vokpak packs a file of 48-byte records into 36-byte blocks, keeping every"
    "first byte of a byte pair and the high half of every second one. vokunpak"
    "restores the records from the blocks, with the dropped halves 0."
    "The package also holds the C++ library behind both tools, its headers and"
    "its CMake package: find_package(vokpak), target vokpak::vokpak.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VOKPAK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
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
find_program(VOKPAK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VOKPAK_STATIC_TOOL)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
elseif(VOKPAK_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
