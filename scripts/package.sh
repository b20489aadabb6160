#!/usr/bin/env bash
# Builds the Debian source package and the binary packages of this tree, as
# it is, with Debian's own tools (dpkg-buildpackage and debhelper, from
# debian/), and leaves the .deb files, the .dsc, the .changes and the build
# log in build/package/. A tree with changes the last commit does not hold
# gets "+dirty" in its version, so that nobody takes it for that commit.
set -euo pipefail
cd "$(dirname "$0")/.."
me=scripts/package.sh
bash scripts/deps.sh package

# debian/control has the last word on what the build needs; deps.sh should
# have installed all of it.
if ! unmet=$(dpkg-checkbuilddeps 2>&1); then
  # "...: Unmet build dependencies: a (>= 1) b | c", one apt name for each.
  # shellcheck disable=SC2001  # one substitution over the whole line
  names=$(sed -n 's/.*Unmet build dependencies: //p' <<<"$unmet" |
    sed 's/ *([^)]*)//g; s/ *| *[^ ]*//g; s/\bdebhelper-compat\b/debhelper/g')
  {
    echo "$me: the package build needs what this system lacks (${names:-$unmet})."
    echo "Run this as root (or ask an administrator to), then start the command again:"
    echo "  apt-get update && apt-get install -y --no-install-recommends $names"
  } >&2
  exit 1
fi

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
out=build/package
rm -rf "$out"
mkdir -p "$out"

# The tree as it is: what git tracks and what it would track, with today's
# contents; a tree that is no clone, all of it.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  [ -z "$(git status --porcelain)" ] || version=$version+dirty
  list_files() {
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done
  }
else
  list_files() { find . -path ./build -prune -o -path ./.git -prune -o -type f -print0; }
fi
src=$out/posbench-$version
mkdir "$src"
list_files | tar --null --no-recursion -T - -cf - | tar -xf - -C "$src"
[ "$version" = "$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)" ] ||
  sed -i "1s/^posbench (\([^)]*\))/posbench (\1+dirty)/" "$src/debian/changelog"

log=$out/posbench_${version}_$arch.build
echo "== package: dpkg-buildpackage in $src (log: $log)"
start=$SECONDS
if ! (cd "$src" && dpkg-buildpackage -us -uc -Jauto) >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "$me: dpkg-buildpackage failed (the end of its log above, all of it in $log)" >&2
  exit 1
fi
rm -rf "$src"
echo "== package: built in $((SECONDS - start)) s:"
(cd "$out" && ls -1 ./*.deb ./*.dsc ./*.changes) | sed "s|^\./|  $out/|"
echo "Install it with:  sudo apt install ./$out/posbench_${version}_$arch.deb"
echo "Remove it with:   sudo apt remove posbench"
