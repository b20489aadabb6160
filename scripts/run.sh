#!/usr/bin/env bash
# Sets up, builds and starts the window program. Without a display to show
# the window on it stops at once, before installing or building anything.
set -euo pipefail
cd "$(dirname "$0")/.."

no_display() {
  local install="apt-get install -y xvfb xauth"
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then install="sudo $install"; else install="su -c '$install'"; fi
  fi
  cat >&2 <<EOF
scripts/run.sh: $1
The window needs a graphical session: run this in a terminal on the desktop
(or over ssh -X). To try it anyway on an invisible screen, install Xvfb and
start it there:
  $install
  xvfb-run -a bash scripts/run.sh
(and with the package installed: xvfb-run -a posbench)
EOF
  exit 1
}

# A local X display is a socket in /tmp/.X11-unix, or the same name in the
# abstract namespace; host:N is TCP port 6000+N on that host.
x_reachable() {
  local host=${DISPLAY%:*} number=${DISPLAY##*:}
  number=${number%%.*}
  [[ $number =~ ^[0-9]+$ ]] || return 1
  if [ -z "$host" ] || [ "$host" = unix ]; then
    [ -S "/tmp/.X11-unix/X$number" ] || grep -qs "@/tmp/.X11-unix/X$number\$" /proc/net/unix
  else
    timeout 3 bash -c "exec 3<>/dev/tcp/$host/$((6000 + number))" 2>/dev/null
  fi
}
wayland_reachable() {
  local socket=$WAYLAND_DISPLAY
  [ "${socket#/}" != "$socket" ] || socket=${XDG_RUNTIME_DIR:-/nonexistent}/$socket
  [ -S "$socket" ]
}

if [ -n "${DISPLAY:-}" ] && x_reachable; then
  :
elif [ -n "${WAYLAND_DISPLAY:-}" ] && wayland_reachable; then
  :
elif [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  no_display "no display: neither DISPLAY nor WAYLAND_DISPLAY is set."
else
  unreachable=()
  [ -z "${DISPLAY:-}" ] || unreachable+=("the X server at DISPLAY=$DISPLAY")
  [ -z "${WAYLAND_DISPLAY:-}" ] || unreachable+=("the Wayland display $WAYLAND_DISPLAY")
  no_display "no display: cannot reach ${unreachable[0]}${unreachable[1]:+ nor ${unreachable[1]}}."
fi

bash scripts/deps.sh run

# Its own build folder, without the tests and the benchmark, whose libraries
# this setup does not install.
build=build/run
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPOSBENCH_BUILD_TESTS=OFF -DPOSBENCH_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --target posbench
echo "== starting $build/app/posbench (close its window to end)"
exec "$build/app/posbench"
