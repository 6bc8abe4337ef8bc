#!/bin/sh
# Builds the Release tree build-bench and prints every benchmark's figures,
# one line each. Figures to read; nothing passes or fails.
# Usage: bench/run.sh   (from anywhere; needs /usr/bin/python3 with pexpect and pyte)
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQRVL_TESTS=OFF -DQRVL_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
QRVL="$PWD/build-bench/qrvl"
PY=/usr/bin/python3
$PY bench/idle_cpu.py 30 --qrvl "$QRVL"
$PY bench/live_menu_cpu.py 30 --qrvl "$QRVL"
$PY bench/live_menu_cpu.py 30 --every 0.01 --games 999 --qrvl "$QRVL"
$PY bench/key_echo.py --count 200 --qrvl "$QRVL"
$PY bench/menu_999.py --redraws 20 --qrvl "$QRVL"
$PY bench/input_flood.py --runs 3 --qrvl "$QRVL"
$PY bench/pacing.py --bps 2400 --qrvl "$QRVL"
$PY bench/probe_start.py --calls 5 --qrvl "$QRVL"
$PY bench/stuck_watcher.py --qrvl "$QRVL"
build-bench/bench/score_updates 8 200
build-bench/bench/league_apply 1000
build-bench/bench/toansi_memory "$QRVL" 3
build-bench/bench/house_strength 1000
build-bench/bench/league_mail 1000 5
$PY bench/league_delivery.py --posts 10 --tool build-bench/bench/league_tool
$PY bench/league_play.py --qrvl "$QRVL" --tool build-bench/bench/league_tool
