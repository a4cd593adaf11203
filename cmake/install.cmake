# Install rules: both tools, the library with its headers as the CMake package `vokpak`
# (target vokpak::vokpak), and the manual pages; then the Debian package made of them.
# Windows builds package the tools and their texts instead (windows_package.cmake).
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/windows_package.cmake)
    return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Only matters when the library is built shared (BUILD_SHARED_LIBS).
set_target_properties(vokpak PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})

install(TARGETS vokpak_tool vokunpak_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vokpak EXPORT vokpak_targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Every public header; the library's internal ones live under src/lib/.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/vokpak/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vokpak
    FILES_MATCHING PATTERN "*.hpp")

set(vokpak_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vokpak)
install(EXPORT vokpak_targets
    NAMESPACE vokpak::
    FILE vokpakTargets.cmake
    DESTINATION ${vokpak_package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vokpakConfig.cmake.in
    ${PROJECT_BINARY_DIR}/vokpakConfig.cmake
    INSTALL_DESTINATION ${vokpak_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vokpakConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/vokpakConfig.cmake
    ${PROJECT_BINARY_DIR}/vokpakConfigVersion.cmake
    DESTINATION ${vokpak_package_dir})

install(FILES ${PROJECT_SOURCE_DIR}/man/vokpak.1 ${PROJECT_SOURCE_DIR}/man/vokunpak.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(${PROJECT_SOURCE_DIR}/cmake/package.cmake)
