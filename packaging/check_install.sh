#!/usr/bin/env bash
# Checks an installed posbench under PREFIX (/usr for the package): the
# program, a desktop entry that validates and names that program and an
# installed icon, and the icon itself.
set -euo pipefail
prefix=${1:?usage: check_install.sh PREFIX}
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
echo "installed under $prefix: program, desktop entry, icon"
