#!/usr/bin/env bash
# Builds the end-to-end guest in OUT_DIR:
#   vmlinuz         the kernel of the Debian package linux-image-amd64 depends on, fetched
#                   with apt-get download into OUT_DIR/kernel (once) and unpacked, not installed;
#   initramfs.cpio  busybox, the modules of the USB and HID stack, udevd, the test programs,
#                   every library they load, the Qt offscreen platform and the fonts.
#
#   build-guest.sh OUT_DIR TEST_PROGRAM...
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OUT_DIR TEST_PROGRAM..." >&2
  exit 2
fi
out=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
modules=(
  drivers/usb/common/usb-common.ko
  drivers/usb/core/usbcore.ko
  drivers/usb/host/xhci-hcd.ko
  drivers/usb/host/xhci-pci.ko
  drivers/hid/hid.ko
  drivers/hid/usbhid/usbhid.ko
  drivers/hid/hid-generic.ko
  drivers/input/evdev.ko
)
qt_plugin=/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqoffscreen.so
udevadm=$(readlink -f /bin/udevadm)

mkdir -p "$out/kernel"
package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
if [ -z "$package" ]; then
  echo "build-guest.sh: apt knows no kernel package behind linux-image-amd64 (run apt-get update)" >&2
  exit 1
fi
deb=$(find "$out/kernel" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
if [ -z "$deb" ]; then
  (cd "$out/kernel" && apt-get download -q "$package")
  deb=$(find "$out/kernel" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
fi
unpacked="$out/kernel/root"
rm -rf "$unpacked"
mkdir -p "$unpacked"
patterns=('./boot/vmlinuz-*')
for module in "${modules[@]}"; do
  patterns+=("./lib/modules/*/kernel/$module")
done
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$unpacked" --wildcards "${patterns[@]}"
cp "$(find "$unpacked/boot" -name 'vmlinuz-*' | head -n 1)" "$out/vmlinuz"

root="$out/root"
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,run,tmp,e2e,etc,usr/bin,usr/lib/systemd,usr/lib64,lib/modules/e2e}
# The library paths ldd names (/lib/x86_64-linux-gnu, /lib64) lead into /usr, as on Debian.
mv "$root/lib/modules" "$root/usr/lib/modules"
rmdir "$root/lib"
ln -s usr/lib "$root/lib"
ln -s usr/lib64 "$root/lib64"

cp /bin/busybox "$root/bin/busybox"
ln -s busybox "$root/bin/sh"
install -m 755 "$here/guest/init" "$root/init"
for module in "${modules[@]}"; do
  found=$(find "$unpacked/lib/modules" -path "*/kernel/$module" | head -n 1)
  if [ -z "$found" ]; then
    echo "build-guest.sh: $module is not in $deb" >&2
    exit 1
  fi
  cp "$found" "$root/usr/lib/modules/e2e/"
done

cp "$udevadm" "$root/usr/bin/udevadm"
ln -s ../../bin/udevadm "$root/usr/lib/systemd/systemd-udevd"
for program in "$@"; do
  cp "$program" "$root/e2e/"
done
mkdir -p "$root$(dirname "$qt_plugin")"
cp "$qt_plugin" "$root$qt_plugin"

# Every shared library the programs load, at the path the host's loader finds it.
copy_libraries() {
  ldd "$1" | awk '/=> \// { print $3 } /^\t\/lib64\// { print $1 }' | while read -r library; do
    target="$root$(dirname "$library")"
    mkdir -p "$target"
    [ -e "$target/$(basename "$library")" ] || cp -L "$library" "$target/"
  done
}
for binary in "$udevadm" "$qt_plugin" "$@"; do
  copy_libraries "$binary"
done

# Fonts for the window's texts: fontconfig's configuration, the Arial-metric fonts and a
# proportional sans-serif (scripts/install-deps.sh installs them).
mkdir -p "$root/usr/share/fonts/truetype"
cp -r /etc/fonts "$root/etc/"
cp -r /usr/share/fonts/truetype/liberation /usr/share/fonts/truetype/dejavu "$root/usr/share/fonts/truetype/"

# Uncompressed: the kernel unpacks it faster than it would inflate it under emulation.
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) > "$out/initramfs.cpio"
