#!/usr/bin/env bash
# Follows the README from `git clone` on, as a newcomer would, on a pristine
# system of the other Debian release (Debian 13 on a Debian 12 machine and the
# other way round), or of Debian testing: a minimal debootstrap in a chroot
# that gets only git, as the README's first line says. First, in one such
# chroot, it builds the commit's source package from its .dsc with nothing
# but build-essential and the package's Build-Depends. Then, in a new one, it
# checks the no-display message of the run command, the first run command's
# window in a Wayland session without X (weston, headless), the window on the
# X server that the message suggests, and the whole test command (whose
# package check takes the package built from the .dsc), then that the work
# tree is as cloned.
#
#   bash .ci/other_release.sh      (as root; .ci/run calls it)
#
#   POSBENCH_CI_RELEASE  the release to build: bookworm, trixie or testing
#                        (default: the other one of the first two)
#   POSBENCH_CI_USER     follow the README as this user, in the sudo group
#                        with sudo that asks no password (there is no
#                        terminal to type one on), instead of as root
#   POSBENCH_CI_CACHE    the cache folder (default /var/cache/posbench-ci)
#   POSBENCH_CI_ARCH     the chroot's architecture (default this machine's);
#                        another one (arm64 on x86-64: .ci/arm64.sh) runs under
#                        qemu-user-static, registered with binfmt_misc for the
#                        run and unregistered after it
#   POSBENCH_CI_TESTS    "all" (the default): the whole test command; "ci":
#                        its setup, the release build's tests and the package
#                        check, where the whole would not fit CI's time
#
# The debootstrap result and the downloaded packages are cached, so a later
# run downloads only what changed; testing's changes from day to day, so its
# debootstrap is made anew once it is a day old. The chroot itself and the
# logs of its setup steps are made anew in the cache folder each run. Both
# come from the Debian archive this machine's apt sources name.
#
# A failure ends in one line that names the step and the versions of the
# packages the steps use in the chroot (the compilers, Qt, CMake, ...), as
# testing's change under the README.
set -euo pipefail
cd "$(dirname "$0")/.."
me=.ci/other_release.sh
step="setting up"
# The packages whose versions a failure names, where the chroot has them:
# the compilers themselves (g++-16, not the g++ that names it), not the cross
# compilers.
versions_of=(libc6 'g++-[0-9]*' 'clang-[0-9]*' cmake qt6-base-dev libqt6gui6 libqt6waylandclient6
             qt6-wayland weston xvfb qemu-user bochs dpkg-dev debhelper lintian autopkgtest git)
versions() {
  [ -n "${root:-}" ] && [ -d "$root/var/lib/dpkg" ] || return 0
  chroot "$root" dpkg-query -W -f='${db:Status-Abbrev} ${Package}=${Version}\n' "${versions_of[@]}" 2>/dev/null |
    awk 'substr($1, 2, 1) == "i" && $2 !~ /-linux-gnu/ { printf "%s%s", sep, $2; sep = ", " }'
}
fail() {
  local installed
  installed=$(versions || true)
  echo "$me: ${system:-${POSBENCH_CI_RELEASE:-the other release}} at \"$step\": $*${installed:+ (installed: $installed)}" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "cannot build the other release's chroot: this needs root."

host=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
host_arch=$(dpkg --print-architecture)
arch=${POSBENCH_CI_ARCH:-$host_arch}
tests=${POSBENCH_CI_TESTS:-all}
case $tests in all | ci) ;; *) fail "POSBENCH_CI_TESTS=$tests: it can be all or ci." ;; esac
case ${POSBENCH_CI_RELEASE:-$host} in
  bookworm | trixie | testing) ;;
  *) fail "cannot tell the other release: this is ${host:-an unnamed system}, and CI knows bookworm, trixie and testing." ;;
esac
if [ -n "${POSBENCH_CI_RELEASE:-}" ]; then
  release=$POSBENCH_CI_RELEASE
elif [ "$host" = bookworm ]; then
  release=trixie
else
  release=bookworm
fi
command -v xwininfo >/dev/null ||
  fail "xwininfo is missing here, to see the chroot's window: bash scripts/deps.sh test installs it."
command -v convert >/dev/null ||
  fail "ImageMagick is missing here, to read the chroot's screenshot: bash scripts/deps.sh test installs it."
newcomer=${POSBENCH_CI_USER:-}
cache=${POSBENCH_CI_CACHE:-/var/cache/posbench-ci}
# Another architecture's names carry it, so that they never meet this one's.
system=$release
[ "$arch" = "$host_arch" ] || system=$release-$arch
base=$cache/$system-minbase.tar
archives=$cache/apt-$system
mkdir -p "$cache" "$archives"
start=$SECONDS
elapsed() { echo "$((SECONDS - start)) s"; }

tools=()
command -v debootstrap >/dev/null || tools+=(debootstrap)
emulator=""
if [ "$arch" != "$host_arch" ]; then
  emulator=/usr/lib/binfmt.d/qemu-$(case $arch in arm64) echo aarch64 ;; amd64) echo x86_64 ;; *) echo "$arch" ;; esac).conf
  [ -f "$emulator" ] || tools+=(qemu-user-static)
fi
if [ ${#tools[@]} -gt 0 ]; then
  { apt-get -q update && DEBIAN_FRONTEND=noninteractive apt-get -q -y install --no-install-recommends "${tools[@]}"; } \
    >"$cache/debootstrap-install.log" 2>&1 ||
    { cat "$cache/debootstrap-install.log" >&2; fail "cannot install ${tools[*]} (log above)."; }
fi

root=""
mounted=()
binfmt_mounted="" binfmt_entry=""
binfmt_undo() {
  [ -z "$binfmt_entry" ] || echo -1 >"/proc/sys/fs/binfmt_misc/$binfmt_entry" || true
  # Another run's entry still needs the mount.
  [ -z "$binfmt_mounted" ] || compgen -G "/proc/sys/fs/binfmt_misc/posbench-ci-*" >/dev/null ||
    umount /proc/sys/fs/binfmt_misc || true
}
# Ends what still runs inside the chroot (an X server the window left, a
# build: ours, by id), unmounts what was mounted into it and removes it.
drop_root() {
  local pid left
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "$pid" 2>/dev/null
  done
  sleep 1
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -R "${mounted[i]}" 2>/dev/null || umount -lR "${mounted[i]}" || true; done
  mounted=()
  left=$(awk -v r="$root" 'index($5, r) == 1 { print $5 }' /proc/self/mountinfo)
  if [ -n "$left" ]; then
    echo "$me: still mounted, left in place: $left" >&2
    return 1
  fi
  rm -rf "$root" "$logs"
  root=""
}
cleanup() {
  local status=$?
  [ -z "${built:-}" ] || rm -rf "$built"
  [ -n "$root" ] || { binfmt_undo; exit "$status"; }
  drop_root || { binfmt_undo; exit 1; }
  binfmt_undo
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Another architecture's programs run through qemu-user-static: an entry of
# our own in binfmt_misc, made from the one Debian's package ships, with the
# F flag, so that the kernel opens the emulator here and the chroot needs no
# copy of it. The kernel tries the newest entry first, so an entry already
# there for the same programs does not get in the way; ours goes again at
# the end, as does the mount when this made it.
if [ -n "$emulator" ]; then
  # The newest entry serves every program of the architecture, whoever
  # registered it, so two runs at once would run each other's programs
  # under one qemu (Debian 13's Qt under Debian 12's qemu, which fails):
  # one emulated run of an architecture at a time.
  lock=/run/posbench-ci-emulated-$arch.lock
  exec {lock_fd}>"$lock" || fail "cannot open $lock, which keeps emulated runs one at a time."
  if ! flock -n "$lock_fd"; then
    echo "== waiting for another emulated $arch run to end (it holds $lock)"
    flock -w 7200 "$lock_fd" || fail "another emulated $arch run still holds $lock after 2 hours."
    # The times below are this run's own.
    start=$SECONDS
  fi
  binfmt=/proc/sys/fs/binfmt_misc
  if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
      fail "cannot run $arch programs: cannot mount binfmt_misc on $binfmt (this needs root outside a container)."
    binfmt_mounted=yes
  fi
  # Named by this run, so that two runs at once each remove their own.
  entry=posbench-ci-$arch-$$
  line=$(sed -n "s/^:[^:]*:/:$entry:/p" "$emulator" | head -n 1)
  case $line in *:*F*) ;; *) line=${line}F ;; esac
  # Debian 12's qemu 7.2 refuses clone(CLONE_PIDFD), with which Debian 13's Qt
  # starts a program (the credit line's browser), so Debian 13 is emulated
  # with its own qemu-user (10.0, statically linked there), taken from
  # Debian 13's packages through lists of its own made from this machine's
  # sources, and kept in the cache. qemu 10 reads the P flag from the kernel.
  # Testing the same, with testing's (11.1), from the main suite alone: it
  # has no -updates.
  if [ "$host" = bookworm ] && { [ "$release" = trixie ] || [ "$release" = testing ]; }; then
    rename="s/\b$host\b/$release/g"
    [ "$release" != testing ] || rename="s/\b$host([[:space:]]|\$)/$release\1/g"
    guest=${emulator##*/qemu-}
    guest=${guest%.conf}
    own=$cache/qemu-user-$release-$host_arch
    if [ ! -x "$own/usr/bin/qemu-$guest" ]; then
      lists=$cache/apt-lists-$release-$host_arch
      rm -rf "$lists" && mkdir -p "$lists/lists/partial" "$lists/cache" "$lists/parts" "$lists/deb"
      : >"$lists/status"
      for sources in /etc/apt/sources.list.d/*; do
        [ -f "$sources" ] && sed -E "$rename" "$sources" >"$lists/parts/${sources##*/}"
      done
      list=/dev/null
      if [ -f /etc/apt/sources.list ]; then
        sed -E "$rename" /etc/apt/sources.list >"$lists/sources.list"
        list=$lists/sources.list
      fi
      ! id _apt >/dev/null 2>&1 || chown -R _apt "$lists/lists" "$lists/deb"
      apt_release=(-o APT::Architecture="$host_arch" -o APT::Architectures::="$host_arch"
                   -o Dir::State::Lists="$lists/lists" -o Dir::Cache="$lists/cache"
                   -o Dir::State::status="$lists/status" -o Dir::Etc::SourceList="$list"
                   -o Dir::Etc::SourceParts="$lists/parts")
      # An archive copy past testing's Valid-Until, as for the chroot below.
      apt-get "${apt_release[@]}" -q update >"$cache/qemu-user-$release.log" 2>&1 ||
        ! grep -q 'is expired' "$cache/qemu-user-$release.log" ||
        apt_release+=(-o Acquire::Check-Valid-Until=false)
      { apt-get "${apt_release[@]}" -q update && (cd "$lists/deb" && apt-get "${apt_release[@]}" -q download qemu-user); } \
        >>"$cache/qemu-user-$release.log" 2>&1 ||
        { cat "$cache/qemu-user-$release.log" >&2; fail "cannot fetch $release's qemu-user (log above)."; }
      rm -rf "$own.tmp" && dpkg-deb -x "$lists"/deb/qemu-user_*.deb "$own.tmp" && rm -rf "$own" && mv "$own.tmp" "$own"
      rm -rf "$lists"
    fi
    [ -x "$own/usr/bin/qemu-$guest" ] || fail "$release's qemu-user has no qemu-$guest."
    line=$(awk -F: -v OFS=: -v q="$own/usr/bin/qemu-$guest" '{ $7 = q; print }' <<<"$line")
  fi
  echo "$line" >"$binfmt/register" 2>/dev/null ||
    fail "cannot run $arch programs: binfmt_misc refused the qemu-user-static entry from $emulator."
  binfmt_entry=$entry
fi

# The Debian archive this machine's apt reads (deb822 URIs: or a one-line deb
# entry) for its own release, not the security archive; deb.debian.org where
# none is named.
# (Files that are not there make cat fail, as awk's early exit may.)
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
  awk -v host="$host" '
    /^[[:space:]]*#/ { next }
    $1 == "deb" { line = $0; sub(/\[[^]]*\]/, "", line); split(line, f)
                  if (f[3] == host && f[2] !~ /security/) { print f[2]; exit } }
    tolower($1) == "uris:" { uris = $2 } tolower($1) == "suites:" { for (j = 2; j <= NF; j++)
      if ($j == host && uris !~ /security/) { print uris; exit } }
    /^[[:space:]]*$/ { uris = "" }' || true)
mirror=${mirror:-http://deb.debian.org/debian}
# debootstrap takes testing's script from unstable's, which is the same; an
# older debootstrap (Debian 12's) has none of its own for the code name.
bootstrap=("$mirror")
[ "$release" != testing ] || bootstrap+=(/usr/share/debootstrap/scripts/sid)

# The base system: debootstrap once, then a copy of its tarball each run;
# testing's anew once a day.
[ "$release" != testing ] || [ -z "$(find "$base" -maxdepth 0 -mmin +1440 2>/dev/null)" ] || rm -f "$base"
if [ ! -s "$base" ]; then
  step="debootstrap"
  echo "== $system: debootstrap --arch=$arch --variant=minbase from $mirror (kept in $base)"
  fresh=$(mktemp -d "$cache/debootstrap.XXXXXX")
  if ! debootstrap --arch="$arch" --variant=minbase "$release" "$fresh" "${bootstrap[@]}" \
    >"$cache/debootstrap-$system.log" 2>&1; then
    rm -rf "$fresh"
    fail "cannot build the $system chroot: debootstrap failed:" \
      "$(tail -n 1 "$cache/debootstrap-$system.log") (log: $cache/debootstrap-$system.log)"
  fi
  tar -C "$fresh" -cf "$base.tmp" . && mv "$base.tmp" "$base"
  rm -rf "$fresh"
fi
mount_into() {  # mount arguments..., target last
  mount "$@" || fail "cannot mount ${*: -1}."
  mounted+=("${*: -1}")
}
# A new chroot from the base system, with its own apt settings and mounts.
new_root() {
  root=$(mktemp -d "$cache/chroot-$system.XXXXXX")
  logs=$root.logs
  mkdir -p "$logs"
  tar -C "$root" -xf "$base" || fail "cannot unpack $base."
  # mktemp made it private; as the system's / it is open to every user.
  chmod 755 "$root"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # An archive copy frozen in time (a snapshot, a mirror that stopped) keeps
  # testing's Release past its Valid-Until, a week after its Date, and apt
  # then refuses it. That is this machine's archive, not the system under
  # test, so apt in the chroot is told to take it, and the run says so.
  release_file=$(compgen -G "$root/var/lib/apt/lists/*_dists_${release}_InRelease" | head -n 1 || true)
  valid_until=$([ -z "$release_file" ] || sed -n 's/^Valid-Until: //p' "$release_file" | head -n 1)
  if [ -n "$valid_until" ] && [ "$(date -d "$valid_until" +%s 2>/dev/null || echo 0)" -lt "$(date +%s)" ]; then
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99posbench-ci-archive-copy"
    echo "== $system: this machine's archive ($mirror) is a copy of" \
      "$(sed -n 's/^Date: //p' "$release_file" | head -n 1), valid until $valid_until:" \
      "apt in the chroot takes it anyway"
  fi
  mount_into -t proc proc "$root/proc"
  mount_into --rbind /sys "$root/sys"
  mount --make-rslave "$root/sys"
  mount_into --rbind /dev "$root/dev"
  mount --make-rslave "$root/dev"
  mount_into --bind "$archives" "$root/var/cache/apt/archives"
}
in_root() { chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin bash -c "$1"; }
new_root

# The source package of the commit under test, made here from what git
# holds, then built from its .dsc in the pristine chroot with nothing but
# build-essential and what its Build-Depends names, as Debian builds an
# upload. The chroot goes again after it; its packages go to the README's
# test command below, whose package check takes them (lintian, install,
# autopkgtest) rather than build its own. Under emulation the build-time
# tests are skipped (nocheck): the release build's tests run there anyway.
step="the source package: dpkg-source -x, apt-get build-dep, dpkg-buildpackage"
echo "== $system: $step"
source_start=$SECONDS
built=$(mktemp -d)
git archive --prefix=tree/ HEAD | tar -x -C "$built" || fail "cannot export the commit under test."
version=$(dpkg-parsechangelog -l "$built/tree/debian/changelog" -S Version)
mv "$built/tree" "$built/posbench-$version"
(cd "$built" && dpkg-source -b "posbench-$version") >"$built/source.log" 2>&1 ||
  { cat "$built/source.log"; fail "dpkg-source -b failed."; }
rm -rf "${built:?}/posbench-$version" "$built/source.log"
build_options=""
[ "$arch" = "$host_arch" ] || build_options=nocheck
mkdir "$root/srv/source"
cp "$built"/* "$root/srv/source/"
in_root "apt-get -q update && DEBIAN_FRONTEND=noninteractive apt-get -q -y install --no-install-recommends build-essential &&
  cd /srv/source && dpkg-source -x posbench_$version.dsc posbench-$version &&
  DEBIAN_FRONTEND=noninteractive apt-get -q -y build-dep --no-install-recommends ./posbench-$version" \
  >"$logs/build-dep.log" 2>&1 || { cat "$logs/build-dep.log"; fail "cannot install the Build-Depends."; }
build_log=posbench_${version}_$arch.build
in_root "cd /srv/source/posbench-$version && DEB_BUILD_OPTIONS='$build_options' dpkg-buildpackage -us -uc -J\$(nproc)" \
  >"$root/srv/source/$build_log" 2>&1 ||
  { tail -n 80 "$root/srv/source/$build_log"; fail "dpkg-buildpackage failed (the end of its log above)."; }
rm -f "$built"/*
find "$root/srv/source" -maxdepth 1 -type f -name 'posbench*' -exec cp -t "$built" {} +
echo "   $(cd "$built" && echo ./*.deb | sed 's|\./||g') built from the .dsc" \
  "${build_options:+($build_options) }in $((SECONDS - source_start)) s"
drop_root || fail "cannot remove the chroot of the package build."
new_root

# The commit under test, as a bundle that git clone takes like an address.
git bundle create "$root/srv/posbench.bundle" HEAD >/dev/null 2>&1 ||
  fail "cannot bundle the commit under test."
commit=$(git rev-parse HEAD)
echo "== $system chroot ready in $(elapsed): $(. "$root/etc/os-release" && echo "$PRETTY_NAME")," \
  "following the README as ${newcomer:-root} with commit ${commit:0:12}"

# As root: the setup, before the newcomer's steps, that gives the user sudo.
home=/root
as=root
if [ -n "$newcomer" ]; then
  in_root "apt-get -q update && DEBIAN_FRONTEND=noninteractive apt-get -q -y install sudo" \
    >"$logs/user-setup.log" 2>&1 || { cat "$logs/user-setup.log"; fail "cannot install sudo."; }
  in_root "useradd -m -s /bin/bash -G sudo $newcomer &&
    echo '$newcomer ALL=(ALL:ALL) NOPASSWD: ALL' >/etc/sudoers.d/posbench-ci && chmod 440 /etc/sudoers.d/posbench-ci"
  home=/home/$newcomer
  as=$newcomer
fi
chmod 644 "$root/srv/posbench.bundle"
# A newcomer's shell: no display, no terminal, CI as set for this run.
newcomer_run() {
  chroot "$root" /usr/bin/env -i HOME="$home" USER="$as" LOGNAME="$as" SHELL=/bin/bash \
    PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin ${CI:+CI=$CI} \
    setpriv --reuid="$as" --regid="$as" --init-groups bash -c "cd ~ && $1" </dev/null
}
sudo=""
[ -z "$newcomer" ] || sudo="sudo "

step="the README's first lines: install git, clone"
echo "== $system: $step"
newcomer_run "${sudo}apt-get update && ${sudo}apt-get install -y git" >"$logs/git.log" 2>&1 ||
  { cat "$logs/git.log"; fail "installing git failed."; }
newcomer_run "git -c init.defaultBranch=main -c advice.detachedHead=false clone -q /srv/posbench.bundle posbench && [ \"\$(git -C posbench rev-parse HEAD)\" = $commit ]" ||
  fail "git clone failed."

step="bash scripts/run.sh without a display"
echo "== $system: $step says so"
set +e
message=$(newcomer_run "cd posbench && bash scripts/run.sh" 2>&1)
status=$?
set -e
echo "$message" | sed 's/^/   | /'
[ "$status" -eq 1 ] || fail "run.sh without a display exited with $status, not 1."
grep -q 'no display' <<<"$message" && grep -q '^  xvfb-run -a bash scripts/run.sh$' <<<"$message" ||
  fail "run.sh without a display did not say how to try the window on Xvfb."

# Starts a command in the chroot as the newcomer, in a session of its own so
# that the servers and the build it starts end with it, and polls a probe
# every 2 s, for 15 minutes at most, until the probe sees the window; then
# ends the session. Without the window it shows the session's output and
# fails. Sets window_seconds to the time the window took.
watch_window() {  # log, how it was started (for the failure), probe, variable or "", command
  local log=$1 how=$2 probe=$3 session start deadline seen=""
  local -a extra=()
  [ -z "$4" ] || extra=("$4")
  chroot "$root" /usr/bin/env -i HOME="$home" USER="$as" LOGNAME="$as" SHELL=/bin/bash \
    PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin "${extra[@]}" \
    setpriv --reuid="$as" --regid="$as" --init-groups \
    setsid bash -c "$5" </dev/null >"$log" 2>&1 &
  session=$!
  start=$SECONDS
  deadline=$((SECONDS + 900))
  while [ $SECONDS -lt $deadline ] && kill -0 "$session" 2>/dev/null; do
    if "$probe"; then
      seen=yes
      break
    fi
    sleep 2
  done
  kill -TERM -- "-$session" 2>/dev/null || true
  wait "$session" 2>/dev/null || true
  if [ -z "$seen" ]; then
    sed 's/^/   | /' "$log"
    fail "the window did not appear $how."
  fi
  grep -E '^== ' "$log" | sed 's/^/   | /'
  window_seconds=$((SECONDS - start))
}

step="the first bash scripts/run.sh, in a Wayland session without X"
echo "== $system: $step"
# The session is weston's, headless, on a runtime folder of the newcomer's,
# with no X server and no XWayland; the program must open as a Wayland client.
newcomer_run "${sudo}apt-get install -y --no-install-recommends weston" >"$logs/weston.log" 2>&1 ||
  { cat "$logs/weston.log"; fail "installing weston failed."; }
runtime=/tmp/posbench-ci-wayland
shots=/tmp/posbench-ci-shots
newcomer_run "mkdir -m 700 $runtime $shots"
# weston's own screenshot client; the window is there once the note's pale
# yellow is.
wayland_window_seen() {
  local shot
  newcomer_run "cd $shots && rm -f ./*.png && XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-ci weston-screenshooter" \
    >/dev/null 2>&1 || return 1
  shot=$(compgen -G "$root$shots/*.png" | head -n 1) || return 1
  PYTHONDONTWRITEBYTECODE=1 python3 -c '
import sys
sys.path.insert(0, "tests/e2e")
import e2e
sys.exit(0 if e2e.bounding_box(*e2e.read_picture(sys.argv[1]), e2e.PALE_YELLOW) else 1)' "$shot" || return 1
  cp "$shot" "$cache/wayland-$system.png"
}
wayland_log=$root/tmp/posbench-ci-wayland.log
watch_window "$wayland_log" "in a Wayland session under bash scripts/run.sh" wayland_window_seen \
  "XDG_RUNTIME_DIR=$runtime" \
  "weston --backend=headless-backend.so --use-pixman --debug --no-config \
      --idle-time=0 --socket=wayland-ci --width=1920 --height=1080 --log=$runtime/weston.log &
    for _ in \$(seq 150); do [ -S $runtime/wayland-ci ] && break; sleep 0.2; done
    cd ~/posbench && WAYLAND_DISPLAY=wayland-ci exec bash scripts/run.sh"
if grep -q 'Could not find the Qt platform plugin' "$wayland_log"; then
  sed 's/^/   | /' "$wayland_log"
  fail "Qt missed a platform plugin in the Wayland session."
fi
echo "   the window is on weston's screen $window_seconds s after bash scripts/run.sh" \
  "started (screenshot: $cache/wayland-$system.png)"

step="the window under Xvfb, as the message says"
echo "== $system: $step"
install_line=$(sed -n 's/^  \(.*apt-get install -y xvfb xauth\)$/\1/p' <<<"$message")
[ -n "$install_line" ] || fail "the message has no apt-get line for Xvfb."
newcomer_run "$install_line" >"$logs/xvfb.log" 2>&1 || { cat "$logs/xvfb.log"; fail "$install_line failed."; }
# The chroot's X server, seen from here: its lock file gives the display,
# xvfb-run's folder the cookie.
x_window_seen() {
  local lock cookie display
  lock=$(compgen -G "$root/tmp/.X*-lock" | head -n 1) || return 1
  cookie=$(compgen -G "$root/tmp/xvfb-run.*/Xauthority" | head -n 1) || return 1
  display=${lock##*/.X}
  display=:${display%-lock}
  DISPLAY=$display XAUTHORITY=$cookie xwininfo -root -tree 2>/dev/null |
    grep -qF '"Pos" and "PosEx" function tests'
}
watch_window "$root/tmp/posbench-ci-window.log" "under xvfb-run -a bash scripts/run.sh" x_window_seen "" \
  "cd ~/posbench && exec xvfb-run -a bash scripts/run.sh"
echo "   the window is on the screen $window_seconds s after xvfb-run -a bash scripts/run.sh started"

# The packages built from the .dsc above, for the package check.
package_dir=$root$home/posbench/build/package
mkdir -p "$package_dir" && cp "$built"/* "$package_dir/" &&
  chown -R --reference="$root$home/posbench" "$root$home/posbench/build" ||
  fail "cannot hand the package built from the .dsc to the test command."
tests_start=$SECONDS
if [ "$tests" = all ]; then
  step="bash scripts/test.sh"
  echo "== $system: $step"
  newcomer_run "cd posbench && POSBENCH_PACKAGE_BUILT=yes bash scripts/test.sh" ||
    fail "the test command failed on $system."
  echo "   the test command passed on $system in $((SECONDS - tests_start)) s"
else
  # Under emulation the whole test command takes longer than CI has: here it
  # runs the command's setup, the release build's tests (the window's among
  # them) and the package check, as the test command runs each.
  step="the test command's setup, release build and tests, package check"
  echo "== $system: $step"
  newcomer_run "cd posbench && export PYTHONDONTWRITEBYTECODE=1 && bash scripts/deps.sh test &&
    bash scripts/configure.sh ci && cmake --build --preset ci -j \$(nproc) && ctest --preset ci -j \$(nproc) &&
    POSBENCH_PACKAGE_BUILT=yes bash scripts/package_check.sh" || fail "the release build's tests or the package check failed on $system."
  echo "   the release build's tests and the package check passed on $system in $((SECONDS - tests_start)) s"
fi
step="the work tree after the tests"
dirty=$(newcomer_run "cd posbench && git status --porcelain --untracked-files=all")
[ -z "$dirty" ] || fail "the work tree is not as cloned after the tests: $dirty"
echo "== $system: the README's path works as ${newcomer:-root}; whole run $(elapsed)"
