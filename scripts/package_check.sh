#!/usr/bin/env bash
# Builds the .deb, installs it and checks the installed program starts.
# Runs after scripts/test.sh has configured and built the ci preset.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/ci
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt() { DEBIAN_FRONTEND=noninteractive $sudo apt-get "$@"; }

echo "== package: build, install, start"
rm -f "$build"/posbench_*.deb
(cd "$build" && cpack -G DEB) >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log"; exit 1; }
deb=$(echo "$build"/posbench_*.deb)
dpkg-deb --field "$deb" Package Version Depends

# The version does not change between builds, so a plain install would keep
# an older build that is already there.
apt install -y -qq --reinstall "./$deb" >"$build/apt.log" 2>&1 || { cat "$build/apt.log"; exit 1; }
trap 'apt remove -y -qq posbench >/dev/null 2>&1' EXIT

bash packaging/check_install.sh /usr
installed=$(command -v posbench || true)
[ "$installed" = /usr/bin/posbench ] || { echo "posbench on PATH is $installed"; exit 1; }
xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 120 -noreset -nolisten tcp" \
  python3 tests/e2e/e2e.py --exe "$installed" start
echo "package: $(basename "$deb") installs, validates and starts"
