#!/usr/bin/env bash
# The bench plays fixed matches and prints a signature of every answer. Two
# runs must agree, and both must match bench/signature.txt: a change of
# behaviour updates that file in the same commit, whose message says why.
# $1: the Release build dir.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build dir}" && pwd)
want=$(tr -d '[:space:]' <"$here/bench/signature.txt")
a=$("$build/bench/bench")
b=$("$build/bench/bench")
echo "$a"
sa=$(awk '$1 == "signature" {print $2}' <<<"$a")
sb=$(awk '$1 == "signature" {print $2}' <<<"$b")
if [ "$sa" != "$sb" ]; then
  echo "bench signatures differ between runs: '$sa' vs '$sb'"
  exit 1
fi
if [ "$sa" != "$want" ]; then
  echo "bench signature $sa differs from the recorded $want (bench/signature.txt)"
  exit 1
fi
echo "bench signature stable and as recorded: $sa"
