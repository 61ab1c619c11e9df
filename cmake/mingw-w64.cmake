# Cross-compiles the Windows console build with Debian's MinGW-w64 (the POSIX-threads
# flavour, which std::thread and std::mutex need):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The result runs on 64-bit Windows, and under wine for the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_AR ${mingw_triplet}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${mingw_triplet}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")
set(CMAKE_STRIP ${mingw_triplet}-strip CACHE FILEPATH "Symbol stripper")

# Libraries and headers for Windows come from the MinGW tree alone; build programs (the
# generators, the shell) still come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only static archives (zlib's import library would need its DLL): the executable carries
# everything but the system's own DLLs, so it runs where it is copied without a DLL beside it.
set(ZLIB_USE_STATIC_LIBS ON)

# Every program of the build (the plug-in, the tests, the stand-ins) links the C and C++
# runtimes and the threads library in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# How the test programs are run on the build machine: under wine (see scripts/windows.sh
# for the prefix and the server it expects).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
