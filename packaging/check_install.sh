#!/usr/bin/env bash
# Checks an installed posbench under PREFIX (/usr for the package): the
# program, a desktop entry that validates and names that program and an
# installed icon, the icon itself, the manual page, and an AppStream entry
# that validates and launches that entry. With "package" also the copyright
# file and the changelog, which the package build takes from debian/.
#
#   bash packaging/check_install.sh PREFIX [package]
set -euo pipefail
prefix=${1:?usage: check_install.sh PREFIX [package]}
docs=(man/man1/posbench.1.gz)
[ "${2:-}" != package ] || docs+=(doc/posbench/copyright doc/posbench/changelog.gz)
entry=$prefix/share/applications/posbench.desktop
icon_dir=$prefix/share/icons/hicolor/scalable/apps

[ -x "$prefix/bin/posbench" ] || { echo "no program at $prefix/bin/posbench"; exit 1; }
[ -f "$entry" ] || { echo "no desktop entry at $entry"; exit 1; }
# The validator prints its hints as well as its errors; we want neither.
report=$(desktop-file-validate "$entry" 2>&1) || true
[ -z "$report" ] || { echo "$entry:"; echo "$report"; exit 1; }

value() { sed -n "s/^$1=//p" "$entry"; }
exec_name=$(value Exec)
exec_name=${exec_name%% *}
[ -x "$prefix/bin/$exec_name" ] || { echo "Exec=$exec_name is not in $prefix/bin"; exit 1; }
icon=$icon_dir/$(value Icon).svg
[ -f "$icon" ] || { echo "Icon=$(value Icon) has no $icon"; exit 1; }
grep -q '<svg[^>]*viewBox=' "$icon" || { echo "$icon is no SVG with a viewBox"; exit 1; }

for doc in "${docs[@]}"; do
  [ -f "$prefix/share/$doc" ] || { echo "no $prefix/share/$doc"; exit 1; }
done
# Other packages' entries share the folder: ours is the one that launches
# our desktop entry.
launchable="<launchable type=\"desktop-id\">$(basename "$entry")</launchable>"
mapfile -t metainfo < <(grep -lF "$launchable" "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null)
if [ ${#metainfo[@]} -ne 1 ]; then
  echo "not one AppStream entry in $prefix/share/metainfo launches $(basename "$entry")"
  exit 1
fi
report=$(appstreamcli validate --no-net "${metainfo[0]}" 2>&1) ||
  { echo "${metainfo[0]}:"; echo "$report"; exit 1; }
echo "installed under $prefix: program, desktop entry, icon, $(printf '%s, ' "${docs[@]##*/}")AppStream entry"
