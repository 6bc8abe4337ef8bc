#!/usr/bin/env bash
# Makes docs/menu.png and docs/play.png: a few calls of build-release/qrvl as remote
# callers in a temporary game directory, the caller's screen saved as ANSI and
# rendered with ansilove (installed with apt-get when missing).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
if ! command -v ansilove > /dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq ansilove
fi
if [ ! -x "$top/build-release/qrvl" ]; then
  cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DQRVL_TESTS=OFF > /dev/null
  cmake --build "$top/build-release" -j "$(nproc 2>/dev/null || echo 2)" --target qrvl
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$top/scripts/screenshot_calls.py" "$top/build-release/qrvl" "$top/data" "$work/menu.ans" "$work/play.ans"
mkdir -p "$top/docs"
ansilove -q -o "$top/docs/menu.png" "$work/menu.ans"
ansilove -q -o "$top/docs/play.png" "$work/play.ans"
echo "Wrote $top/docs/menu.png and $top/docs/play.png"
