#!/usr/bin/env bash
# A plan played in shards (run-job, out of order, one shard twice) merges to
# the records, statistics and summary of a local run of the same plan; merge
# names missing matches and refuses records of another plan.
# $1 tourney, $2 bots dir, $3 maps dir.
set -euo pipefail
tourney=$1 bots=$2 maps=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
plan=(-r 3 --ticks 150 -m "$maps/bridges.map" -m "$maps/default.map" "$bots/heuristic" "$bots/random --seed 3" "$bots/idle")
"$tourney" plan --out "$tmp/jobs.jsonl" "${plan[@]}"
"$tourney" run -o "$tmp/local.jsonl" -j 2 --progress plain "${plan[@]}" >"$tmp/local.out" 2>/dev/null
for i in 2 0 1 2; do "$tourney" run-job "$tmp/jobs.jsonl" --index $i --count 5 --out "$tmp/res" -q; done
"$tourney" merge --jobs "$tmp/jobs.jsonl" -o "$tmp/merged.jsonl" "$tmp/res" >"$tmp/merge.out" 2>"$tmp/merge.err"
[[ ! -s $tmp/merge.err ]] || fail "merge complained: $(cat "$tmp/merge.err")"
norm() { jq -c 'del(.time) | .seats |= map(del(.response_ms))' "$1" | LC_ALL=C sort; }
diff <(norm "$tmp/local.jsonl") <(norm "$tmp/merged.jsonl") || fail "sharded records differ from the local run"
diff <(grep -v -e '^runner:' -e '^[0-9]*/' "$tmp/local.out") <(grep -v '^merged ' "$tmp/merge.out") ||
  fail "sharded statistics differ from the local run"
summ() { jq -S 'del(.cpu, .runner)' "$1"; }
diff <(summ "$tmp/local.summary.json") <(summ "$tmp/merged.summary.json") || fail "summaries differ"
ls -a "$tmp/res" | grep -q '\.tmp\.' && fail "a temp file was left behind"

# Missing matches: their ids, exit 1, and a job list of just those.
rm "$tmp/res/match-3.jsonl" "$tmp/res/match-7.jsonl"
rc=0
"$tourney" merge --jobs "$tmp/jobs.jsonl" --missing "$tmp/missing.jsonl" "$tmp/res" >/dev/null 2>"$tmp/err" || rc=$?
[[ $rc == 1 ]] || fail "merge with missing matches exited $rc"
grep -qx 'tourney: missing 2 matches: 3,7' "$tmp/err" || fail "missing ids not named: $(cat "$tmp/err")"
[[ $(jq -r .id "$tmp/missing.jsonl" | tr '\n' ' ') == '3 7 ' ]] || fail "missing job list is wrong"

# Bad input: one clear error each, exit 2.
"$tourney" plan --out "$tmp/other.jsonl" -r 3 --ticks 99 -m "$maps/bridges.map" -m "$maps/default.map" "$bots/heuristic" "$bots/random --seed 3" "$bots/idle"
cases=(
  "run-job $tmp/jobs.jsonl --index 3 --count 5 --out $tmp/x|shard 3 does not exist: 12 jobs make 3 shards"
  "run-job $tmp/local.jsonl --index 0 --out $tmp/x|not a job"
  "merge --jobs $tmp/other.jsonl $tmp/res|not a match of this job list"
  "merge $tmp/nothing-here|no such file or directory"
)
for c in "${cases[@]}"; do
  rc=0
  read -ra words <<<"${c%%|*}"
  "$tourney" "${words[@]}" >/dev/null 2>"$tmp/err" || rc=$?
  [[ $rc == 2 ]] && grep -q "${c#*|}" "$tmp/err" || fail "'${c%%|*}': exit $rc, $(cat "$tmp/err")"
done
echo "sharded runs merge to the local run"
