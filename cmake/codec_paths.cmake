# The codec paths as src/lib/codec/codec_path_list.hpp lists them, one line each:
#   X(name, number, processors, needs)
# The library's build and the install test read them here, so that the list stays the only one.

# vokpak_read_codec_paths(LIST_FILE): sets vokpak_codec_paths to the paths' names in the list's
# order, and for each NAME vokpak_codec_NAME_processors (x86_64, aarch64, wasm32 or any) and
# vokpak_codec_NAME_needs (the instruction sets, a CMake list, empty for none).
function(vokpak_read_codec_paths list_file)
    # Read whole: each line ends in the backslash that continues the macro, which in a list of
    # lines would escape the separator after it.
    file(READ ${list_file} text)
    string(REGEX MATCHALL "\n +X\\([^\n]*\\)" lines "${text}")
    set(names "")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^\n +X\\(([a-z0-9_]+), ([0-9]+), (x86_64|aarch64|wasm32|any), ([a-z0-9_ |]+)\\)$")
            message(FATAL_ERROR "${list_file}: not a codec path line: ${line}")
        endif()
        set(name ${CMAKE_MATCH_1})
        string(REPLACE "|" ";" needs "${CMAKE_MATCH_4}")
        list(TRANSFORM needs STRIP)
        list(REMOVE_ITEM needs none)
        list(APPEND names ${name})
        set(vokpak_codec_${name}_processors ${CMAKE_MATCH_3} PARENT_SCOPE)
        set(vokpak_codec_${name}_needs "${needs}" PARENT_SCOPE)
    endforeach()
    if(NOT names)
        message(FATAL_ERROR "${list_file}: no codec path lines")
    endif()
    set(vokpak_codec_paths ${names} PARENT_SCOPE)
endfunction()

set(VOKPAK_CODEC_PATHS_OFF "" CACHE STRING
    "Codec paths left out of the build, such as wasm_simd128 for a module that runs without SIMD")

# vokpak_built_codec_paths(): sets vokpak_codec_paths as vokpak_read_codec_paths does, and
# vokpak_built_codec_paths to those built for this processor (but those named in
# VOKPAK_CODEC_PATHS_OFF), and for each of these vokpak_codec_NAME_options, the -mSET options of
# the instruction sets it needs.
function(vokpak_built_codec_paths)
    set(list_file ${PROJECT_SOURCE_DIR}/src/lib/codec/codec_path_list.hpp)
    vokpak_read_codec_paths(${list_file})
    # A changed list configures the build again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
    set(processor_x86_64 "^(x86_64|AMD64|amd64)$")
    set(processor_aarch64 "^(aarch64|arm64|ARM64)$")
    set(processor_wasm32 "^wasm32$")
    set(processor_any ".")
    set(built "")
    foreach(name IN LISTS vokpak_codec_paths)
        if(CMAKE_SYSTEM_PROCESSOR MATCHES "${processor_${vokpak_codec_${name}_processors}}"
           AND NOT name IN_LIST VOKPAK_CODEC_PATHS_OFF)
            list(APPEND built ${name})
            set(options ${vokpak_codec_${name}_needs})
            list(TRANSFORM options PREPEND -m)
            set(vokpak_codec_${name}_options "${options}" PARENT_SCOPE)
        endif()
    endforeach()
    set(vokpak_codec_paths ${vokpak_codec_paths} PARENT_SCOPE)
    set(vokpak_built_codec_paths ${built} PARENT_SCOPE)
endfunction()

# vokpak_add_codec_paths(TARGET): adds to TARGET the file src/lib/codec/block_codec_NAME.cpp of
# every path built for this processor, compiled with the options of its instruction sets, and
# defines VOKPAK_BUILT_NAME for every path, 1 for those built and 0 for the others.
function(vokpak_add_codec_paths target)
    vokpak_built_codec_paths()
    foreach(name IN LISTS vokpak_codec_paths)
        set(built 0)
        if(name IN_LIST vokpak_built_codec_paths)
            set(built 1)
            set(source src/lib/codec/block_codec_${name}.cpp)
            target_sources(${target} PRIVATE ${source})
            if(vokpak_codec_${name}_options)
                set_source_files_properties(${source} PROPERTIES
                    COMPILE_OPTIONS "${vokpak_codec_${name}_options}")
            endif()
        endif()
        target_compile_definitions(${target} PRIVATE VOKPAK_BUILT_${name}=${built})
    endforeach()
    set(vector_paths ${vokpak_built_codec_paths})
    list(REMOVE_ITEM vector_paths scalar)
    if(NOT vector_paths)
        message(STATUS "vokpak: no vector codec path for the ${CMAKE_SYSTEM_PROCESSOR} processor; "
                       "the scalar path alone is built")
    endif()
endfunction()
