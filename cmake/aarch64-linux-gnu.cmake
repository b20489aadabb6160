# Cross-builds for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu) and runs what it builds under Debian's qemu-user:
# CTest, gtest_discover_tests and add_test on a target go through the
# emulator, so the tests run from this x86-64 machine unchanged. The emulator
# is called directly, so no binfmt registration is made or needed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Headers, libraries and packages come from the arm64 sysroot only, never from
# the host's /usr (whose x86-64 libgtest would otherwise be picked up);
# programs run during the build are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L: the guest's dynamic loader and shared libraries live in the sysroot.
# LeakSanitizer cannot run under qemu-user (it stops the process to scan it,
# as under ptrace, and dies with a fatal error), so every run here has leak
# detection off; the x86-64 sanitizer build keeps it. The variable is set for
# qemu itself through env, because the sanitizer runtime reads it from
# /proc/self/environ, which under qemu is qemu's own, so qemu's -E would not
# reach it. Builds without sanitizers ignore it.
set(CMAKE_CROSSCOMPILING_EMULATOR env ASAN_OPTIONS=detect_leaks=0
    qemu-aarch64 -L /usr/aarch64-linux-gnu)
