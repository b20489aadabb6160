#!/usr/bin/env bash
# Makes a usable copy of the arm64 AddressSanitizer runtime in DIR when the
# cross compiler's own cannot start, and empties DIR when it can.
#
#   bash scripts/arm64_asan_runtime.sh DIR
#
# Debian 13's cross runtime for arm64 (libasan8-arm64-cross, GCC 14) keeps one
# of its pointers to a real libc function, __interception::real_strcat, in
# .text: the interceptor trampolines are top-level asm that switch to .text
# without switching back, and the cross build laid the next zero-filled
# variable out where it still thought it was (Debian's native arm64 libasan8
# of the same GCC has it in .bss). The runtime stores strcat's address there
# while it starts, a store into a read-only page, so every sanitized program
# dies with SIGSEGV before main, under qemu 10 and 7.2 alike. The copy marks
# the segment that holds the variable writable as well, and nothing else
# changes; the arm64 test runs load it ahead of the sysroot's
# (LD_LIBRARY_PATH, set for the guest by the toolchain file). Debian 12's
# runtime (GCC 12) has no such variable, and then DIR stays empty.
set -euo pipefail
dir=${1:?usage: arm64_asan_runtime.sh DIR}
readelf=aarch64-linux-gnu-readelf
mkdir -p "$dir"
rm -f "$dir"/libasan.so*

runtime=$(readlink -f "$(aarch64-linux-gnu-gcc -print-file-name=libasan.so)")
[ -f "$runtime" ] || exit 0
soname=$($readelf -dW "$runtime" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')

# Sections that hold code, by number, and the data objects placed in them.
code_sections=" $($readelf -SW "$runtime" | awk '
  match($0, /\[ *[0-9]+\]/) {
    n = substr($0, RSTART + 1, RLENGTH - 2) + 0
    split(substr($0, RSTART + RLENGTH), f)
    if (f[7] ~ /X/) printf "%s ", n
  }')"
misplaced=$($readelf -sW "$runtime" |
  awk -v code="$code_sections" '$4 == "OBJECT" && index(code, " " $7 " ") { print $8 }')
[ -n "$misplaced" ] || exit 0

# The first loadable segment that is readable and executable but not
# writable: its flags (p_flags, 4 bytes into its program header, R = 4,
# W = 2, X = 1) go from 5 to 7.
phoff=$($readelf -hW "$runtime" | sed -n 's/.*Start of program headers: *\([0-9]*\).*/\1/p')
phsize=$($readelf -hW "$runtime" | sed -n 's/.*Size of program headers: *\([0-9]*\).*/\1/p')
index=$($readelf -lW "$runtime" | awk '
  /^Program Headers:/ { on = 1; next }
  !on || /^ *Type / { next }
  !/^  [A-Z]/ { exit }
  $1 == "LOAD" && / R E 0x/ { print n + 0; exit }
  { n++ }')
[ -n "$index" ] || { echo "$0: no read-only code segment in $runtime" >&2; exit 1; }
cp "$runtime" "$dir/$soname.tmp"
printf '\007' | dd of="$dir/$soname.tmp" bs=1 seek=$((phoff + index * phsize + 4)) conv=notrunc status=none
mv "$dir/$soname.tmp" "$dir/$soname"
echo "arm64 ASan runtime: $(echo $misplaced) in its code segment; testing with a copy that can write it: $dir/$soname"
