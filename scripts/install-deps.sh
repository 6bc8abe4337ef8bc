#!/usr/bin/env bash
# Installs the Debian packages the build, the game and its tests need, when missing.
# With the argument "door" only what building the door needs (run.sh); with
# "fuzz" also clang and its libFuzzer runtime; with "screenshots" also
# headless Chromium, which only scripts/make_standings_picture.sh needs; with "deb" what building and
# checking the Debian package needs (scripts/make-deb); with "arm64" the
# cross toolchain, the arm64 libraries and qemu-user (scripts/test-arm64,
# scripts/make-deb arm64), after adding arm64 as a foreign architecture.
set -euo pipefail

door=(cmake g++ make lld pkg-config libncurses-dev libtelnet-dev nlohmann-json3-dev libsodium-dev)
deb=(dpkg-dev debhelper fakeroot lintian rsync ninja-build)
packages=("${door[@]}")
add_arch=""
case "${1:-}" in
  door) ;;
  fuzz) packages+=(libgtest-dev googletest clang libclang-rt-14-dev) ;;
  screenshots) packages+=(chromium) ;;
  deb) packages+=("${deb[@]}") ;;
  arm64)
    add_arch=arm64
    packages+=("${deb[@]}" crossbuild-essential-arm64 libncurses-dev:arm64 libtelnet-dev:arm64 libsodium-dev:arm64
               libgtest-dev:arm64 libgmock-dev:arm64 libstdc++6:arm64 pkgconf:arm64 googletest qemu-user file) ;;
  *) packages+=(libgtest-dev libgmock-dev googletest python3 python3-pyte python3-pexpect faketime tmux socat groff-base python3-html5lib binkd
                "${deb[@]}") ;;
esac

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
update_needed=""
if [ -n "$add_arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$add_arch"; then
  echo "Adding the foreign architecture $add_arch"
  $SUDO dpkg --add-architecture "$add_arch"
  update_needed=yes
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
