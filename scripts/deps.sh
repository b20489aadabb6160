#!/usr/bin/env bash
# Installs the Debian 12 packages that one or more purposes need, and nothing
# else; the other scripts call it first.
#
#   bash scripts/deps.sh PURPOSE...
#
#   run      build and start the window (scripts/run.sh)
#   package  build the .deb (scripts/package.sh)
#   bench    build and run the benchmark, draw its chart (scripts/bench.sh)
#   fuzz     build and run the libFuzzer target (scripts/fuzz.sh)
#   arm64    cross-build for arm64 and run the result under QEMU
#   test     everything scripts/test.sh runs: all of the above but the chart,
#            the test tools, the package checks and two German locales
#
# Without root it goes through sudo. When that cannot work (no sudo, or sudo
# wants a password and there is no terminal to ask on) it stops before doing
# anything and prints the command for root to run.
set -euo pipefail
cd "$(dirname "$0")/.."

# The one list of what each purpose installs.
declare -A packages=(
  [run]="build-essential cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev
         qt6-qpa-plugins fonts-liberation2 xdg-utils"
  [package]="build-essential cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev file"
  [bench]="build-essential cmake ninja-build libbenchmark-dev python3 python3-matplotlib"
  [fuzz]="build-essential cmake ninja-build clang libclang-rt-14-dev"
  [arm64]="cmake ninja-build g++-aarch64-linux-gnu qemu-user googletest"
  [test]="libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth x11-utils x11-xserver-utils xdotool xclip imagemagick python3
          desktop-file-utils lintian appstream locales"
)
# The test command builds and runs all of these as well.
test_includes=(run package fuzz arm64)
# The number-format tests need a decimal comma in UTF-8 and in an 8-bit
# encoding: name as `locale -a` prints it, then the localedef arguments.
test_locales=("de_DE.utf8|-i de_DE -f UTF-8 de_DE.UTF-8"
              "de_DE.iso88591|-i de_DE -f ISO-8859-1 de_DE.ISO-8859-1")

me=scripts/deps.sh
usage() {
  echo "usage: bash $me PURPOSE...  (purposes: run package bench fuzz arm64 test)" >&2
  exit 2
}
[ $# -gt 0 ] || usage
wanted=()
locales=()
for purpose in "$@"; do
  [ -n "${packages[$purpose]+set}" ] || usage
  read -r -a list <<<"${packages[$purpose]//$'\n'/ }"
  wanted+=("${list[@]}")
  if [ "$purpose" = test ]; then
    for included in "${test_includes[@]}"; do
      read -r -a list <<<"${packages[$included]//$'\n'/ }"
      wanted+=("${list[@]}")
    done
    locales=("${test_locales[@]}")
  fi
done

# What is missing, in the order listed, each package once.
# dpkg-query fails on a package this system has never heard of; the second
# letter of the status is "i" for an installed package, held or not.
installed=" $({ dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${wanted[@]}" 2>/dev/null || true; } |
  awk 'substr($1, 2, 1) == "i" { printf "%s ", $2 }')"
missing=()
for p in "${wanted[@]}"; do
  case "$installed ${missing[*]} " in *" $p "*) ;; *) missing+=("$p") ;; esac
done
available=" $(locale -a 2>/dev/null | tr '\n' ' ')"
missing_locales=()
for entry in "${locales[@]}"; do
  case "$available" in *" ${entry%%|*} "*) ;; *) missing_locales+=("${entry#*|}") ;; esac
done
[ ${#missing[@]} -gt 0 ] || [ ${#missing_locales[@]} -gt 0 ] || exit 0

# Root's commands for all of it, for the message when this cannot get root.
root_lines=()
[ ${#missing[@]} -eq 0 ] ||
  root_lines+=("apt-get update && apt-get install -y --no-install-recommends ${missing[*]}")
for args in "${missing_locales[@]}"; do root_lines+=("localedef $args"); done
cannot_get_root() {
  {
    echo "$me: setting up for \"$*\" needs root, and $reason."
    echo "Run this as root (or ask an administrator to), then start the command again:"
    printf '  %s\n' "${root_lines[@]}"
  } >&2
  exit 1
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    reason="sudo is not installed"
    cannot_get_root "$@"
  fi
  if ! sudo -n true 2>/dev/null; then
    # sudo asks for the password on the controlling terminal.
    if ! { : </dev/tty; } 2>/dev/null; then
      reason="sudo needs a password but there is no terminal to ask for it on"
      cannot_get_root "$@"
    fi
    echo "$me: installing for \"$*\" needs root; asking sudo"
    if ! sudo -v; then
      reason="sudo did not give it"
      cannot_get_root "$@"
    fi
  fi
  as_root=(sudo)
fi

# apt's and dpkg's output goes to a log that is shown only when a step fails.
# Waiting on the dpkg lock rather than failing lets this run beside an upgrade.
mkdir -p build
log=build/setup.log
: >"$log"
apt_get() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 -y -q "$@" >>"$log" 2>&1 ||
    { cat "$log" >&2; echo "$me: apt-get $1 failed (output above, also in $log)" >&2; exit 1; }
}
if [ ${#missing[@]} -gt 0 ]; then
  echo "== setup for \"$*\": installing ${#missing[@]} packages (log: $log)"
  start=$SECONDS
  apt_get update
  apt_get install --no-install-recommends "${missing[@]}"
  echo "== setup: done in $((SECONDS - start)) s"
fi
for args in "${missing_locales[@]}"; do
  # shellcheck disable=SC2086  # the arguments are meant to split
  "${as_root[@]}" localedef $args >>"$log" 2>&1 ||
    { cat "$log" >&2; echo "$me: localedef $args failed" >&2; exit 1; }
done
