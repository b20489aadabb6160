#!/usr/bin/env bash
# Builds the libFuzzer target (fuzz preset: clang, address + undefined) and
# runs it from the seed corpus for a bounded time; any disagreement, crash or
# sanitizer report fails the script and leaves the input that caused it.
#
#   POSBENCH_FUZZ_SECONDS  how long to fuzz (default 60)
#   POSBENCH_FUZZ_FORKS    parallel fuzzing processes (default 1)
#   POSBENCH_FUZZ_BUILD    build folder (default build/fuzz, the preset's)
#
# For hours on every core:
#   POSBENCH_FUZZ_SECONDS=14400 POSBENCH_FUZZ_FORKS=$(nproc) bash scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh fuzz
seconds=${POSBENCH_FUZZ_SECONDS:-60}
forks=${POSBENCH_FUZZ_FORKS:-1}
build=${POSBENCH_FUZZ_BUILD:-build/fuzz}

echo "== fuzzer: ${seconds}s, ${forks} process(es)"
bash scripts/configure.sh fuzz "$build"
cmake --build "$build" -j "$(nproc)" --target search_fuzzer

# New inputs go to a working corpus in the build folder, so the committed
# seeds stay as they are and a later run carries on where this one stopped.
work="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$work" "$artifacts"
log="$build/fuzz.log"
args=(-max_total_time="$seconds" -use_value_profile=1 -print_final_stats=1
      -artifact_prefix="$artifacts/")
[ "$forks" -le 1 ] || args+=(-fork="$forks")

if ! "$build/fuzz/search_fuzzer" "${args[@]}" "$work" fuzz/corpus >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "fuzzer failed; inputs that reproduce it ($build/fuzz/search_fuzzer <file>):"
  ls -l "$artifacts"
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log" || tail -n 5 "$log"
