# Cross-building for 64-bit Windows with Debian's mingw-w64 toolchain: its posix threads variant, which
# std::thread needs. VIIVARUUTU_WINDOWS_PREFIX names the folder of the libraries built for Windows; CMake
# looks for libraries and headers there and in the toolchain's own root, and for programs on this machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VV_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VV_MINGW}-windres)

set(VIIVARUUTU_WINDOWS_PREFIX "" CACHE PATH "The libraries built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VIIVARUUTU_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${VV_MINGW} ${VIIVARUUTU_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the .pc files of the libraries built for Windows and none of this machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${VIIVARUUTU_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The C and C++ runtimes and the threads go into each program, so that a program needs no DLL of the
# compiler's beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
