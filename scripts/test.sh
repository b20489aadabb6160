#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build with warnings as
# errors, the sanitizer build, the arm64 builds under qemu, the fuzzer and the
# package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "== release build, warnings as errors"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

bash scripts/test_arm64.sh
bash scripts/fuzz.sh
bash scripts/package_check.sh
