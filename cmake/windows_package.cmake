# What a Windows user gets: a ZIP archive (cpack -G ZIP in the build directory, or the package
# step of the windows-x64 and windows-x86 workflows) of the two tools, a short README.txt for
# Windows, the LICENSE and the manual pages as plain text, every text file with CR LF line ends;
# and for programs, vokpak.dll with its import libraries for mingw-w64 and MSVC and its
# module-definition file (lib/), and the C header (include/). The
# C++ library and its CMake package are not in it; a C++ program builds them from the source tree.
find_program(VOKPAK_GROFF groff REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(vokpak_windows_arch x64)
else()
    set(vokpak_windows_arch x86)
endif()
set(vokpak_text_dir ${PROJECT_BINARY_DIR}/windows-text)
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_readme.txt.in ${vokpak_text_dir}/README.in
    @ONLY)
set(vokpak_texts "")
set(vokpak_text_sources ${vokpak_text_dir}/README.in ${PROJECT_SOURCE_DIR}/LICENSE)
set(vokpak_text_names README.txt LICENSE.txt)
foreach(in out IN ZIP_LISTS vokpak_text_sources vokpak_text_names)
    add_custom_command(OUTPUT ${vokpak_text_dir}/${out}
        COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${vokpak_text_dir}/${out}
            -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
        DEPENDS ${in} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake)
    list(APPEND vokpak_texts ${vokpak_text_dir}/${out})
endforeach()
foreach(page vokpak vokunpak)
    add_custom_command(OUTPUT ${vokpak_text_dir}/${page}.txt
        COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/man/${page}.1
            -DOUT=${vokpak_text_dir}/${page}.txt -DMAN=ON -DGROFF=${VOKPAK_GROFF}
            -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake)
    list(APPEND vokpak_texts ${vokpak_text_dir}/${page}.txt)
endforeach()
add_custom_target(vokpak_windows_texts ALL DEPENDS ${vokpak_texts})

install(TARGETS vokpak_tool vokunpak_tool RUNTIME DESTINATION .)
install(FILES ${vokpak_texts} DESTINATION .)
if(TARGET vokpak_dll)
    install(TARGETS vokpak_dll RUNTIME DESTINATION . ARCHIVE DESTINATION lib)
    install(FILES ${vokpak_def} ${vokpak_msvc_lib} DESTINATION lib)
    install(FILES ${PROJECT_SOURCE_DIR}/include/vokpak/vokpak.h
        ${PROJECT_SOURCE_DIR}/include/vokpak/export.hpp DESTINATION include/vokpak)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vokpak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME vokpak-${PROJECT_VERSION}-windows-${vokpak_windows_arch})
set(CPACK_STRIP_FILES ON)
include(CPack)
