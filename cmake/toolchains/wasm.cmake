# WebAssembly with Debian's emscripten (package emscripten), whose programs run under Node
# (package nodejs), the emulator. Emscripten's own tools are Node scripts that find Debian's
# acorn (package node-acorn) only through NODE_PATH=/usr/share/nodejs, which the wasm preset sets.
# VOKPAK_EMSCRIPTEN is where emscripten lies.
if(NOT VOKPAK_EMSCRIPTEN)
    set(VOKPAK_EMSCRIPTEN /usr/share/emscripten)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/needs.cmake)
vokpak_toolchain_needs("emscripten;nodejs"
    ${VOKPAK_EMSCRIPTEN}/cmake/Modules/Platform/Emscripten.cmake node)
if(VOKPAK_TOOLCHAIN_CHECK_ONLY)
    return()
endif()
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
include(${VOKPAK_EMSCRIPTEN}/cmake/Modules/Platform/Emscripten.cmake)

# memory.copy and memory.fill for memcpy and memset, at the speed of the engine's own copy.
set(CMAKE_C_FLAGS_INIT "-mbulk-memory")
set(CMAKE_CXX_FLAGS_INIT "-mbulk-memory")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mbulk-memory")
