#!/usr/bin/env bash
# Installs the Debian 12, Debian 13 or Debian testing/unstable packages that
# one or more purposes need, and nothing else; the other scripts call it first.
#
#   bash scripts/deps.sh PURPOSE...
#
#   run      build and start the window (scripts/run.sh)
#   package  build the source package and the .deb (scripts/package.sh):
#            what debian/control's Build-Depends names
#   bench    build and run the benchmark, draw its chart (scripts/bench.sh)
#   fuzz     build and run the libFuzzer target (scripts/fuzz.sh)
#   arm64    on an x86-64 machine: cross-build for arm64 and run the result
#            under QEMU, with the two German locales its number-format tests use
#   x86-64   the same the other way round, on an arm64 machine
#   emulated boot a kernel under Bochs on a CPU with AVX-512 (the emulated
#            kernel test, scripts/x86_insn.sh --bochs)
#   insn     count instructions (scripts/x86_insn.sh; scripts/arm64_insn.sh
#            with arm64, for the host's compiler that builds qemu's plugin)
#   test     everything scripts/test.sh runs: all of the above but the chart,
#            the instruction counts and the other architecture's cross build,
#            the test tools and the package checks
#
# It reads the release from /etc/os-release: Debian 12 and 13 by their
# VERSION_ID, testing and unstable (forky/sid) by VERSION_CODENAME=forky with
# no VERSION_ID, as both have it. It stops, before installing anything, on a
# system it has no names for; POSBENCH_DEBIAN=12, 13 or testing makes it use
# that release's names anyway, for a derivative or a later testing. It knows
# x86-64 (amd64) and arm64 machines, and picks by architecture as well.
#
# Without root it goes through sudo. When that cannot work (no sudo, or sudo
# wants a password and there is no terminal to ask on) it stops before doing
# anything and prints the command for root to run.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each purpose installs: the names all releases share, then each
# release's own names for what they name differently. A package for a
# purpose goes in `packages` when every release has it under one name, else
# its name goes in every release's line.
declare -A packages=(
  [run]="build-essential cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev
         qt6-qpa-plugins qt6-wayland xdg-utils"
  [package]="build-essential debhelper cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev
             appstream desktop-file-utils libgtest-dev locales python3"
  [bench]="build-essential cmake ninja-build libbenchmark-dev python3 python3-matplotlib"
  [fuzz]="build-essential cmake ninja-build clang libclang-rt-dev"
  [arm64]="cmake ninja-build g++-aarch64-linux-gnu qemu-user googletest python3 locales"
  [x86-64]="cmake ninja-build g++-x86-64-linux-gnu qemu-user googletest python3 locales"
  [emulated]="bochs bochs-term bochsbios vgabios isolinux syslinux-common xorriso cpio"
  [insn]="build-essential cmake ninja-build"
  [test]="libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth x11-utils x11-xserver-utils xdotool xclip imagemagick python3
          desktop-file-utils lintian autopkgtest appstream locales
          at-spi2-core dbus-daemon python3-pyatspi python3-dogtail
          weston qt6-gtk-platformtheme xsettingsd"
)
# The Liberation 2 fonts (the window's Arial stand-in) are fonts-liberation2
# on Debian 12, whose fonts-liberation is the older 1.07; Debian 13 renamed
# them to fonts-liberation and keeps the old name as an empty transition, as
# testing does.
declare -A packages_12=(
  [run]="fonts-liberation2"
  [package]="fonts-liberation2"
)
declare -A packages_13=(
  [run]="fonts-liberation"
  [package]="fonts-liberation"
)
declare -A packages_testing=(
  [run]="fonts-liberation"
  [package]="fonts-liberation"
)
# The test command builds and runs all of these as well, and the kernels of
# the other architecture: cross-built, under QEMU.
test_includes=(run package fuzz emulated)
declare -A cross_of=([amd64]=arm64 [arm64]=x86-64)
# The purpose each architecture's machine has no use for: its own kernels
# are tested natively there.
declare -A native_of=([arm64]=arm64 [x86-64]=amd64)
# The number-format tests (in the test command's builds and the arm64 ones)
# need a decimal comma in UTF-8 and in an 8-bit encoding: name as
# `locale -a` prints it, the line of /etc/locale.gen that makes it, then the
# localedef arguments. A locale made by localedef alone lasts only until the
# next upgrade of Debian's locales package, whose locale-gen rebuilds every
# locale from /etc/locale.gen (its debconf question is read from that file
# too); so each is listed there first. POSBENCH_LOCALE_GEN names another
# file (the setup tests use it).
test_locales=("de_DE.utf8|de_DE.UTF-8 UTF-8|-i de_DE -f UTF-8 de_DE.UTF-8"
              "de_DE.iso88591|de_DE ISO-8859-1|-i de_DE -f ISO-8859-1 de_DE.ISO-8859-1")
locale_gen=${POSBENCH_LOCALE_GEN:-/etc/locale.gen}
known_releases="Debian 12 (bookworm), Debian 13 (trixie) and Debian testing/unstable (forky/sid)"
# The command a user runs for each purpose, for the message on another system.
declare -A command_of=([run]=scripts/run.sh [package]=scripts/package.sh [bench]=scripts/bench.sh
                       [fuzz]=scripts/fuzz.sh [arm64]=scripts/test_arm64.sh
                       [x86-64]=scripts/test_x86_64.sh [emulated]="scripts/x86_insn.sh --bochs"
                       [insn]=scripts/x86_insn.sh [test]=scripts/test.sh)

me=scripts/deps.sh
usage() {
  echo "usage: bash $me PURPOSE...  (purposes: run package bench fuzz arm64 x86-64 emulated insn test)" >&2
  exit 2
}
[ $# -gt 0 ] || usage
for purpose in "$@"; do [ -n "${packages[$purpose]+set}" ] || usage; done

# The release, before anything else: on a system whose names this does not
# know it stops even when nothing seems missing, as a name that is installed
# there says nothing about the rest. os-release(5): /etc first, then /usr/lib;
# POSBENCH_OS_RELEASE names another file (the setup tests use it).
release_file=${POSBENCH_OS_RELEASE:-/etc/os-release}
[ -r "$release_file" ] || release_file=/usr/lib/os-release
os_id="" os_version="" os_codename="" os_name=""
if [ -r "$release_file" ]; then
  os_id=$(. "$release_file" && echo "${ID:-}")
  os_version=$(. "$release_file" && echo "${VERSION_ID:-}")
  os_codename=$(. "$release_file" && echo "${VERSION_CODENAME:-}")
  os_name=$(. "$release_file" && echo "${PRETTY_NAME:-${NAME:-}}")
fi
release=""
# Testing and unstable carry the coming release's code name and no number;
# once forky is released it has VERSION_ID=14, which this does not know yet.
if [ "$os_id" = debian ]; then
  case $os_version in
    12 | 13) release=$os_version ;;
    "") [ "$os_codename" != forky ] || release=testing ;;
  esac
fi
if [ -n "${POSBENCH_DEBIAN:-}" ]; then
  case $POSBENCH_DEBIAN in
    12 | 13 | testing) release=$POSBENCH_DEBIAN ;;
    *) echo "$me: POSBENCH_DEBIAN=$POSBENCH_DEBIAN: it can be 12, 13 or testing" >&2; exit 2 ;;
  esac
elif [ -z "$release" ]; then
  {
    echo "$me: this setup knows the package names of $known_releases;"
    echo "this system is ${os_name:-not one it can name (no $release_file)}, so it installs nothing."
    echo "On a derivative of Debian 13, try Debian 13's names, and on a later Debian"
    echo "testing, testing's: put POSBENCH_DEBIAN=13 (or testing) in front of the command, as in"
    echo "  POSBENCH_DEBIAN=13 bash ${command_of[$1]}"
  } >&2
  exit 1
fi

# The architecture: the cross build goes to the other one. dpkg's name, as
# Debian's packages are built for it; POSBENCH_ARCH names another (the setup
# tests use it).
arch=${POSBENCH_ARCH:-$(dpkg --print-architecture 2>/dev/null || uname -m)}
cross=${cross_of[$arch]:-}
for purpose in "$@"; do
  case $purpose in
    arm64 | x86-64 | test)
      if [ -z "$cross" ]; then
        echo "$me: \"$purpose\" knows x86-64 (amd64) and arm64 machines; this one is $arch." >&2
        exit 1
      fi
      if [ "$arch" = "${native_of[$purpose]:-}" ]; then
        echo "$me: \"$purpose\" cross-builds for $purpose, and this machine is $arch: here" \
          "bash scripts/test.sh tests those kernels natively." >&2
        exit 1
      fi ;;
  esac
done

wanted=()
locales=()
add_names() {  # purpose: that purpose's names on this release
  local -n own=packages_$release
  local list
  read -r -a list <<<"${packages[$1]//$'\n'/ } ${own[$1]:-}"
  wanted+=("${list[@]}")
}
for purpose in "$@"; do
  add_names "$purpose"
  if [ "$purpose" = test ]; then
    for included in "${test_includes[@]}" "$cross"; do add_names "$included"; done
  fi
  case $purpose in test | arm64 | x86-64) locales=("${test_locales[@]}") ;; esac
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
# A locale is missing when `locale -a` lacks it, its line when no line of
# /etc/locale.gen but a comment holds it.
available=" $(locale -a 2>/dev/null | tr '\n' ' ')"
listed() {  # line of /etc/locale.gen
  [ -r "$locale_gen" ] && awk -v want="$1" '{ $1 = $1 } $0 == want { found = 1 } END { exit !found }' "$locale_gen"
}
missing_locales=()
missing_lines=()
for entry in "${locales[@]}"; do
  IFS='|' read -r name line args <<<"$entry"
  case "$available" in *" $name "*) ;; *) missing_locales+=("$args") ;; esac
  listed "$line" || missing_lines+=("$line")
done
[ ${#missing[@]} -gt 0 ] || [ ${#missing_locales[@]} -gt 0 ] || [ ${#missing_lines[@]} -gt 0 ] || exit 0

# Root's commands for all of it, for the message when this cannot get root.
root_lines=()
[ ${#missing[@]} -eq 0 ] ||
  root_lines+=("apt-get update && apt-get install -y --no-install-recommends ${missing[*]}")
for line in "${missing_lines[@]}"; do root_lines+=("echo '$line' >>$locale_gen"); done
[ ${#missing_locales[@]} -eq 0 ] || root_lines+=("locale-gen")
cannot_get_root() {
  if [ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ]; then
    # All is there; only the locales' lasting through an upgrade needs root.
    {
      echo "$me: note: the test locales are not all listed in $locale_gen, so the next upgrade"
      echo "of Debian's locales package will remove them; to keep them, run this as root:"
      printf '  %s\n' "${root_lines[@]}"
    } >&2
    exit 0
  fi
  {
    echo "$me: setting up for \"$*\" needs root, and $reason."
    echo "Run this as root (or ask an administrator to), then start the command again:"
    printf '  %s\n' "${root_lines[@]}"
  } >&2
  exit 1
}

# shellcheck source=scripts/root.sh
. scripts/root.sh
root_access "$me: installing for \"$*\" needs root; asking sudo" || cannot_get_root "$@"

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
# The locales: their lines in /etc/locale.gen, a commented-out one made
# active where there is one (as the locales package's own setup does), then
# localedef for each that is missing. locale-gen would make the same, but it
# removes every locale first, under any program using one meanwhile.
for line in "${missing_lines[@]}"; do
  pattern="^# *${line//./\\.} *\$"
  if [ -r "$locale_gen" ] && grep -q "$pattern" "$locale_gen"; then
    "${as_root[@]}" sed -i "0,/$pattern/s//$line/" "$locale_gen"
  else
    echo "$line" | "${as_root[@]}" tee -a "$locale_gen" >/dev/null
  fi || { echo "$me: could not add \"$line\" to $locale_gen" >&2; exit 1; }
  echo "== setup: $locale_gen lists \"$line\" now, so that an upgrade of locales keeps it"
done
for args in "${missing_locales[@]}"; do
  # shellcheck disable=SC2086  # the arguments are meant to split
  "${as_root[@]}" localedef $args >>"$log" 2>&1 ||
    { cat "$log" >&2; echo "$me: localedef $args failed" >&2; exit 1; }
done
