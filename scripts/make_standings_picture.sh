#!/usr/bin/env bash
# Makes docs/standings.png: the door (the qrvl given, else build-release/qrvl,
# built when missing) writes the web page of the standings
# (qrvl /BULLETINS /HTML:) for a season in a temporary game directory, and
# headless Chromium (installed with apt-get when missing) draws it.
# Usage: make_standings_picture.sh [path to qrvl]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/install-deps.sh" screenshots
qrvl=$(realpath "${1:-$top/build-release/qrvl}")
if [ -z "${1:-}" ] && [ ! -x "$qrvl" ]; then
  cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DQRVL_TESTS=OFF > /dev/null
  cmake --build "$top/build-release" -j "$(nproc 2>/dev/null || echo 2)" --target qrvl
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$top/scripts/standings_game_directory.py" "$top/data" "$work/game"
(cd "$work/game" && faketime "2024-03-07 14:20:00" "$qrvl" /BULLETINS /HTML:standings.html)
mkdir -p "$work/profile" "$top/docs"
# A browser of its own: a new profile, no network, no sandbox (which needs
# more than a container or root gives it).
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --hide-scrollbars --window-size=900,660 \
  --screenshot="$top/docs/standings.png" "file://$work/game/standings.html" 2> "$work/chromium.log" ||
  { cat "$work/chromium.log" >&2; exit 1; }
echo "Wrote $top/docs/standings.png"
