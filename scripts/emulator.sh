#!/usr/bin/env bash
# Prints the emulator that runs this system's programs and succeeds, where
# the system is itself emulated (an arm64 Debian under qemu-user on an x86-64
# host, as CI runs one); fails, printing nothing, on a real CPU.
#
#   if emulator=$(bash scripts/emulator.sh); then ...; fi
#
# qemu-user shows a process its own program but lets it see another's, so
# this shell's program is read from a child (readlink), not from /proc/self.
set -u
emulator=$(readlink "/proc/$$/exe" || true)
case ${emulator##*/} in
  qemu-* | *-binfmt-*) echo "$emulator" ;;
  *) exit 1 ;;
esac
