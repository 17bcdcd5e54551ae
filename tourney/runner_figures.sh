#!/usr/bin/env bash
# Prints the runner's own figures with the sparring bots: its CPU share of
# the matches it runs, and matches per minute at concurrency 1 and 2.
#   tourney/runner_figures.sh BUILD_DIR [ROUNDS] [TICKS]
# Numbers on a shared machine vary from run to run; compare within one run.
set -euo pipefail
build=${1:?usage: runner_figures.sh BUILD_DIR [ROUNDS] [TICKS]}
rounds=${2:-10}
ticks=${3:-1800}
bots=$build/arena/bots
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for j in 1 2; do
  "$build/tourney/tourney" run -o "$out/j$j.jsonl" -j "$j" -r "$rounds" --ticks "$ticks" --gen-maps 1..10 \
    --progress plain "$bots/heuristic" "$bots/random --seed 1" "$bots/idle" \
    2>/dev/null | grep '^runner:' | sed "s/^/concurrency $j: /"
done
