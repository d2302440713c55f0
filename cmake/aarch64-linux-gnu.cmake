# Cross-building for 64-bit Arm Linux on a Debian machine with the arm64
# development packages installed beside the native ones (multiarch), e.g.
#   cmake -S . -B build/aarch64 --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Libraries and CMake packages come from /usr/lib/aarch64-linux-gnu; the
# headers in /usr/include are shared by every architecture.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# pkg-config (the image format libraries) reads the arm64 package files only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
# Programs built (tests, test discovery) run under qemu-user, with the arm64
# C and C++ runtime of the same
# multiarch install (libc6:arm64, libstdc++6:arm64), loader included.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
