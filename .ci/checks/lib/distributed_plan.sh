# Sourced by the distributed checks: the 40-match plan they shard, the same
# plan played locally as the reference, and `same FILE`, which fails the
# check ($check) unless FILE holds the local run's records (times aside).
# Needs: $tourney, $bots, $src, $tmp, $check.
cd "$src"
# A generous time limit: on a loaded machine a late answer would turn into a
# timeout in one run and not the other, and the records would differ.
plan=(-r 10 --ticks 200 --timeout 5000 --baseline "$bots/heuristic" "$bots/random --seed 3" "$bots/idle")
"$tourney" plan --out "$tmp/jobs.jsonl" "${plan[@]}"
[[ $(wc -l <"$tmp/jobs.jsonl") == 40 ]] || { echo "$check: the plan is not 40 matches"; exit 1; }
"$tourney" run -o "$tmp/local.jsonl" -j 2 --progress plain "${plan[@]}" >/dev/null 2>"$tmp/local.err"
norm() { jq -c 'del(.time) | .seats |= map(del(.response_ms))' "$1" | LC_ALL=C sort; }
same() {
  if ! diff <(norm "$tmp/local.jsonl") <(norm "$1") >"$tmp/diff"; then
    head -c 3000 "$tmp/diff"
    echo "$check: $1 differs from the local run"
    exit 1
  fi
}
