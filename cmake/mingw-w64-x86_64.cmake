# Cross build for 64-bit Windows with Debian's mingw-w64 compilers, posix-thread variant (the
# win32-thread variant has no std::thread). Everything links statically, so cardprep.exe and the
# test programs run on Windows and under Wine without extra DLLs.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CARDPREP_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CARDPREP_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CARDPREP_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CARDPREP_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CARDPREP_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Standard-conforming printf family (%zu, %llu, %lld) instead of the old msvcrt one.
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
