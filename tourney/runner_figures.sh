#!/usr/bin/env bash
# Prints the runner's own figures with the sparring bots: its CPU share of
# the matches it runs, and matches per minute at concurrency 1 and 2, for
# short matches (the heuristic bot against random and idle bots, mostly
# decided early) and full-length ones (the heuristic bot against itself).
#   tourney/runner_figures.sh BUILD_DIR [ROUNDS]
# Numbers on a shared machine vary from run to run; compare within one run.
set -euo pipefail
build=${1:?usage: runner_figures.sh BUILD_DIR [ROUNDS]}
rounds=${2:-10}
bots=$build/arena/bots
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
figures() {
  local label=$1
  shift
  for j in 1 2; do
    "$build/tourney/tourney" run -o "$out/$label-$j.jsonl" -j "$j" -r "$rounds" --gen-maps 1..10 \
      --progress plain "$@" 2>/dev/null | grep '^runner:' | sed "s/^/$label, concurrency $j: /"
  done
}
figures short "$bots/heuristic" "$bots/random --seed 1" "$bots/idle"
figures full "$bots/heuristic" "$bots/heuristic" --name heuristic --name mirror
