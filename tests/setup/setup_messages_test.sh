#!/usr/bin/env bash
# Runs the real setup scripts the way a newcomer meets them, with stand-ins on
# PATH for id, sudo, dpkg-query and locale (what the system looks like) and
# for everything that would install or build (apt-get, localedef, cmake, ...),
# which only note that they were called. Each row checks the exit status, the
# message and what was called: without root or usable sudo, and without a
# display, a script must stop with its message before it installs or builds.
#
#   bash tests/setup/setup_messages_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "${1:?usage: setup_messages_test.sh SOURCE_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A copy of the scripts, so that their setup log lands here and not in the
# sources; they find everything else relative to themselves.
mkdir "$work/repo"
cp -r "$src/scripts" "$work/repo/"

# This system's commands without sudo, whether or not it has one. Some of
# these folders are empty on a fresh system.
mkdir "$work/system"
shopt -s nullglob
for dir in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
  for tool in "$dir"/*; do
    name=${tool##*/}
    [ "$name" = sudo ] || [ -e "$work/system/$name" ] || ln -s "$tool" "$work/system/$name"
  done
done
shopt -u nullglob

# Releases to read instead of this system's /etc/os-release, relative to the
# copy, as the scripts run from there.
printf '%s\n' 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"' ID=debian VERSION_ID='"12"' \
  >"$work/repo/os-release.bookworm"
printf '%s\n' 'PRETTY_NAME="Debian GNU/Linux 13 (trixie)"' ID=debian VERSION_ID='"13"' \
  >"$work/repo/os-release.trixie"
printf '%s\n' 'PRETTY_NAME="Debian GNU/Linux forky/sid"' ID=debian VERSION_CODENAME=forky \
  >"$work/repo/os-release.forky"
# The testing after forky, whose names this setup cannot know yet.
printf '%s\n' 'PRETTY_NAME="Debian GNU/Linux duke/sid"' ID=debian VERSION_CODENAME=duke \
  >"$work/repo/os-release.duke"
printf '%s\n' 'PRETTY_NAME="Ubuntu 24.04.1 LTS"' ID=ubuntu ID_LIKE=debian VERSION_ID='"24.04"' \
  >"$work/repo/os-release.ubuntu"

# /etc/locale.gen as the locales package leaves it (every line a comment),
# and one that lists no German locale at all; each row starts from these.
mkdir "$work/locale-gen"
printf '%s\n' '# This file lists locales that you wish to have built.' '# de_DE ISO-8859-1' \
  '# de_DE.UTF-8 UTF-8' '# de_DE@euro ISO-8859-15' '# en_US.UTF-8 UTF-8' >"$work/locale-gen/locale.gen"
printf '%s\n' '# This file lists locales that you wish to have built.' 'en_US.UTF-8 UTF-8' \
  >"$work/locale-gen/locale.gen.bare"
printf '%s\n' 'de_DE ISO-8859-1' 'de_DE.UTF-8 UTF-8' >"$work/locale-gen/locale.gen.listed"

mkdir "$work/stubs" "$work/sudo"
calls=$work/calls
# What would change the system or build: note the call.
for name in apt-get apt localedef locale-gen cmake ctest ninja dpkg-buildpackage lintian autopkgtest; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$name" "$calls" >"$work/stubs/$name"
done
# STUB_UNMET=yes: debian/control names build dependencies that are missing,
# a versioned one and alternatives among them.
cat >"$work/stubs/dpkg-checkbuilddeps" <<'EOF'
#!/bin/sh
[ "$STUB_UNMET" = yes ] || exit 0
echo "dpkg-checkbuilddeps: error: Unmet build dependencies: debhelper-compat (= 13) cmake (>= 3.25) fonts-a | fonts-b" >&2
exit 1
EOF
cat >"$work/stubs/id" <<EOF
#!/bin/sh
[ "\$1" = -u ] && { echo "\$STUB_UID"; exit 0; }
exec "$work/system/id" "\$@"
EOF
# STUB_INSTALLED: the installed packages, or ALL. Like the real one it fails
# when a package is not installed.
cat >"$work/stubs/dpkg-query" <<'EOF'
#!/bin/bash
status=0
for p in "$@"; do
  case "$p" in -*) continue ;; esac
  if [ "$STUB_INSTALLED" = ALL ] || [[ " $STUB_INSTALLED " == *" $p "* ]]; then
    echo "ii  $p"
  else
    echo "dpkg-query: no packages found matching $p" >&2
    status=1
  fi
done
exit $status
EOF
cat >"$work/stubs/locale" <<'EOF'
#!/bin/sh
[ "$1" = -a ] && printf '%s\n' C C.utf8 POSIX $STUB_LOCALES
EOF
# STUB_SUDO=refuses: needs a password. STUB_SUDO=works: runs nothing, but
# notes what it was asked to run.
cat >"$work/sudo/sudo" <<EOF
#!/bin/sh
if [ "\$STUB_SUDO" = refuses ]; then
  [ "\$1" = -n ] && { echo "sudo: a password is required" >&2; exit 1; }
  echo "sudo \$*" >>"$calls"
  exit 1
fi
[ "\$1" = -n ] || echo "sudo \$*" >>"$calls"
EOF
chmod +x "$work"/stubs/* "$work/sudo/sudo"

# A display number with no X server behind it.
free=4242
while [ -e "/tmp/.X11-unix/X$free" ]; do free=$((free + 1)); done

# Columns: name | command (after NAME=value words for its environment) | uid | sudo (none, refuses, works) | display
# (none, unreachable, xvfb) | installed packages | installed locales | exit
# status | regexes that lines of the output must match | regexes that no line
# may match | regexes of which each must match a call and every call one
# (none: no call at all). Lists are separated by ";". A change to a
# locale.gen counts as calls too, one a line of diff's output:
# "locale.gen: > de_DE ISO-8859-1". POSBENCH_LOCALE_GEN is locale.gen unless
# the row names another.
apt_line='^  apt-get update && apt-get install -y --no-install-recommends '
rows=(
  "no display | run.sh | 1000 | none | none | | | 1
   | neither DISPLAY nor WAYLAND_DISPLAY is set;graphical session;^  su -c 'apt-get install -y xvfb xauth'$;^  xvfb-run -a bash scripts/run.sh$
   | apt-get install -y --no |"
  "X server not there | run.sh | 1000 | none | unreachable | | | 1
   | cannot reach the X server at DISPLAY=:$free\\.;^  xvfb-run -a | sudo is not installed |"
  "run, no sudo | run.sh | 1000 | none | xvfb | cmake | | 1
   | needs root, and sudo is not installed;${apt_line}build-essential ninja-build .*qt6-base-dev;qt6-qpa-plugins;xdg-utils
   | [ ]cmake[ ];clang;libgtest;xvfb;libbenchmark;localedef |"
  "bench, no sudo | bench.sh | 1000 | none | none | | | 1
   | ${apt_line}.*libbenchmark-dev;python3-matplotlib | qt6-base-dev;clang |"
  "fuzz, no sudo | fuzz.sh | 1000 | none | none | | | 1
   | ${apt_line}.*clang libclang-rt-dev | qt6-base-dev;libbenchmark |"
  "package, no sudo | package.sh | 1000 | none | none | | | 1
   | ${apt_line}.*debhelper.*qt6-base-dev.*libgtest-dev | clang;xvfb |"
  "package, a build dependency missing | STUB_UNMET=yes package.sh | 0 | none | none | ALL | | 1
   | lacks \\(debhelper cmake fonts-a\\);^  apt-get update && apt-get install -y --no-install-recommends debhelper cmake fonts-a$
   | fonts-b;debhelper-compat |"
  "package check, no sudo | package_check.sh | 1000 | none | none | ALL | | 1
   | installs the package and removes it again, which needs$;^root, and sudo is not installed\\.;^the package itself builds without root: bash scripts/package\\.sh$
   | |"
  "package check, sudo without terminal | package_check.sh | 1000 | refuses | none | ALL | | 1
   | ^root, and sudo needs a password but there is no terminal to ask for it on\\. | asking sudo |"
  "test, no sudo | POSBENCH_ARCH=amd64 test.sh | 1000 | none | none | | | 1
   | ${apt_line}.*libgtest-dev;lintian;appstream;xvfb;qt6-base-dev;g\\+\\+-aarch64-linux-gnu;qemu-user;clang;isolinux;^  echo 'de_DE\\.UTF-8 UTF-8' >>locale\\.gen$;^  echo 'de_DE ISO-8859-1' >>locale\\.gen$;^  locale-gen$
   | python3-matplotlib;g\\+\\+-x86-64-linux-gnu;grub;localedef |"
  "test on arm64 | POSBENCH_ARCH=arm64 test.sh | 1000 | none | none | | | 1
   | ${apt_line}.*g\\+\\+-x86-64-linux-gnu;qemu-user;isolinux;qt6-base-dev
   | g\\+\\+-aarch64-linux-gnu;grub |"
  "cross-build for this machine | POSBENCH_ARCH=arm64 deps.sh arm64 | 0 | none | none | | | 1
   | \"arm64\" cross-builds for arm64, and this machine is arm64: here bash scripts/test\\.sh tests those kernels natively\\.$
   | installing |"
  "another architecture | POSBENCH_ARCH=riscv64 test.sh | 1000 | none | none | | | 1
   | \"test\" knows x86-64 \\(amd64\\) and arm64 machines; this one is riscv64\\.$
   | apt-get |"
  "sudo without terminal | deps.sh run | 1000 | refuses | none | | | 1
   | sudo needs a password but there is no terminal to ask for it on;${apt_line}build-essential | asking sudo |"
  "sudo works | deps.sh run | 1000 | works | none | cmake | | 0
   | installing [0-9]+ packages | needs root |
   ^sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q update$;^sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q install --no-install-recommends build-essential ninja-build "
  "Debian 12's names | POSBENCH_OS_RELEASE=os-release.bookworm deps.sh run | 1000 | none | none | | | 1
   | ${apt_line}.* fonts-liberation2([ ].*)?$ | fonts-liberation([ ].*)?$ |"
  "Debian 13's names | POSBENCH_OS_RELEASE=os-release.trixie deps.sh run | 1000 | none | none | | | 1
   | ${apt_line}.* fonts-liberation([ ].*)?$ | fonts-liberation2 |"
  "testing's names | POSBENCH_OS_RELEASE=os-release.forky run.sh | 1000 | none | xvfb | cmake | | 1
   | ${apt_line}.* fonts-liberation([ ].*)?$ | fonts-liberation2;knows the package names |"
  "another system, all there | POSBENCH_OS_RELEASE=os-release.ubuntu deps.sh test | 0 | none | none
   | ALL | de_DE.utf8 de_DE.iso88591 | 1
   | knows the package names of Debian 12 \\(bookworm\\), Debian 13 \\(trixie\\) and Debian testing/unstable \\(forky/sid\\);this system is Ubuntu 24\\.04\\.1 LTS,;^  POSBENCH_DEBIAN=13 bash scripts/test\\.sh$
   | installing |"
  "a later testing | POSBENCH_OS_RELEASE=os-release.duke deps.sh run | 0 | none | none | ALL | | 1
   | this system is Debian GNU/Linux duke/sid,;POSBENCH_DEBIAN=13 \\(or testing\\) | installing |"
  "later testing, told to use testing | POSBENCH_OS_RELEASE=os-release.duke POSBENCH_DEBIAN=testing deps.sh run
   | 1000 | none | none | | | 1 | ${apt_line}.* fonts-liberation([ ].*)?$ | fonts-liberation2;knows the package names |"
  "testing, told to use 13 | POSBENCH_OS_RELEASE=os-release.forky POSBENCH_DEBIAN=13 run.sh | 1000 | none | xvfb
   | cmake | | 1
   | ${apt_line}.* fonts-liberation([ ].*)?$ | fonts-liberation2;knows the package names |"
  "unknown POSBENCH_DEBIAN | POSBENCH_DEBIAN=14 deps.sh run | 0 | none | none | ALL | | 2
   | POSBENCH_DEBIAN=14: it can be 12, 13 or testing$ | installing |"
  "root, a locale missing | deps.sh test | 0 | none | none | ALL | de_DE.utf8 | 0
   | ^== setup: locale\\.gen lists \"de_DE ISO-8859-1\" now;^== setup: locale\\.gen lists \"de_DE\\.UTF-8 UTF-8\" now | installing |
   ^localedef -i de_DE -f ISO-8859-1 de_DE\\.ISO-8859-1$;^locale\\.gen: < # de_DE ISO-8859-1$;^locale\\.gen: < # de_DE\\.UTF-8 UTF-8$;^locale\\.gen: > de_DE ISO-8859-1$;^locale\\.gen: > de_DE\\.UTF-8 UTF-8$;^locale\\.gen: [0-9,]+c[0-9,]+$;^locale\\.gen: ---$"
  "root, locales made but not listed | POSBENCH_ARCH=amd64 POSBENCH_LOCALE_GEN=locale.gen.bare deps.sh arm64 | 0 | none | none | ALL
   | de_DE.utf8 de_DE.iso88591 | 0 | | installing;note |
   ^locale\\.gen\\.bare: > de_DE\\.UTF-8 UTF-8$;^locale\\.gen\\.bare: > de_DE ISO-8859-1$;^locale\\.gen\\.bare: [0-9]+a[0-9,]+$"
  "root, all made and listed | POSBENCH_LOCALE_GEN=locale.gen.listed deps.sh test | 0 | none | none | ALL
   | de_DE.utf8 de_DE.iso88591 | 0 | | . |"
  "listed, not made | POSBENCH_LOCALE_GEN=locale.gen.listed deps.sh test | 1000 | none | none | ALL
   | de_DE.iso88591 | 1 | needs root, and sudo is not installed;^  locale-gen$ | echo;apt-get |"
  "no sudo, locales made but not listed | deps.sh test | 1000 | none | none | ALL | de_DE.utf8 de_DE.iso88591 | 0
   | note: the test locales are not all listed in locale\\.gen;^  echo 'de_DE\\.UTF-8 UTF-8' >>locale\\.gen$;^  echo 'de_DE ISO-8859-1' >>locale\\.gen$
   | needs root;locale-gen |"
  "bench, no such CPU | POSBENCH_BENCH_CPUS=4096 bench.sh | 1000 | none | none | ALL | | 2
   | POSBENCH_BENCH_CPUS=4096: taskset cannot pin the benchmark there;^This machine's CPUs are [0-9][-0-9,]*[^-0-9,] | |"
  "bench, not a CPU list | POSBENCH_BENCH_CPUS=thirteen bench.sh | 1000 | none | none | ALL | | 2
   | POSBENCH_BENCH_CPUS=thirteen: taskset cannot pin;failed to parse CPU list;^This machine's CPUs are | |"
  "x86 counts, no sudo | x86_insn.sh | 1000 | none | none | | | 1
   | needs root;${apt_line}build-essential cmake ninja-build$ | |"
  "x86 counts under Bochs, no sudo | x86_insn.sh --bochs | 1000 | none | none | | | 1
   | ${apt_line}build-essential cmake ninja-build bochs .*isolinux.* xorriso cpio$ | |"
  "arm64 counts, no sudo | POSBENCH_ARCH=amd64 arm64_insn.sh | 1000 | none | none | | | 1
   | ${apt_line}cmake ninja-build g\\+\\+-aarch64-linux-gnu .*locales build-essential$ | |"
)

trim() { local s=$1; s=${s#"${s%%[![:space:]]*}"}; echo "${s%"${s##*[![:space:]]}"}"; }
failures=0
passes=0
for row in "${rows[@]}"; do
  IFS='|' read -r name command uid sudo display installed locales want_exit want unwanted want_calls \
    <<<"$(tr '\n' ' ' <<<"$row")"
  name=$(trim "$name") command=$(trim "$command") display=$(trim "$display")
  want=$(trim "$want") unwanted=$(trim "$unwanted") want_calls=$(trim "$want_calls")
  path=$work/stubs:$work/system
  [ "$(trim "$sudo")" = none ] || path=$work/stubs:$work/sudo:$work/system
  : >"$calls"
  cp "$work"/locale-gen/* "$work/repo/"
  read -r -a args <<<"$command"
  # Leading NAME=value words are the row's own environment.
  row_environment=()
  while [[ ${args[0]} == *=* ]]; do
    row_environment+=("${args[0]}")
    args=("${args[@]:1}")
  done
  script=${args[0]}
  args=("${args[@]:1}")
  # No controlling terminal, so sudo could not ask for a password.
  environment=(PATH="$path" HOME="$work" LANG=C.UTF-8 POSBENCH_LOCALE_GEN=locale.gen STUB_UID="$(trim "$uid")" STUB_UNMET=
               STUB_SUDO="$(trim "$sudo")" STUB_INSTALLED="$(trim "$installed")"
               STUB_LOCALES="$(trim "$locales")" "${row_environment[@]}")
  case $display in
    unreachable) environment+=(DISPLAY=":$free") ;;
    none) ;;
  esac
  set +e
  if [ "$display" = xvfb ]; then
    # shellcheck disable=SC2016  # expanded by the inner shell, under xvfb-run
    xvfb-run -a -s "-nolisten tcp" sh -c 'exec setsid -w env -i DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" "$@"' \
      sh "${environment[@]}" bash "$work/repo/scripts/$script" "${args[@]}" </dev/null >"$work/out" 2>&1
  else
    setsid -w env -i "${environment[@]}" bash "$work/repo/scripts/$script" "${args[@]}" </dev/null >"$work/out" 2>&1
  fi
  status=$?
  set -e
  for file in "$work"/locale-gen/*; do
    diff "$file" "$work/repo/${file##*/}" | sed "s/^/${file##*/}: /" >>"$calls" || true
  done

  problems=()
  [ "$status" = "$(trim "$want_exit")" ] || problems+=("exit status $status, want $(trim "$want_exit")")
  IFS=';' read -r -a patterns <<<"$want"
  for pattern in "${patterns[@]}"; do
    grep -Eq -- "$pattern" "$work/out" || problems+=("no line matches: $pattern")
  done
  IFS=';' read -r -a patterns <<<"$unwanted"
  for pattern in "${patterns[@]}"; do
    ! grep -Eq -- "$pattern" "$work/out" || problems+=("a line matches what must not be there: $pattern")
  done
  IFS=';' read -r -a patterns <<<"$want_calls"
  for pattern in "${patterns[@]}"; do
    grep -Eq -- "$pattern" "$calls" || problems+=("no call matches: $pattern")
  done
  while read -r call; do
    matched=no
    for pattern in "${patterns[@]}"; do grep -Eq -- "$pattern" <<<"$call" && matched=yes; done
    [ $matched = yes ] || problems+=("unexpected call: $call")
  done <"$calls"

  if [ ${#problems[@]} -eq 0 ]; then
    passes=$((passes + 1))
    echo "ok: $name"
  else
    failures=$((failures + 1))
    echo "FAILED: $name ($command)"
    printf '  %s\n' "${problems[@]}"
    echo "  output:"
    sed 's/^/    | /' "$work/out"
    echo "  calls:"
    sed 's/^/    | /' "$calls"
  fi
done
echo "setup messages: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
