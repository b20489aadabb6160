# What the cross toolchain files share, for posbench_cross_arch (aarch64 or
# x86_64, set by the file that includes this one): Debian's cross compiler
# for that Linux, and headers, libraries and packages from its sysroot only,
# never from this machine's /usr (whose libgtest for this machine would
# otherwise be picked up); programs run during the build are this machine's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${posbench_cross_arch})

set(CMAKE_C_COMPILER ${posbench_cross_arch}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${posbench_cross_arch}-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${posbench_cross_arch}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
