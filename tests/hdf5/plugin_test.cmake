# The HDF5 filter plugin exports HDF5's two entry points and nothing else (the library linked
# into it stays hidden), and needs the shared serial HDF5 of the system, so that it runs on the
# copy of HDF5 its caller has loaded: never a static HDF5 inside it.
# Run as cmake -DPLUGIN=... -DREADELF=... -P plugin_test.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${READELF} --wide --dyn-syms ${PLUGIN} OUTPUT_VARIABLE symbols
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf --dyn-syms ${PLUGIN}: status ${status}")
endif()
# The symbols defined here (a section number, not UND) and visible outside.
string(REPLACE "\n" ";" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
    if(line MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z]+ +(GLOBAL|WEAK|UNIQUE) +DEFAULT +[0-9]+ ([^ @]+)")
        list(APPEND exported ${CMAKE_MATCH_2})
    endif()
endforeach()
list(SORT exported)
if(NOT exported STREQUAL "H5PLget_plugin_info;H5PLget_plugin_type")
    message(FATAL_ERROR "${PLUGIN} exports: ${exported}")
endif()

execute_process(COMMAND ${READELF} --dynamic ${PLUGIN} OUTPUT_VARIABLE dynamic)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]*\\]" needed "${dynamic}")
if(NOT needed MATCHES "\\[libhdf5_serial\\.so\\.[0-9]+\\]" OR needed MATCHES "vokpak")
    message(FATAL_ERROR "${PLUGIN} needs: ${needed}")
endif()
