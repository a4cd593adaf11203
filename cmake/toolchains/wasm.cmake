# WebAssembly with Debian's emscripten (package emscripten), whose programs run under Node
# (package nodejs), the emulator. Emscripten's own tools are Node scripts that find Debian's
# acorn (package node-acorn) only through NODE_PATH=/usr/share/nodejs, which the wasm preset sets.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# memory.copy and memory.fill for memcpy and memset, at the speed of the engine's own copy.
set(CMAKE_C_FLAGS_INIT "-mbulk-memory")
set(CMAKE_CXX_FLAGS_INIT "-mbulk-memory")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mbulk-memory")
