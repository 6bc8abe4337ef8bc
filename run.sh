#!/usr/bin/env bash
# Builds the door alone, optimised, in build-release (the tests build in
# folders of their own) and starts a local game on this terminal, in a play
# directory seeded from data/.
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
scripts/install-deps.sh door
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DQRVL_TESTS=OFF > /dev/null
cmake --build build-release -j "$(nproc 2>/dev/null || echo 2)" --target qrvl

play=${QRVL_PLAY_DIR:-play}
mkdir -p "$play"
for f in data/*; do
  [ -e "$play/$(basename "$f")" ] || cp "$f" "$play/"
done
cd "$play"
exec "$top/build-release/qrvl" /L "$@"
