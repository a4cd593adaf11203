# Install rules, in components that become the Debian packages: `tools` (vokpak and vokunpak
# with their manual pages), `dev` (headers, the static library, the CMake package `vokpak` with
# target vokpak::vokpak, the pkg-config file), in a shared build `lib` (libvokpak.so.MAJOR), and
# where HDF5 is found `hdf5` (the HDF5 filter plugin, installed by src/hdf5/). Then the packages themselves (package.cmake).
# Windows builds package the tools and their texts instead (windows_package.cmake).
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/windows_package.cmake)
    return()
endif()
include(CMakePackageConfigHelpers)

# The Debian package of each component; the shared library's is named after its SONAME.
set(vokpak_package_tools vokpak)
set(vokpak_package_dev libvokpak-dev)
set(vokpak_package_lib libvokpak${PROJECT_VERSION_MAJOR})
set(vokpak_package_hdf5 hdf5-filter-plugin-vokpak-serial)
set(vokpak_components dev)
if(VOKPAK_BUILD_TOOLS)
    list(PREPEND vokpak_components tools)
endif()
if(BUILD_SHARED_LIBS)
    list(APPEND vokpak_components lib)
endif()
# The HDF5 filter plugin, where it is built (src/hdf5/ installs it into the component hdf5).
if(TARGET vokpak_hdf5_plugin)
    list(APPEND vokpak_components hdf5)
endif()

find_program(VOKPAK_GZIP gzip REQUIRED)
# Compresses `in` into `out` at build time as Debian wants it (gzip -9n).
function(vokpak_gzip in out)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DGZIP=${VOKPAK_GZIP} -DIN=${in} -DOUT=${out}
            -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
        DEPENDS ${in} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
        VERBATIM)
endfunction()

if(VOKPAK_BUILD_TOOLS)
    install(TARGETS vokpak_tool vokunpak_tool
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    foreach(page vokpak.1 vokunpak.1)
        vokpak_gzip(${PROJECT_SOURCE_DIR}/man/${page} ${PROJECT_BINARY_DIR}/man/${page}.gz)
        install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
    endforeach()
    add_custom_target(vokpak_manual_pages ALL
        DEPENDS ${PROJECT_BINARY_DIR}/man/vokpak.1.gz ${PROJECT_BINARY_DIR}/man/vokunpak.1.gz)
endif()

# The library: the static archive in dev; in a shared build the shared object in lib, its
# unversioned name (the link a linker looks for) in dev, and the static archive in dev too.
set(vokpak_library_targets vokpak)
if(BUILD_SHARED_LIBS)
    list(APPEND vokpak_library_targets vokpak_static)
endif()
install(TARGETS ${vokpak_library_targets} EXPORT vokpak_targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib)
# Every public header, the C one (vokpak.h) and the generated version.hpp among them; the
# library's internal ones live in the rooms of src/lib/.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vokpak/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vokpak COMPONENT dev
    FILES_MATCHING PATTERN "*.hpp" PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/vokpak/version.hpp
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vokpak COMPONENT dev)

set(vokpak_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vokpak)
install(EXPORT vokpak_targets
    NAMESPACE vokpak::
    FILE vokpakTargets.cmake
    DESTINATION ${vokpak_package_dir} COMPONENT dev)
# The C++ runtime the library was built against, by name: what a link by a C compiler's driver
# lacks of a static libvokpak (vokpak.pc's Libs.private, and the package for a project that
# enables C alone).
set(vokpak_cxx_runtime "")
foreach(lib IN LISTS CMAKE_CXX_IMPLICIT_LINK_LIBRARIES)
    if(lib MATCHES "^(stdc\\+\\+|c\\+\\+|c\\+\\+abi|m)$" AND NOT lib IN_LIST vokpak_cxx_runtime)
        list(APPEND vokpak_cxx_runtime ${lib})
    endif()
endforeach()
set(VOKPAK_CXX_RUNTIME "${vokpak_cxx_runtime}")
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vokpakConfig.cmake.in
    ${PROJECT_BINARY_DIR}/vokpakConfig.cmake
    INSTALL_DESTINATION ${vokpak_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vokpakConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/vokpakConfig.cmake
    ${PROJECT_BINARY_DIR}/vokpakConfigVersion.cmake
    DESTINATION ${vokpak_package_dir} COMPONENT dev)

# vokpak.pc, beside the CMake package in the library directory. Its prefix is the one really
# installed into (cmake --install --prefix, or /usr in a package), so it is written at install
# time, into a directory of the build tree of its own for each destination, since installs into
# several places may run at once; everything else is filled in now.
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(VOKPAK_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
        set(VOKPAK_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(vokpak_pc_destination "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
    set(vokpak_pc_destination "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
# A static libvokpak needs the thread library on the link line; a shared one brings it itself.
# `pkg-config --static` adds what a static link needs beyond that, Libs.private: the thread
# library by name (where the C library holds it, as glibc's does since 2.34, a stub that costs
# nothing) and the C++ runtime, which a C program's link does not bring of itself.
set(VOKPAK_PC_LIBS "")
set(vokpak_pc_private "")
if(CMAKE_THREAD_LIBS_INIT AND BUILD_SHARED_LIBS)
    list(APPEND vokpak_pc_private ${CMAKE_THREAD_LIBS_INIT})
elseif(CMAKE_THREAD_LIBS_INIT)
    set(VOKPAK_PC_LIBS " ${CMAKE_THREAD_LIBS_INIT}")
elseif(CMAKE_USE_PTHREADS_INIT)
    list(APPEND vokpak_pc_private -lpthread)
endif()
foreach(lib IN LISTS vokpak_cxx_runtime)
    if(NOT "-l${lib}" IN_LIST vokpak_pc_private)
        list(APPEND vokpak_pc_private -l${lib})
    endif()
endforeach()
set(VOKPAK_PC_LIBS_PRIVATE "")
if(vokpak_pc_private)
    list(JOIN vokpak_pc_private " " vokpak_pc_private)
    set(VOKPAK_PC_LIBS_PRIVATE "\nLibs.private: ${vokpak_pc_private}")
endif()
set(VOKPAK_PC_PREFIX "@VOKPAK_PC_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vokpak.pc.in ${PROJECT_BINARY_DIR}/vokpak.pc.in @ONLY)
install(CODE "set(VOKPAK_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    string(MD5 destination \"\$ENV{DESTDIR}${vokpak_pc_destination}\")
    set(pc \"${PROJECT_BINARY_DIR}/pkgconfig/\${destination}/vokpak.pc\")
    configure_file(\"${PROJECT_BINARY_DIR}/vokpak.pc.in\" \"\${pc}\" @ONLY)
    file(INSTALL DESTINATION \"${vokpak_pc_destination}\" TYPE FILE FILES \"\${pc}\")"
    COMPONENT dev)

include(${PROJECT_SOURCE_DIR}/cmake/package.cmake)
