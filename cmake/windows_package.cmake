# What a Windows user gets: a ZIP archive (cpack -G ZIP in the build directory, or the package
# step of the windows-x64 and windows-x86 workflows) of the two tools, the README and the manual
# pages as plain text, every text file with CR LF line ends. The library and its CMake package
# are not in it; a Windows program that wants the library builds it from the source tree.
find_program(VOKPAK_GROFF groff REQUIRED)
set(vokpak_text_dir ${PROJECT_BINARY_DIR}/windows-text)
set(vokpak_texts ${vokpak_text_dir}/README.txt)
add_custom_command(OUTPUT ${vokpak_text_dir}/README.txt
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/README.md -DOUT=${vokpak_text_dir}/README.txt
        -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake)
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

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(vokpak_windows_arch x64)
else()
    set(vokpak_windows_arch x86)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vokpak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME vokpak-${PROJECT_VERSION}-windows-${vokpak_windows_arch})
set(CPACK_STRIP_FILES ON)
include(CPack)
