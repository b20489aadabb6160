#!/usr/bin/env bash
# Boots Debian's kernel under Bochs on a CPU model with AVX-512, with a static
# test program as the initramfs's /init, and passes or fails as that program
# says on the serial port.
#   run_emulated.sh INIT WORKDIR
# Environment (all optional):
#   POSBENCH_EMULATED_CACHE    where the kernel is kept between runs (default
#                              /var/cache/posbench/emulated, or WORKDIR/cache
#                              where that cannot be written)
#   POSBENCH_EMULATED_TIMEOUT  seconds before Bochs is killed (default 420 on
#                              x86-64, 900 elsewhere)
#   POSBENCH_EMULATED_CPU      Bochs CPU model (default tigerlake; corei7_skylake_x
#                              has AVX-512 F/BW/VL as well)
set -euo pipefail
init=$(realpath "$1")
work=$2
# Bochs on an arm64 CPU, a Raspberry Pi's say, gets more time.
case $(uname -m) in x86_64) timeout=420 ;; *) timeout=900 ;; esac
timeout=${POSBENCH_EMULATED_TIMEOUT:-$timeout}
cpu=${POSBENCH_EMULATED_CPU:-tigerlake}
verdictMark="posbench-emulated:"

fail() {
  echo "emulated run: $*" >&2
  exit 1
}

# On an emulated system (an arm64 Debian under qemu-user on an x86-64 host, as
# CI runs one) Bochs itself would run under qemu-user, which had not booted
# the guest after four minutes where it boots in 90 s natively: that run is
# skipped, in one line.
if emulator=$(bash "$(dirname "$(realpath "$0")")/../../scripts/emulator.sh"); then
  echo "emulated run: skipped: this system is itself emulated ($emulator), and Bochs under it" \
    "would take far past its limit; it needs an x86-64 host or a real arm64 CPU"
  exit 77
fi

# isolinux, not GRUB, boots it: GRUB's BIOS boot code (grub-pc-bin) is built
# for x86 machines only, and isolinux's is the same file on any of them.
packages=(bochs bochs-term bochsbios vgabios isolinux syslinux-common xorriso cpio)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] ||
  fail "missing packages: ${missing[*]} (apt-get install --no-install-recommends ${packages[*]})"

mkdir -p "$work"
work=$(realpath "$work")

# The kernel: the one Debian's linux-image-amd64 currently depends on,
# downloaded by apt (which checks it against the signed archive index) and
# unpacked, not installed. Only the image itself is kept.
cache=${POSBENCH_EMULATED_CACHE:-/var/cache/posbench/emulated}
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then cache=$work/cache; fi
mkdir -p "$cache"
# On a machine of another architecture (arm64) apt knows no amd64 package.
# Rather than add amd64 to the system's own architectures, it reads this
# system's sources into package lists of its own, kept with the kernel and
# brought up to date once a day, that name amd64 alone.
apt_amd64=()
if [ "$(dpkg --print-architecture)" != amd64 ] && ! dpkg --print-foreign-architectures | grep -qx amd64; then
  state=$cache/apt-amd64
  mkdir -p "$state/lists/partial" "$state/cache"
  : >"$state/status"
  apt_amd64=(-o APT::Architecture=amd64 -o APT::Architectures::=amd64 -o Dir::State::Lists="$state/lists"
             -o Dir::Cache="$state/cache" -o Dir::State::status="$state/status")
  if [ -z "$(find "$state/lists" -maxdepth 1 -name '*_Packages*' -mtime -1 2>/dev/null | head -n 1)" ]; then
    echo "emulated run: reading the amd64 package lists into $state"
    apt-get "${apt_amd64[@]}" -q update >"$work/apt-amd64.log" 2>&1 ||
      { cat "$work/apt-amd64.log" >&2; fail "apt-get update for amd64 failed"; }
  fi
fi
image=$(apt-cache "${apt_amd64[@]}" depends linux-image-amd64 2>/dev/null |
  awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }')
[ -n "$image" ] || fail "apt-cache knows no linux-image-amd64: run apt-get update"
version=$(apt-cache "${apt_amd64[@]}" show --no-all-versions "$image" | awk '$1 == "Version:" { print $2; exit }')
kernel=$cache/vmlinuz-$image-$version
# Where the image lies in a package: /boot/vmlinuz-VERSION (Debian 12 and
# 13), or /usr/lib/modules/VERSION/vmlinuz (testing's linux 7.x).
image_file='^\./(boot/vmlinuz-[^/]+|usr/lib/modules/[^/]+/vmlinuz)$'
if [ ! -s "$kernel" ]; then
  # The image's own package held the kernel up to Debian 13; testing's
  # splits it into packages of the same version (linux-binary-..., the
  # modules, the base files) that it depends on. They are tried smallest
  # first, so that the modules, the largest by far, come last.
  candidates=$(
    {
      echo "$image"
      apt-cache "${apt_amd64[@]}" depends "$image" 2>/dev/null |
        awk '$1 ~ /^\|?Depends:$/ && $2 ~ /^linux-/ { print $2 }'
    } | while read -r package; do
      apt-cache "${apt_amd64[@]}" show --no-all-versions "$package" 2>/dev/null |
        awk -v p="$package" -v v="$version" '$1 == "Version:" { same = $2 == v } $1 == "Size:" { size = $2 }
          END { if (same) print size, p }'
    done | sort -n | awk '!seen[$2]++ { print $2 }')
  [ -n "$candidates" ] || fail "apt-cache knows no package $image $version"
  download=$(mktemp -d "$cache/download.XXXXXX")
  # apt downloads as its own user where it can, and that user must write here.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$download"; fi
  found="" tried=()
  for package in $candidates; do
    echo "emulated run: downloading $package $version into $cache"
    (cd "$download" && apt-get "${apt_amd64[@]}" download -q "$package:amd64=$version") >"$work/download.log" 2>&1 || {
      rm -rf "$download"
      cat "$work/download.log" >&2
      fail "could not download $package $version"
    }
    deb=$(compgen -G "$download/${package}_*.deb" | head -n 1)
    tried+=("$package")
    member=$(dpkg-deb --fsys-tarfile "$deb" | tar -tf - | awk -v re="$image_file" '!m && $0 ~ re { m = $0 } END { print m }')
    if [ -n "$member" ]; then
      dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "$member" >"$download/vmlinuz"
      found=$package
      break
    fi
    rm -f "$deb"
  done
  if [ -z "$found" ] || [ ! -s "$download/vmlinuz" ]; then
    rm -rf "$download"
    fail "no kernel image (boot/vmlinuz-* or usr/lib/modules/*/vmlinuz) in ${tried[*]} $version"
  fi
  echo "emulated run: the kernel image is ${member#./} in $found"
  find "$cache" -maxdepth 1 -name 'vmlinuz-*' -delete
  mv "$download/vmlinuz" "$kernel"
  rm -rf "$download"
fi

# The initramfs: the test program as /init. The kernel's built-in one already
# holds /dev/console; /init mounts devtmpfs and proc on these.
rm -rf "$work/initramfs" "$work/iso"
mkdir -p "$work/initramfs/dev" "$work/initramfs/proc" "$work/iso/boot" "$work/iso/isolinux"
cp "$init" "$work/initramfs/init"
(cd "$work/initramfs" && find . -mindepth 1 | LC_ALL=C sort |
  cpio --quiet -o -H newc -R 0:0) >"$work/iso/boot/initrd.img"
cp "$kernel" "$work/iso/boot/vmlinuz"
cp /usr/lib/ISOLINUX/isolinux.bin /usr/lib/syslinux/modules/bios/ldlinux.c32 "$work/iso/isolinux/"
# clearcpuid: Bochs 2.7 reports PKRU's XSAVE area as 0 bytes and a
# non-compacted size for XSAVEC/XSAVES, which Debian 12's kernel trips on, and
# its Tiger Lake and Ice Lake models go wrong in the kernel's string copy when
# that relies on FSRM. Bochs 3.0 with Debian 13's kernel boots without them,
# but took three times as long. cryptomgr.notests: the kernel's self-tests of
# its crypto algorithms cost a quarter of a minute under Bochs and test
# nothing of ours. earlyprintk: a kernel that stops before its serial
# console is up still says why on the serial port.
cat >"$work/iso/isolinux/isolinux.cfg" <<EOF
default kernels
prompt 0
timeout 0
label kernels
  kernel /boot/vmlinuz
  initrd /boot/initrd.img
  append console=ttyS0,115200 earlyprintk=serial,ttyS0,115200 clearcpuid=pku,xsavec,xsaves,fsrm cryptomgr.notests=1 quiet
EOF
# El Torito without disk emulation, as isolinux expects; -boot-info-table
# patches the image's own location into isolinux.bin.
xorriso -as mkisofs -quiet -R -o "$work/machine.iso" -b isolinux/isolinux.bin -c isolinux/boot.cat \
  -no-emul-boot -boot-load-size 4 -boot-info-table "$work/iso" >"$work/mkisofs.log" 2>&1 || {
  cat "$work/mkisofs.log" >&2
  fail "xorriso could not make the boot image"
}

# No display (the term library, which needs a TERM it knows), the serial port
# into a file, and a triple fault stops Bochs rather than resetting the guest.
# Errors are left out of the log: the kernel probes thousands of MSRs that
# Bochs does not have.
cat >"$work/bochsrc" <<EOF
memory: guest=256, host=256
cpu: model=$cpu, count=1, reset_on_triple_fault=0
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/vgabios/vgabios.bin
display_library: term
ata0-master: type=cdrom, path=$work/machine.iso, status=inserted
boot: cdrom
com1: enabled=1, mode=file, dev=$work/serial.log
clock: sync=none, time0=utc
log: $work/bochs.log
panic: action=fatal
error: action=ignore
info: action=ignore
debug: action=ignore
EOF
# Debian's Bochs has its debugger built in, which stops before the first
# instruction unless told to go on.
echo continue >"$work/debugger.rc"

serial=$work/serial.log
: >"$serial"
start=$SECONDS
# Bochs ignores SIGTERM: only SIGKILL stops it.
(cd "$work" && TERM=dumb exec bochs -q -f bochsrc -rc debugger.rc </dev/null >"$work/bochs.out" 2>&1) &
bochs=$!
trap 'kill -KILL $bochs 2>/dev/null || true' EXIT

verdict="" booted="" outcome=""
while :; do
  if [ -z "$booted" ] && grep -aq '^cpu:' "$serial"; then booted=$((SECONDS - start)); fi
  verdict=$(grep -a -m1 -o "^$verdictMark [A-Z]*" "$serial" || true)
  if [ -n "$verdict" ]; then break; fi
  if grep -aq 'Kernel panic' "$serial"; then outcome="the guest kernel panicked"; break; fi
  # A halt with interrupts off is a guest that stopped for good (an early
  # exception), which would otherwise wait out the whole limit.
  # (A verdict written just before it counts.)
  if grep -aq 'HLT instruction with IF=0' "$work/bochs.log" 2>/dev/null; then
    verdict=$(grep -a -m1 -o "^$verdictMark [A-Z]*" "$serial" || true)
    [ -n "$verdict" ] || outcome="the guest's CPU halted with interrupts off (its kernel stopped early)"
    break
  fi
  if ! kill -0 $bochs 2>/dev/null; then outcome="Bochs stopped without a verdict"; break; fi
  if [ $((SECONDS - start)) -ge "$timeout" ]; then
    outcome="no verdict within $timeout s (Bochs hung, or the tests are too slow)"
    break
  fi
  sleep 1
done
ran=$((SECONDS - start))
# After the verdict the guest powers off by itself (Bochs then exits 1,
# whatever the tests said); give it a moment, then stop it.
for _ in $(seq 20); do kill -0 $bochs 2>/dev/null || break; sleep 0.5; done
kill -KILL $bochs 2>/dev/null || true
wait $bochs 2>/dev/null || true

# Debian testing's Bochs 3.1 (a snapshot of August 2026) stops every kernel
# we tried, Debian 13's 6.12 and testing's 7.2, on every CPU model with
# AVX-512, a few milliseconds into its boot: a divide error in
# register_refined_jiffies, whose divisors there follow from constants. That
# is the emulator's division, not the kernel's, and no test of ours ran; the
# run is skipped, in one line, where Debian 12's and 13's Bochs run it.
if [ -z "$verdict" ] && [ -z "$booted" ] && grep -aq 'PANIC: early exception 0x00 ' "$serial"; then
  bochs_version=$(dpkg-query -W -f='${Version}' bochs 2>/dev/null || echo unknown)
  echo "emulated run: skipped: the guest kernel $image $version stopped at boot on a divide error" \
    "(early exception 0x00, $serial) before our tests ran: Bochs $bochs_version mis-emulates the" \
    "kernel's early arithmetic; Debian 12's and 13's Bochs run these tests"
  exit 77
fi
echo "emulated run: $cpu, kernel $image $version, booted in ${booted:-?} s, ${ran} s in all"
tr -d '\r' <"$serial" | grep -a -E '^(cpu|kernels):' || true
if [ "$verdict" = "$verdictMark PASS" ]; then
  tr -d '\r' <"$serial" | grep -a -E '^\[  (PASSED|     OK) ' || true
  exit 0
fi
echo "emulated run: ${outcome:-the tests failed}; the serial port's last lines ($serial):"
[ -s "$serial" ] || echo "(none: the guest's kernel had written nothing yet)"
tr -d '\r' <"$serial" | tail -n 60
if [ -z "$verdict" ]; then
  echo "emulated run: Bochs' last messages ($work/bochs.log):"
  tail -n 15 "$work/bochs.log" 2>/dev/null || true
fi
exit 1
