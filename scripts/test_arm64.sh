#!/usr/bin/env bash
# On an x86-64 machine: cross-builds the plain libraries (search/, platform/
# without the URL opener, compare/) and their tests for arm64 and runs the
# tests under qemu-user: the release build, then the AddressSanitizer +
# UndefinedBehaviorSanitizer build (leak detection off: it cannot run under
# qemu-user). The window is not built here: it would need Debian's arm64 Qt;
# on an arm64 machine scripts/test.sh builds and tests all of it natively.
#
#   POSBENCH_JOBS  parallel build and test jobs (default: every CPU)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${POSBENCH_JOBS:-$(nproc)}
bash scripts/deps.sh arm64
for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/deps.sh arm64 installs it"; exit 1; }
done
[ -f /usr/src/googletest/CMakeLists.txt ] ||
  { echo "/usr/src/googletest is missing: scripts/deps.sh arm64 installs it"; exit 1; }

for preset in arm64 arm64-asan; do
  echo "== $preset: cross-build, tests under qemu-aarch64"
  bash scripts/configure.sh "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
