#!/usr/bin/env bash
# Compares the rules model with the independent reference simulator, slot by
# slot, on seeded random scenarios. $1: the Release build directory.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
xc="$root/../shared/crosscheck"
sim="$build/tests/scenario_sim"
python3 "$xc/crosscheck.py" "$xc/scenario-ref" "$sim" --seeds 0..299 --jobs 2
python3 "$xc/crosscheck.py" "$xc/scenario-ref" "$sim" --seeds 0..149 --jobs 2 --gen=--simple
