# Compilação cruzada para o Windows de 64 bits com o MinGW-w64 do Debian (variante "posix", com
# std::thread) e o wine como emulador: o CTest roda os .exe de teste pelo cmake/wine-executar.sh.
# Uso: cmake -S tests/windows -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(prefixo_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${prefixo_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${prefixo_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${prefixo_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${prefixo_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Bibliotecas do GCC e do winpthreads ligadas de forma estática: os .exe rodam sob o wine sem
# precisar achar as DLLs do MinGW.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-executar.sh)
