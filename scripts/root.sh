# Sourced by the scripts that change the system: root_access MESSAGE leaves
# in as_root what runs a command as root (nothing for root, else sudo), and
# says MESSAGE before sudo asks for a password. When that cannot work (no
# sudo, or sudo wants a password and there is no terminal to ask on) it
# returns 1 with the cause in reason, before anything has been done.
root_access() {
  as_root=()
  [ "$(id -u)" -ne 0 ] || return 0
  if ! command -v sudo >/dev/null 2>&1; then
    reason="sudo is not installed"
    return 1
  fi
  if ! sudo -n true 2>/dev/null; then
    # sudo asks for the password on the controlling terminal.
    if ! { : </dev/tty; } 2>/dev/null; then
      reason="sudo needs a password but there is no terminal to ask for it on"
      return 1
    fi
    echo "$1"
    if ! sudo -v; then
      reason="sudo did not give it"
      return 1
    fi
  fi
  as_root=(sudo)
}
