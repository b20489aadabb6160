#!/usr/bin/env bash
# Follows the README from `git clone` on, as a newcomer would, on a pristine
# arm64 Debian system (a Raspberry Pi 5's, an ARM server's) emulated on this
# x86-64 machine: .ci/other_release.sh with an arm64 debootstrap of this
# machine's release, run under qemu-user-static through binfmt_misc, which it
# mounts and registers itself and undoes afterwards.
#
#   bash .ci/arm64.sh             (as root; .ci/run calls it) the no-display
#                                 message, the window under Xvfb, then the test
#                                 command's setup, the release build's tests
#                                 and the package check
#   POSBENCH_CI_TESTS=all bash .ci/arm64.sh
#                                 the same with the whole test command, which
#                                 takes longer under emulation than CI has
#
# POSBENCH_CI_RELEASE, POSBENCH_CI_USER and POSBENCH_CI_CACHE as for
# .ci/other_release.sh; the cache's names carry "arm64".
set -euo pipefail
cd "$(dirname "$0")/.."
POSBENCH_CI_RELEASE=${POSBENCH_CI_RELEASE:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")} \
  POSBENCH_CI_ARCH=arm64 POSBENCH_CI_TESTS=${POSBENCH_CI_TESTS:-ci} exec bash .ci/other_release.sh
