# Cross-building for arm64 on Debian: the cross compilers of
# crossbuild-essential-arm64 and the arm64 libraries of Debian's multiarch
# archive (libncurses-dev:arm64 and the like, in /usr/lib/aarch64-linux-gnu).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# pkg-config reads the arm64 libraries' .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# The test program runs under qemu's user emulation.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
