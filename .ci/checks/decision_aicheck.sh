#!/usr/bin/env bash
# Compares the player's decisions (unlimited budget) with the reference
# player, answer by answer, on recorded matches. $1: the Release build dir.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
xc="$root/../shared/crosscheck"
player="$build/bench/player_unlimited"
four=$(mktemp -d)
trap 'rm -rf "$four"' EXIT
# Maps with spawns for four seats and more.
for m in "$xc"/maps/sample-0[0-3].map; do ln -s "$m" "$four/"; done
python3 "$xc/aicheck.py" "$xc/host-ref" "$player" --maps "$xc/maps" --seats 2 --ticks 300 --jobs 2
python3 "$xc/aicheck.py" "$xc/host-ref" "$player" --maps "$four" --seats 4 --ticks 200 --cfg "DELAY=0" --jobs 2
# A wind-up longer than the look-ahead's old cap of 64 ticks.
python3 "$xc/aicheck.py" "$xc/host-ref" "$player" --maps "$xc/maps" --seats 2 --ticks 300 --cfg "THROW_PRE=100" --jobs 2
