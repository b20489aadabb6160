#!/usr/bin/env bash
# Counts, exactly, the x86-64 instructions one call of each kernel this CPU
# runs, of std::string_view::find and of glibc's memchr executes on short
# texts, by single-stepping each call under ptrace (bench/insn/step_count.cpp),
# and prints the table of docs/short-texts.md. On a shared machine the
# time of a search of a few nanoseconds drowns in noise; the count does not.
#
# The build is GCC at -O2, as the kernels must give the same code at -O2 and
# -O3 (tests/code/check_kernel_code.py checks that).
#
#   x86_insn.sh [--all]   --all: every length 0..80 and the long ones
#   x86_insn.sh --bochs   the same count (every length) on an emulated CPU
#                         with AVX-512, for a machine whose CPU lacks it: the
#                         counter is the /init of the machine the emulated
#                         kernel test boots under Bochs (tests/emulated; its
#                         packages and the cache of its kernel image)
#   POSBENCH_JOBS          parallel build jobs (default 8)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${POSBENCH_JOBS:-8}
if [ "${1:-}" = --bochs ]; then
  bash scripts/deps.sh insn emulated
else
  bash scripts/deps.sh insn
fi
build=build/insn-x86
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DPOSBENCH_WERROR=ON -DPOSBENCH_BUILD_APP=OFF -DPOSBENCH_BUILD_TESTS=OFF \
  -DPOSBENCH_BUILD_BENCH=OFF -DPOSBENCH_BUILD_INSN=ON >/dev/null
if [ "${1:-}" = --bochs ]; then
  cmake --build "$build" -j "$jobs" --target step_count_guest >/dev/null
  work=$build/bochs
  # Single-stepping costs the emulated CPU a trap and two task switches a
  # step: slower than the tests, so a longer time-out than theirs.
  POSBENCH_EMULATED_TIMEOUT=${POSBENCH_EMULATED_TIMEOUT:-900} \
    bash tests/emulated/run_emulated.sh "$build/bench/insn/step_count_guest" "$work" >&2
  echo "Counted by single-stepping under Bochs (CPU model ${POSBENCH_EMULATED_CPU:-tigerlake});"
  echo "GCC $(g++ -dumpversion) -O2, static, glibc $(ldd --version | sed -n '1s/.* //p')."
  echo "Text of 'e' starting on a 64-byte boundary; needle '#ab' (first byte absent) / 'xyz' at the end;"
  echo "memchr looks for the needle's first byte."
  echo
  tr -d '\r' <"$work/serial.log" | sed -n '/^Instructions per call/,/^posbench-emulated:/p' |
    grep -v '^posbench-emulated:'
  exit 0
fi
cmake --build "$build" -j "$jobs" --target step_count >/dev/null
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
family=$(sed -n 's/^cpu family[[:space:]]*: //p' /proc/cpuinfo | head -1)
model=$(sed -n 's/^model[[:space:]]*: //p' /proc/cpuinfo | head -1)
echo "Counted by single-stepping on $cpu (family $family, model $model);"
echo "GCC $(g++ -dumpversion) -O2, glibc $(ldd --version | sed -n '1s/.* //p')."
echo "Text of 'e' starting on a 64-byte boundary; needle '#ab' (first byte absent) / 'xyz' at the end;"
echo "memchr looks for the needle's first byte. Not timed: the count is the same on every run."
echo
"$build/bench/insn/step_count" "$@"
