# Each public C++ header compiles alone as C++20, and stops an older language with its one
# message as the first error, and nothing after it but the stop; the C header compiles as C++17 too, for C++ callers of any
# version.
# Run as cmake -DCOMPILER=... -DSOURCE_DIR=... -DGENERATED_INCLUDE=... -DWORK_DIR=...
#   -P header_language_test.cmake (GENERATED_INCLUDE holds vokpak/version.hpp).
cmake_minimum_required(VERSION 3.25)

file(GLOB headers RELATIVE ${SOURCE_DIR}/include ${SOURCE_DIR}/include/vokpak/*.hpp)
list(APPEND headers vokpak/version.hpp)
list(REMOVE_ITEM headers vokpak/export.hpp)
file(MAKE_DIRECTORY ${WORK_DIR})
set(problems "")
# compile(HEADER STANDARD): sets `status` and `output` of compiling a file that includes HEADER.
function(compile header standard)
    string(MAKE_C_IDENTIFIER "${header}-${standard}" stem)
    file(WRITE ${WORK_DIR}/${stem}.cpp "#include <${header}>\n")
    execute_process(
        COMMAND ${COMPILER} -std=${standard} -fsyntax-only -I${SOURCE_DIR}/include
            -I${GENERATED_INCLUDE} ${WORK_DIR}/${stem}.cpp
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(status ${result} PARENT_SCOPE)
    set(output "${out}" PARENT_SCOPE)
endfunction()

foreach(header IN LISTS headers)
    compile(${header} c++20)
    if(NOT status EQUAL 0)
        list(APPEND problems "${header} does not compile alone as C++20:\n${output}")
    endif()
    compile(${header} c++17)
    string(REGEX MATCH "error: [^\n]*" first "${output}")
    string(REGEX MATCHALL "error: " errors "${output}")
    list(LENGTH errors count)
    if(status EQUAL 0 OR NOT first MATCHES "need C\\+\\+20")
        list(APPEND problems "${header} as C++17: the first error is not the version's: ${first}")
    elseif(count GREATER 2)
        list(APPEND problems "${header} as C++17: ${count} errors, not the version's and the stop")
    endif()
endforeach()
compile(vokpak/vokpak.h c++17)
if(NOT status EQUAL 0)
    list(APPEND problems "vokpak/vokpak.h does not compile as C++17:\n${output}")
endif()

if(problems)
    list(JOIN problems "\n" problems)
    message(FATAL_ERROR "${problems}")
endif()
