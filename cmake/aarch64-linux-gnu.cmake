# Cross-builds for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu) and runs what it builds under Debian's qemu-user:
# CTest, gtest_discover_tests and add_test on a target go through the
# emulator, so the tests run from this x86-64 machine unchanged. The emulator
# is called directly, so no binfmt registration is made or needed.
set(posbench_cross_arch aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross_linux_gnu.cmake)

# -L: the guest's dynamic loader and shared libraries live in the sysroot.
# LeakSanitizer cannot run under qemu-user (it stops the process to scan it,
# as under ptrace, and dies with a fatal error), so every run here has leak
# detection off; the x86-64 sanitizer build keeps it. The variable is set for
# qemu itself through env, because the sanitizer runtime reads it from
# /proc/self/environ, which under qemu is qemu's own, so qemu's -E would not
# reach it. Builds without sanitizers ignore it.
#
# A sanitized build also gets the guest library path of
# scripts/arm64_asan_runtime.sh, which holds a copy of the AddressSanitizer
# runtime that can start where the cross compiler's cannot (Debian 13), and
# nothing where it can (Debian 12).
set(posbench_guest_env)
get_property(posbench_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address" AND NOT posbench_in_try_compile)
  set(posbench_asan_runtime ${CMAKE_BINARY_DIR}/asan-runtime)
  execute_process(
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/arm64_asan_runtime.sh ${posbench_asan_runtime}
    RESULT_VARIABLE posbench_status OUTPUT_VARIABLE posbench_output ERROR_VARIABLE posbench_output)
  if(NOT posbench_status EQUAL 0)
    message(FATAL_ERROR "arm64 ASan runtime: ${posbench_output}")
  endif()
  if(posbench_output)
    message(STATUS "${posbench_output}")
  endif()
  set(posbench_guest_env -E LD_LIBRARY_PATH=${posbench_asan_runtime})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env ASAN_OPTIONS=detect_leaks=0
    qemu-aarch64 -L /usr/aarch64-linux-gnu ${posbench_guest_env})
