# Cross-compiling for 64-bit ARM Linux with Debian's cross compiler and the
# arm64 multiarch libraries (scripts/setup --arm64); programs run through
# qemu-user. Used by scripts/test-arm64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Libraries and pkg-config files of the arm64 packages only.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PREFIX_PATH /usr/lib/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# Test discovery and ctest run the arm64 binaries under qemu.
# A test that hangs (see scripts/test-arm64) is ended after 45 s.
set(CMAKE_CROSSCOMPILING_EMULATOR timeout -s KILL 45 qemu-aarch64-static -L /usr/aarch64-linux-gnu)
