#!/usr/bin/env bash
# Builds the .deb with scripts/package.sh, checks it with lintian and the
# AppStream validator, installs it, checks the installed program starts, and
# removes it again with everything its installation brought in.
set -euo pipefail
cd "$(dirname "$0")/.."
# The end-to-end driver is Python; its byte code would land in the sources.
export PYTHONDONTWRITEBYTECODE=1
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
apt_get() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"
}

echo "== package: build, check, install, start, remove"
bash scripts/package.sh >build/package.log 2>&1 || { cat build/package.log; exit 1; }
deb=$(echo build/package/posbench_*.deb)
dpkg-deb --field "$deb" Package Version Depends
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# lintian warns on its own that it runs as root; only its tags count.
lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || {
  cat "$work/lintian.txt"
  echo "lintian finds errors or warnings in $deb"
  exit 1
}
# What the package lays down, checked before anything is installed.
dpkg-deb -x "$deb" "$work/root"
bash packaging/check_install.sh "$work/root/usr"

# Without its recommends, so that the package check brings in nothing the
# test setup did not already install; whatever it does bring in goes again.
installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk 'substr($1, 2, 1) == "i" { print $2 }' | sort; }
installed >"$work/before"
apt_get install --reinstall --no-install-recommends "./$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; exit 1; }
remove() {
  installed >"$work/after"
  mapfile -t added < <(comm -13 "$work/before" "$work/after")
  apt_get purge posbench "${added[@]}" >"$work/apt.log" 2>&1 || cat "$work/apt.log"
  rm -rf "$work"
}
trap remove EXIT

bash packaging/check_install.sh /usr
# The font the package depends on must be the font itself: a release's empty
# transitional name would leave the window without its Arial stand-in.
fonts=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed -n 's/^ *\(fonts-[^ ]*\).*/\1/p')
[ -n "$fonts" ] && dpkg -L "$fonts" | grep '/LiberationSans-Regular\.ttf$' >/dev/null ||
  { echo "the package's font dependency (${fonts:-none}) holds no Liberation Sans"; exit 1; }
# Qt's platform plugins: the X11 one must come with what the package depends
# on, the Wayland one with what it recommends, on this release's layout:
# the package that holds the plugin, or one that depends on that package.
names() { tr ',|' '\n\n' | sed 's/^ *\([^ :(]*\).*/\1/' | sed '/^$/d'; }
brings() {  # field of the .deb, plugin file name pattern, session
  local owners named candidate
  owners=$(dpkg-query -S "*/qt6/plugins/platforms/$2" 2>/dev/null | cut -d: -f1 | tr ', ' '\n\n' |
    sed '/^$/d' | sort -u)
  [ -n "$owners" ] || { echo "no package here holds Qt's platforms/$2"; exit 1; }
  for named in $(dpkg-deb --field "$deb" "$1" | names); do
    for candidate in "$named" $(dpkg-query -W -f='${Depends}' "$named" 2>/dev/null | names); do
      ! grep -qxF "$candidate" <<<"$owners" || return 0
    done
  done
  echo "the package's $1 ($(dpkg-deb --field "$deb" "$1")) bring no $3 plugin:" \
    "platforms/$2 is in $(paste -sd ' ' <<<"$owners")"
  exit 1
}
brings Depends 'libqxcb.so' X11
brings Recommends 'libqwayland*.so' Wayland
installed=$(command -v posbench || true)
[ "$installed" = /usr/bin/posbench ] || { echo "posbench on PATH is $installed"; exit 1; }
xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 120 -noreset -nolisten tcp" \
  python3 tests/e2e/e2e.py --exe "$installed" start
echo "package: $(basename "$deb") passes lintian and the AppStream check, installs, starts"
