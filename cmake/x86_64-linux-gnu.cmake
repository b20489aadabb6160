# Cross-builds for x86-64 Linux on an arm64 machine with Debian's cross
# compiler (g++-x86-64-linux-gnu) and runs what it builds under Debian's
# qemu-user, as cmake/aarch64-linux-gnu.cmake does the other way round:
# CTest, gtest_discover_tests and add_test on a target go through the
# emulator. The emulator is called directly: no binfmt registration.
set(posbench_cross_arch x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/cross_linux_gnu.cmake)

# -cpu max: qemu's default model (qemu64) stops at SSE3, and the AVX2 kernel
# would go untested; "max" is every instruction qemu emulates, which since
# qemu 7.2 includes AVX2 but not AVX-512 (that kernel runs under Bochs).
# -L: the guest's loader and libraries live in the sysroot. Leak detection is
# off, as LeakSanitizer cannot run under qemu-user (see the arm64 toolchain
# file, which says why the variable is set for qemu itself).
set(CMAKE_CROSSCOMPILING_EMULATOR env ASAN_OPTIONS=detect_leaks=0
    qemu-x86_64 -cpu max -L /usr/x86_64-linux-gnu)
