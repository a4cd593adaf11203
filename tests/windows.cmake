# The tests of the Windows build, run under wine. The suites that need POSIX itself are left out:
# the fault suite (strace injection, mount namespaces, resource limits, another user, signals),
# and the install test (the package here is a ZIP of the tools, with no library to build
# against). FIFOs, ptys and signals in the portable suites are POSIX-only cases there.
# Tests are listed when ctest runs, under the test preset's wine prefix, so the build runs no wine.
set(vokpak_windows_test_support windows/process_win32.cpp windows/support_win32.cpp)

add_executable(vokpak_tests
    bitstream_test.cpp
    record_code_test.cpp
    block_codec_test.cpp
    file_engine_test.cpp
    cli_test.cpp
    ${vokpak_windows_test_support})
target_link_libraries(vokpak_tests PRIVATE vokpak_cli vokpak::vokpak vokpak_warnings GTest::gtest_main)
target_compile_definitions(vokpak_tests PRIVATE
    VOKPAK_TOOL="$<TARGET_FILE:vokpak_tool>"
    VOKPAK_SAMPLE="${PROJECT_SOURCE_DIR}/samples/level1.obj")
add_dependencies(vokpak_tests vokpak_tool)
gtest_discover_tests(vokpak_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)

add_executable(vokpak_unpack_tests unpack_test.cpp unpack_cli_test.cpp progress_test.cpp
    ${vokpak_windows_test_support})
target_link_libraries(vokpak_unpack_tests PRIVATE
    vokpak_cli vokpak::vokpak vokpak_warnings GTest::gtest_main)
target_compile_definitions(vokpak_unpack_tests PRIVATE
    VOKPAK_TOOL="$<TARGET_FILE:vokpak_tool>"
    VOKUNPAK_TOOL="$<TARGET_FILE:vokunpak_tool>"
    VOKPAK_PROJECT_VERSION="${PROJECT_VERSION}")
add_dependencies(vokpak_unpack_tests vokpak_tool vokunpak_tool)
gtest_discover_tests(vokpak_unpack_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)
add_executable(vokpak_library_tests version_test.cpp)
target_link_libraries(vokpak_library_tests PRIVATE vokpak::vokpak vokpak_warnings GTest::gtest_main)
target_compile_definitions(vokpak_library_tests PRIVATE VOKPAK_PROJECT_VERSION="${PROJECT_VERSION}")
gtest_discover_tests(vokpak_library_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)

foreach(t vokpak_tests vokpak_unpack_tests)
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/src/lib ${CMAKE_CURRENT_SOURCE_DIR})
endforeach()

# What differs on Windows: console, wildcards, names, same file, locked outputs, console events.
add_executable(vokpak_windows_tests windows/windows_test.cpp ${vokpak_windows_test_support})
target_link_libraries(vokpak_windows_tests PRIVATE
    vokpak_cli vokpak::vokpak vokpak_warnings GTest::gtest_main)
target_include_directories(vokpak_windows_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/src/lib ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vokpak_windows_tests PRIVATE
    VOKPAK_TOOL="$<TARGET_FILE:vokpak_tool>"
    VOKUNPAK_TOOL="$<TARGET_FILE:vokunpak_tool>")
add_dependencies(vokpak_windows_tests vokpak_tool vokunpak_tool)
gtest_discover_tests(vokpak_windows_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)

# A 5 GiB sparse input, packed in full (about 4 GiB written). Run in the Windows workflows: the
# 32-bit build is the one whose 64-bit counts it holds to account.
add_executable(vokpak_windows_large_tests windows/large_file_win32_test.cpp
    ${vokpak_windows_test_support})
target_link_libraries(vokpak_windows_large_tests PRIVATE
    vokpak::vokpak vokpak_warnings GTest::gtest_main)
target_include_directories(vokpak_windows_large_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/src/lib ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(vokpak_windows_large_tests PRIVATE VOKPAK_TOOL="$<TARGET_FILE:vokpak_tool>")
add_dependencies(vokpak_windows_large_tests vokpak_tool)
gtest_discover_tests(vokpak_windows_large_tests DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS large TIMEOUT 600 RUN_SERIAL ON)

# The ZIP archive's contents, and every program's imports, which must be system DLLs only.
if(VOKPAK_INSTALL)
    add_test(NAME Package.WindowsArchiveHoldsToolsAndTextsAndProgramsImportSystemDllsOnly
        COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package-test -DCPACK=${CMAKE_CPACK_COMMAND}
            -DOBJDUMP=${CMAKE_OBJDUMP} -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/package_test.cmake)
endif()

# The packed sample has the same bytes as on every other platform.
add_test(NAME Sample.PackedBytesMatchTheCommittedChecksum
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:vokpak_tool>
        -DSAMPLE=${PROJECT_SOURCE_DIR}/samples/level1.obj
        -DCHECKSUM_FILE=${PROJECT_SOURCE_DIR}/samples/level1.zvk.sha256
        -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/sample-test
        "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
        -P ${CMAKE_CURRENT_SOURCE_DIR}/sample_checksum_test.cmake)
