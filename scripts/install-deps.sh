#!/usr/bin/env bash
# Installs the Debian packages the build, the game and its tests need, when missing.
# With the argument "door" only what building the door needs (run.sh); with
# "fuzz" also clang and its libFuzzer runtime; with "screenshots" also
# headless Chromium, which only scripts/make_standings_picture.sh needs.
set -euo pipefail

packages=(cmake g++ make lld pkg-config libncurses-dev libtelnet-dev nlohmann-json3-dev libsodium-dev)
case "${1:-}" in
  door) ;;
  fuzz) packages+=(libgtest-dev googletest clang libclang-rt-14-dev) ;;
  screenshots) packages+=(chromium) ;;
  *) packages+=(libgtest-dev googletest python3 python3-pyte python3-pexpect faketime tmux socat groff-base python3-html5lib binkd) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
