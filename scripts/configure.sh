#!/usr/bin/env bash
# Configures a CMake preset quietly, as the test scripts do, and says plainly
# when one of CMake's compiler checks lost its compiler's output.
#
#   bash scripts/configure.sh PRESET [BUILD_DIR]   (default: build/PRESET)
#
# On an emulated arm64 system (qemu-user) CMake's compiler check once failed
# with the assembler's object file missing at the link step, beside another
# emulated build; it did not come back in later runs. In the compiler check
# that stops CMake at once, with its output; in a check of a feature (a
# header, a flag, threads) it would only make the feature "not found", and
# the build would fail later, far from the cause. So a check whose object
# file went missing fails here, naming the build folder and the check.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:?usage: configure.sh PRESET [BUILD_DIR]}
dir=${2:-build/$preset}
args=(--preset "$preset")
[ -z "${2:-}" ] || args+=(-B "$dir")
if ! cmake "${args[@]}" >/dev/null; then
  echo "scripts/configure.sh: configuring the $preset preset in $dir failed (CMake's output above)" >&2
  exit 1
fi
# CMake 3.25 (Debian 12) keeps failed checks in CMakeError.log, later ones
# every check in CMakeConfigureLog.yaml.
lost=$(grep -h -E 'cmTC_[0-9a-f]+\.dir/[^ :]*\.o[^ :]*: No such file|cannot find [^ ]*cmTC_[0-9a-f]+[^ ]*\.o' \
  "$dir/CMakeFiles/CMakeError.log" "$dir/CMakeFiles/CMakeConfigureLog.yaml" 2>/dev/null | head -n 1 || true)
if [ -n "$lost" ]; then
  echo "scripts/configure.sh: a CMake check of the $preset preset lost its object file, so its answer is wrong:" >&2
  echo "  $lost" >&2
  echo "(log: $dir/CMakeFiles/; seen under qemu-user beside another build: run the command again)" >&2
  exit 1
fi
