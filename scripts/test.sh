#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build with warnings as
# errors, the sanitizer build, the other architecture's builds under qemu
# (arm64 on an x86-64 machine, x86-64 on an arm64 one), the fuzzer and the
# package. Leaves the work tree as it found it, and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc)
# The end-to-end driver is Python; its byte code would land in the sources.
export PYTHONDONTWRITEBYTECODE=1
tree_state() {
  git status --porcelain --untracked-files=all 2>/dev/null || true
  git diff HEAD --binary 2>/dev/null | sha256sum
}
tree_before=$(tree_state)
# On an arm64 system emulated by qemu-user (as CI runs one on an x86-64 host)
# LeakSanitizer cannot run: it stops the process to scan it, as under
# ptrace, and dies with a fatal error. There the sanitizer builds run without
# the leak check; a real machine keeps it.
if emulator=$(bash scripts/emulator.sh); then
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
  echo "== this system is emulated ($emulator): the sanitizer builds run without LeakSanitizer"
fi

echo "== release build, warnings as errors"
bash scripts/configure.sh ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
bash scripts/configure.sh asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# deps.sh has checked that this is one of the two.
if [ "$(dpkg --print-architecture)" = arm64 ]; then
  bash scripts/test_x86_64.sh
else
  bash scripts/test_arm64.sh
fi
bash scripts/fuzz.sh
bash scripts/package_check.sh

if [ "$(tree_state)" != "$tree_before" ]; then
  echo "the tests changed the work tree (git status before, then after):"
  echo "$tree_before"
  echo "--"
  tree_state
  exit 1
fi
