# Build for the browser with Debian's emscripten. ZANTOR_WEB_PREFIX holds
# SDL2, libopenmpt, libpng and zlib built static by scripts/web.sh.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH $ENV{ZANTOR_WEB_PREFIX})
# Node 20 knows no --experimental-wasm-threads (emscripten's default), and
# without --no-experimental-fetch it fetches the .wasm as if from the web.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node --no-experimental-fetch)
set(PKG_CONFIG_ARGN --static)
# emscripten's JavaScript passes find their modules (acorn) only there with Node 20.
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
