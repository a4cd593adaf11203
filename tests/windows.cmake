# The cases of the Windows build's own, run under wine beside the portable suites (CMakeLists.txt).
# What differs on Windows: console, wildcards, names, same file, locked outputs, console events.
add_executable(vokpak_windows_tests windows/windows_test.cpp ${vokpak_test_support})
target_link_libraries(vokpak_windows_tests PRIVATE
    vokpak_cli vokpak::vokpak vokpak_warnings GTest::gtest_main)
target_include_directories(vokpak_windows_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/src/lib ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vokpak_windows_tests PRIVATE
    VOKPAK_TOOL="$<TARGET_FILE:vokpak_tool>"
    VOKUNPAK_TOOL="$<TARGET_FILE:vokunpak_tool>")
add_dependencies(vokpak_windows_tests vokpak_tool vokunpak_tool)
gtest_discover_tests(vokpak_windows_tests ${vokpak_discovery})

# A 5 GiB sparse input, packed in full (about 4 GiB written). Run in the Windows workflows: the
# 32-bit build is the one whose 64-bit counts it holds to account.
add_executable(vokpak_windows_large_tests windows/large_file_win32_test.cpp
    ${vokpak_test_support})
target_link_libraries(vokpak_windows_large_tests PRIVATE
    vokpak::vokpak vokpak_warnings GTest::gtest_main)
target_include_directories(vokpak_windows_large_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/src/lib ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vokpak_windows_large_tests PRIVATE VOKPAK_TOOL="$<TARGET_FILE:vokpak_tool>")
add_dependencies(vokpak_windows_large_tests vokpak_tool)
gtest_discover_tests(vokpak_windows_large_tests ${vokpak_discovery}
    PROPERTIES LABELS large TIMEOUT 600 RUN_SERIAL ON)

# The ZIP archive's contents, vokpak.dll's exports, and every program's imports, which must be
# system DLLs only; and a C program built against the archive's DLL, run under wine.
if(VOKPAK_INSTALL)
    add_test(NAME Package.WindowsArchiveHoldsToolsAndTextsAndProgramsImportSystemDllsOnly
        COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package-test -DCPACK=${CMAKE_CPACK_COMMAND}
            -DOBJDUMP=${CMAKE_OBJDUMP} -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/package_test.cmake)
    add_test(NAME Package.WindowsArchiveDllServesTheReadmesCProgram
        COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/dll-test -DCPACK=${CMAKE_CPACK_COMMAND}
            -DCC=${CMAKE_C_COMPILER} -DOBJDUMP=${CMAKE_OBJDUMP}
            "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/dll_test.cmake)
endif()
