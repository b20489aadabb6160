#!/usr/bin/env bash
# Builds the source package and the .deb with scripts/package.sh, checks them
# with lintian, checks what the .deb lays down, installs it, runs the
# package's own tests (debian/tests, through autopkgtest) against the
# installed program, and removes it again with everything its installation
# and its tests brought in.
#
#   POSBENCH_PACKAGE_BUILT=yes  take the package already in build/package/
#                               (CI builds it from the .dsc in a clean system)
set -euo pipefail
cd "$(dirname "$0")/.."
me=scripts/package_check.sh
# The end-to-end driver is Python; its byte code would land in the sources.
export PYTHONDONTWRITEBYTECODE=1
# Before the build: a user who cannot get root learns it now, not after it.
# shellcheck source=scripts/root.sh
. scripts/root.sh
if ! root_access "$me: installing the package needs root; asking sudo"; then
  {
    echo "$me: the package check installs the package and removes it again, which needs"
    echo "root, and $reason. Run the test command as root or as a user whom sudo lets in;"
    echo "the package itself builds without root: bash scripts/package.sh"
  } >&2
  exit 1
fi
apt_get() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"
}

echo "== package: build, lintian, install, autopkgtest, remove"
out=build/package
if [ "${POSBENCH_PACKAGE_BUILT:-}" = yes ]; then
  echo "   the package built before in $out"
else
  bash scripts/package.sh >build/package.log 2>&1 || { cat build/package.log; exit 1; }
fi
arch=$(dpkg --print-architecture)
changes=$(compgen -G "$out/posbench_*_$arch.changes" | head -n 1) ||
  { echo "$me: no posbench_*_$arch.changes in $out"; exit 1; }
version=${changes##*/posbench_}
version=${version%_"$arch".changes}
deb=$out/posbench_${version}_$arch.deb
dsc=$out/posbench_$version.dsc
dpkg-deb --field "$deb" Package Version Depends
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# On the source and every binary; lintian warns on its own that it runs as
# root, and only its tags count. Its info and pedantic tags do not fail the
# check: they are listed.
lintian --info --pedantic --fail-on error,warning "$changes" >"$work/lintian.txt" 2>&1 || {
  cat "$work/lintian.txt"
  echo "lintian finds errors or warnings in $changes"
  exit 1
}
notes=$(awk '/^[IP]: / { for (i = 2; i <= NF; i++) if ($i ~ /:$/) { print $1 " " $(i + 1); break } }' \
  "$work/lintian.txt" | sort -u | paste -sd ',' | sed 's/,/, /g')
echo "lintian: no error or warning; info (I) and pedantic (P) tags: ${notes:-none}"
# What the package lays down, checked before anything is installed.
dpkg-deb -x "$deb" "$work/root"
bash packaging/check_install.sh "$work/root/usr" package

# Without its recommends, so that the package check brings in nothing the
# test setup did not already install; whatever it, or a test's dependency,
# does bring in goes again.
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

# The font the package depends on must be the font itself: a release's empty
# transitional name would leave the window without its Arial stand-in. Of
# the alternatives apt takes the first this release has in a version that
# fits.
fonts=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | grep -E '^ *fonts-' | head -n 1)
font=""
while read -r name op wanted; do
  candidate=$(apt-cache policy "$name" | sed -n 's/^ *Candidate: //p')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ] || continue
  if [ -z "$op" ] || dpkg --compare-versions "$candidate" "${op#(}" "${wanted%)}"; then
    font=$name
    break
  fi
done < <(tr '|' '\n' <<<"$fonts")
[ -n "$font" ] && dpkg -L "$font" | grep '/LiberationSans-Regular\.ttf$' >/dev/null ||
  { echo "the package's font dependency ($fonts) takes ${font:-nothing here}, which holds no Liberation Sans"; exit 1; }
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

# The tests of debian/tests against the installed package (-B: no build),
# from the source package, on this system (the null backend).
"${as_root[@]}" autopkgtest -B "$dsc" -- null >"$work/autopkgtest.log" 2>&1 || {
  cat "$work/autopkgtest.log"
  echo "autopkgtest fails on the installed $(basename "$deb")"
  exit 1
}
sed -n '/: @@@@* summary$/,$p' "$work/autopkgtest.log" | sed 1d
echo "package: $(basename "$changes") passes lintian; $(basename "$deb") installs and passes its autopkgtest"
