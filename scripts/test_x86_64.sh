#!/usr/bin/env bash
# On an arm64 machine: cross-builds the plain libraries (search/, platform/
# without the URL opener, compare/) and their tests for x86-64 and runs the
# tests under qemu-user, as scripts/test_arm64.sh does the other way round:
# the release build, whose kernels_test covers the SSE2 and AVX2 kernels on
# qemu's "max" CPU and whose emulated test runs the AVX-512 kernel under
# Bochs, then the AddressSanitizer + UndefinedBehaviorSanitizer build (leak
# detection off: it cannot run under qemu-user), which needs a real arm64 CPU.
#
#   POSBENCH_JOBS  parallel build and test jobs (default: every CPU)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${POSBENCH_JOBS:-$(nproc)}
bash scripts/deps.sh x86-64
for tool in x86_64-linux-gnu-g++ qemu-x86_64; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/deps.sh x86-64 installs it"; exit 1; }
done
[ -f /usr/src/googletest/CMakeLists.txt ] ||
  { echo "/usr/src/googletest is missing: scripts/deps.sh x86-64 installs it"; exit 1; }

presets=(x86-64 x86-64-asan)
# On an arm64 system that is itself emulated (CI's, under qemu-user on an
# x86-64 host) qemu-x86_64 runs inside qemu-aarch64, and there the
# sanitizers' shadow memory, reserved without being touched on a real CPU,
# grew the outer emulator to 24 GB until the kernel killed it.
if emulator=$(bash scripts/emulator.sh); then
  presets=(x86-64)
  echo "== x86-64-asan: skipped: this system is itself emulated ($emulator), where" \
    "qemu-x86_64 cannot hold the sanitizers' shadow memory; a real arm64 machine runs it"
fi

for preset in "${presets[@]}"; do
  echo "== $preset: cross-build, tests under qemu-x86_64"
  bash scripts/configure.sh "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
