#!/usr/bin/env bash
# The bench plays fixed matches; two runs must print the same behaviour
# signature. $1: the Release build dir.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
a=$("$build/bench/bench")
b=$("$build/bench/bench")
echo "$a"
sa=$(grep '^signature' <<<"$a")
sb=$(grep '^signature' <<<"$b")
if [ "$sa" != "$sb" ]; then
  echo "bench signatures differ: '$sa' vs '$sb'"
  exit 1
fi
echo "bench signature stable: $sa"
