#!/usr/bin/env bash
# Builds the Debian package of the window program in build/package and says
# where it is and how to install it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh package
build=build/package
mkdir -p "$build"

# Debian's own compiler and linker flags (all the hardening, reproducible
# paths), as a package built by Debian's tools would get them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPOSBENCH_BUILD_TESTS=OFF -DPOSBENCH_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build"
rm -f "$build"/posbench_*.deb
(cd "$build" && cpack -G DEB) >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log" >&2; exit 1; }
deb=$(echo "$build"/posbench_*.deb)
[ -f "$deb" ] || { cat "$build/cpack.log" >&2; exit 1; }
echo "== package: $deb"
echo "Install it with:  sudo apt install ./$deb"
echo "Remove it with:   sudo apt remove posbench"
