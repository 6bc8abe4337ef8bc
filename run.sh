#!/usr/bin/env bash
# Builds the door and starts a local game on this terminal, in a play
# directory seeded from data/.
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

play=${QRVL_PLAY_DIR:-play}
mkdir -p "$play"
for f in data/*; do
  [ -e "$play/$(basename "$f")" ] || cp "$f" "$play/"
done
cd "$play"
exec "$top/build/qrvl" /L "$@"
