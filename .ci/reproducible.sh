#!/usr/bin/env bash
# Builds the source package that the test command left in build/package/ a
# second time, later, in a folder of another name and depth, under another
# umask and time zone, and checks that every .deb is byte for byte the one
# the first build made: the build depends on nothing but the source and its
# Build-Depends (SOURCE_DATE_EPOCH comes from debian/changelog).
#
#   bash .ci/reproducible.sh     (after bash scripts/test.sh; .ci/run calls it)
#
# The second build skips the build-time tests (nocheck), which the first ran
# and which put nothing in the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
me=.ci/reproducible.sh
dsc=$(compgen -G "build/package/posbench_*.dsc" | head -n 1) ||
  { echo "$me: no source package in build/package/: run bash scripts/test.sh first" >&2; exit 1; }
other=$(mktemp -d /tmp/posbench-reproducible.XXXXXX)
trap 'rm -rf "$other"' EXIT
tree=$other/another/place/source
mkdir -p "${tree%/*}"
start=$SECONDS
echo "== reproducible: $(basename "$dsc") built again in $tree"
(umask 0027 && dpkg-source -x "$dsc" "$tree") >"$other/build.log" 2>&1 &&
  (cd "$tree" && umask 0027 && TZ=Pacific/Kiritimati DEB_BUILD_OPTIONS=nocheck \
    dpkg-buildpackage -us -uc -b -Jauto) >>"$other/build.log" 2>&1 ||
  { tail -n 60 "$other/build.log" >&2; echo "$me: the second build failed (its log's end above)" >&2; exit 1; }
differ=()
for deb in build/package/*.deb; do
  again=${tree%/*}/${deb##*/}
  [ -f "$again" ] || { differ+=("${deb##*/} (not built again)"); continue; }
  cmp -s "$deb" "$again" || differ+=("${deb##*/}")
done
if [ ${#differ[@]} -gt 0 ]; then
  echo "$me: the second build's packages differ from the first's: ${differ[*]}" >&2
  exit 1
fi
echo "   the same bytes, $(cd build/package && echo ./*.deb | sed 's|\./||g'), in $((SECONDS - start)) s"
