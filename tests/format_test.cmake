# The C and C++ sources keep the layout of .clang-format: clang-format --dry-run -Werror over
# every one of them, the failing files and their first drifts named. Without clang-format the
# test says so and is skipped.
# Run as cmake -DSOURCE_DIR=... -DCLANG_FORMAT=... -P
cmake_minimum_required(VERSION 3.25)

if(NOT CLANG_FORMAT)
    message("vokpak: format not checked, clang-format was not found (Debian package clang-format)")
    return()
endif()
set(folders src include tests fuzz bench examples python/src js)
set(patterns "")
foreach(folder IN LISTS folders)
    foreach(extension cpp hpp h c)
        list(APPEND patterns ${SOURCE_DIR}/${folder}/*.${extension})
    endforeach()
endforeach()
file(GLOB_RECURSE sources LIST_DIRECTORIES false ${patterns})
if(NOT sources)
    message(FATAL_ERROR "no C or C++ sources found under ${SOURCE_DIR}")
endif()
list(SORT sources)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror --style=file ${sources}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(NOT status EQUAL 0)
    string(REGEX MATCHALL "[^\n]*: error: [^\n]*" drifts "${err}")
    list(TRANSFORM drifts REPLACE ":[0-9]+:[0-9]+: error: .*" "")
    list(REMOVE_DUPLICATES drifts)
    list(JOIN drifts "\n  " files)
    message(FATAL_ERROR "not laid out as .clang-format says (run clang-format -i on them):\n"
                        "  ${files}\n${err}")
endif()
