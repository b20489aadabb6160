#!/usr/bin/env bash
# Counts, under qemu-user, the arm64 guest instructions per call of TestPos,
# std::string_view::find, memmem and memchr on 64 KiB of English-like text
# ending in the only occurrence of the substring, and prints a table of
# instructions per byte. Emulated time says nothing about arm64 hardware, so
# the count is the proxy: instructions, not time.
#
# Each figure is (count of CALLS calls - count of 0 calls) / CALLS, so the
# start-up, the text's construction and one first call drop out.
#
# Where qemu takes plugins (Debian 12's qemu 7.2) a plugin counts
# (bench/insn/insn_count.c). Debian 13's qemu-user 10 is built static, without
# plugins; there qemu logs every translated block and every execution of one,
# and bench/insn/tb_count.awk adds up the same count from the log, which is
# slower, so it makes fewer calls by default.
#
#   arm64_insn.sh [--short | --common | --rows]
#   --short              instead, the short texts of scripts/x86_insn.sh (every
#                        length 1 to 64 and some longer, the substring absent
#                        and at the end), TestPos against find and memchr,
#                        with the cost of the call itself taken off
#   --common             instead, substrings whose first byte every block of
#                        the text holds: " zymurgy", "ebullient" and
#                        "thixotropic" at the end of 4 KiB and 256 KiB of the
#                        English-like text, "ab" and "aaaaaaab" at the end of
#                        4 KiB of 'a'; TestPos against memmem and memchr
#   --rows               instead, TestPos's instructions per call on the benchmark's
#                        4 KiB rows (rare, mid, blank, random16, at_end, unseen and
#                        the common first bytes), a4K_ab, a4K_aaaaaaab, and 64
#                        false candidates scattered over 64 KiB: the rows a
#                        change to the long scan is held to
#   POSBENCH_INSN_CALLS  calls per counted run (default 1000 with the plugin,
#                        100 from the log; on 256 KiB texts 1/64 of it)
#   POSBENCH_JOBS        parallel build jobs (default: every CPU)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${POSBENCH_JOBS:-$(nproc)}
# The cross build and qemu, and the host's compiler for qemu's plugin.
bash scripts/deps.sh arm64 insn

build=build/arm64
cmake --preset arm64 >/dev/null
cmake --build --preset arm64 -j "$jobs" --target search_calls >/dev/null
if qemu-aarch64 -h | grep -q '^-plugin'; then
  counter=plugin
  calls=${POSBENCH_INSN_CALLS:-1000}
  # The plugin runs inside the host's qemu, so the host's compiler builds it.
  plugin="$build/insn_count.so"
  cc -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -shared -fPIC -fvisibility=hidden \
    -o "$plugin" bench/insn/insn_count.c
  counted() { qemu-aarch64 -L /usr/aarch64-linux-gnu -plugin "./$plugin" "$@" 2>&1 >/dev/null; }
else
  counter="qemu's log of translated and executed blocks"
  calls=${POSBENCH_INSN_CALLS:-100}
  counted() {
    qemu-aarch64 -L /usr/aarch64-linux-gnu -d in_asm,exec,nochain -D /dev/stderr "$@" 2>&1 >/dev/null |
      awk -f bench/insn/tb_count.awk
  }
fi

count() {  # contender workload calls -> guest instructions of the whole run
  local out
  out=$(counted "$build/bench/insn/search_calls" "$1" "$2" "$3") || {
    echo "$out" >&2
    exit 1
  }
  out=$(sed -n 's/^guest instructions: //p' <<<"$out")
  # Every run starts the C library at least; none counted means a counter
  # that read nothing.
  [ "${out:-0}" -gt 0 ] || { echo "$0: counted no instructions for $*" >&2; exit 1; }
  echo "$out"
}

per_call() {  # contender workload calls -> instructions per call
  local base total
  base=$(count "$1" "$2" 0)
  total=$(count "$1" "$2" "$3")
  awk -v t="$total" -v b="$base" -v n="$3" 'BEGIN { printf "%.1f", (t - b) / n }'
}

if [ "${1:-}" = --short ]; then
  # The call and its loop cost the same for every contender: `call`, which
  # returns at once, measures them, and each figure is net of it.
  calls=${POSBENCH_INSN_CALLS:-100}
  qemu=$(qemu-aarch64 --version | sed -n '1s/.*version \([^ ]*\).*/\1/p')
  echo "Guest instructions per call, counted under qemu-aarch64 $qemu ($counter), not timed;"
  echo "arm64 build: GCC $(aarch64-linux-gnu-g++ -dumpversion) -O3, glibc $(dpkg-query -W -f='${Version}' libc6-arm64-cross)."
  echo "Text of 'e'; substring '#ab' (first byte absent) / 'xyz' at the end; memchr looks for its"
  echo "first byte. The cost of an empty call through the same pointer is taken off every figure."
  echo
  echo "| length | TestPos | find | memchr |"
  echo "|---:|---:|---:|---:|"
  worst_absent=0 worst_end=0 worst_find=0 at_absent=0 at_end=0 at_find=0
  for n in $(seq 1 80) 100 160 161 256 1024 4096; do
    declare -A net=()
    for w in absent end; do
      empty=$(per_call call "$w:$n" "$calls")
      for c in TestPos find memchr; do
        net[$c.$w]=$(awk -v a="$(per_call "$c" "$w:$n" "$calls")" -v e="$empty" 'BEGIN { printf "%.1f", a - e }')
      done
    done
    row="| $n"
    for c in TestPos find memchr; do row+=" | ${net[$c.absent]} / ${net[$c.end]}"; done
    echo "$row |"
    if [ "$n" -le 64 ]; then
      read -r worst_absent at_absent worst_end at_end worst_find at_find < <(awk \
        -v ta="${net[TestPos.absent]}" -v te="${net[TestPos.end]}" -v ma="${net[memchr.absent]}" \
        -v me="${net[memchr.end]}" -v fa="${net[find.absent]}" -v fe="${net[find.end]}" -v n="$n" \
        -v wa="$worst_absent" -v aa="$at_absent" -v we="$worst_end" -v ae="$at_end" \
        -v wf="$worst_find" -v af="$at_find" 'BEGIN {
          if (ta / ma > wa) { wa = ta / ma; aa = n }
          if (te / me > we) { we = te / me; ae = n }
          f = (ta / fa > te / fe) ? ta / fa : te / fe
          if (f > wf) { wf = f; af = n }
          printf "%.2f %d %.2f %d %.2f %d\n", wa, aa, we, ae, wf, af }')
    fi
    unset net
  done
  echo
  echo "Worst over lengths 1 to 64: absent / memchr $worst_absent ($at_absent), at the end / memchr" \
    "$worst_end ($at_end), TestPos / find $worst_find ($at_find)."
  exit 0
fi

if [ "${1:-}" = --common ]; then
  qemu=$(qemu-aarch64 --version | sed -n '1s/.*version \([^ ]*\).*/\1/p')
  echo "Guest instructions per byte of text, counted under qemu-aarch64 $qemu ($counter), not timed;"
  echo "$calls calls per figure on 4 KiB, $(((calls + 63) / 64)) on 256 KiB, the substring's only occurrence at"
  echo "the end. arm64 build: GCC $(aarch64-linux-gnu-g++ -dumpversion) -O3, glibc $(dpkg-query -W -f='${Version}' libc6-arm64-cross)."
  echo "memchr looks for a byte the text lacks, so it reads every byte. x memmem above 1: TestPos runs fewer."
  echo
  echo "| text | substring | TestPos | memmem | memchr | x memmem | of memchr |"
  echo "|---|---|---:|---:|---:|---:|---:|"
  for w in space:4096 e:4096 t:4096 space:262144 e:262144 t:262144 ab:4096 a7b:4096; do
    kind=${w%%:*} size=${w#*:}
    case $kind in
      space) sub="\" zymurgy\"" text=English ;;
      e) sub='"ebullient"' text=English ;;
      t) sub='"thixotropic"' text=English ;;
      ab) sub='"ab"' text="'a'" ;;
      a7b) sub='"aaaaaaab"' text="'a'" ;;
    esac
    n=$calls
    [ "$size" -le 4096 ] || n=$(((calls + 63) / 64))
    declare -A per=()
    for c in TestPos memmem memchr; do
      per[$c]=$(awk -v x="$(per_call "$c" "$w" "$n")" -v s="$size" 'BEGIN { printf "%.4f", x / s }')
    done
    awk -v t="${per[TestPos]}" -v m="${per[memmem]}" -v c="${per[memchr]}" -v s="$size" \
      -v text="$text" -v needle="$sub" 'BEGIN {
        printf "| %d KiB %s | %s | %.3f | %.3f | %.3f | %.2f | %.1f |\n", s / 1024, text, needle, t, m, c,
          m / t, t / c }'
    unset per
  done
  exit 0
fi

if [ "${1:-}" = --rows ]; then
  qemu=$(qemu-aarch64 --version | sed -n '1s/.*version \([^ ]*\).*/\1/p')
  echo "TestPos's guest instructions per call, counted under qemu-aarch64 $qemu ($counter), not timed;"
  echo "$calls calls per figure. arm64 build: GCC $(aarch64-linux-gnu-g++ -dumpversion) -O3."
  echo
  echo "| row | workload | TestPos |"
  echo "|---|---|---:|"
  for row in english4K_rare:rare:4096 english4K_mid:mid:4096 english4K_blank:blank:4096 \
    english4K_random16:random16:4096 english4K_at_end:at_end:4096 english4K_unseen:unseen:4096 \
    english4K_zymurgy:space:4096 english4K_ebullient:e:4096 english4K_thixotropic:t:4096 \
    a4K_ab:ab:4096 a4K_aaaaaaab:a7b:4096 english64K_random64:random64:65536; do
    name=${row%%:*} w=${row#*:}
    echo "| $name | $w | $(per_call TestPos "$w" "$calls") |"
  done
  exit 0
fi

contenders="TestPos find memmem memchr"
workloads="rare mid blank unseen"
qemu=$(qemu-aarch64 --version | sed -n '1s/.*version \([^ ]*\).*/\1/p')
echo "Guest instructions per byte of text, counted under qemu-aarch64 $qemu ($counter), not timed;"
echo "$calls calls per figure on 64 KiB of English-like text ending in the only occurrence."
echo "arm64 build: GCC $(aarch64-linux-gnu-g++ -dumpversion) -O3, glibc $(dpkg-query -W -f='${Version}' libc6-arm64-cross)."
echo "memchr looks for a byte the text lacks, so it reads every byte. Ratios below 1: TestPos runs fewer."
echo
echo "| workload | TestPos | find | memmem | memchr | TestPos/find | TestPos/memchr |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for w in $workloads; do
  row="| $w"
  declare -A per=()
  for c in $contenders; do
    base=$(count "$c" "$w" 0)
    total=$(count "$c" "$w" "$calls")
    per[$c]=$(awk -v t="$total" -v b="$base" -v n="$calls" 'BEGIN { printf "%.4f", (t - b) / n / 65536 }')
    row+=" | $(awk -v x="${per[$c]}" 'BEGIN { printf "%.3f", x }')"
  done
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  echo "$row | $(ratio "${per[TestPos]}" "${per[find]}") | $(ratio "${per[TestPos]}" "${per[memchr]}") |"
  unset per
done
