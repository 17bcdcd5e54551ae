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
# No time limits: a late answer on a loaded machine would make the runs differ.
plan=(-r 3 --ticks 150 --no-timeout -m "$maps/bridges.map" -m "$maps/default.map" -m "$maps/octagon.map" "$bots/heuristic" "$bots/random --seed 3" "$bots/idle")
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

# run-job --draw: the replays keep the drawing bot's lines.
"$tourney" plan --out "$tmp/draw.jsonl" -r 1 --ticks 5 "$bots/heuristic --draw" "$bots/idle"
"$tourney" run-job "$tmp/draw.jsonl" --index 0 --count 2 --out "$tmp/dres" --replays "$tmp/drep" --draw -q
for r in "$tmp"/drep/*.json; do
  jq -e '.draw.kept and ([.frames[0].draw[][]? | select(startswith("#draw "))] | length > 0)' "$r" >/dev/null ||
    fail "run-job --draw: no drawing lines in $r"
done

# Bad input: one clear error each, exit 2.
"$tourney" plan --out "$tmp/other.jsonl" -r 3 --ticks 99 "$bots/heuristic" "$bots/random --seed 3" "$bots/idle"
cases=(
  "run-job $tmp/jobs.jsonl --index 3 --count 5 --out $tmp/x|shard 3 does not exist: 12 jobs make 3 shards"
  "run-job $tmp/local.jsonl --index 0 --out $tmp/x|not a job"
  "run-job $tmp/jobs.jsonl --index 0 --out $tmp/x --draw|draw needs --replays"
  "merge --jobs $tmp/other.jsonl $tmp/res|not a match of this job list"
  "merge $tmp/nothing-here|no such file or directory"
)
for c in "${cases[@]}"; do
  rc=0
  read -ra words <<<"${c%%|*}"
  "$tourney" "${words[@]}" >/dev/null 2>"$tmp/err" || rc=$?
  [[ $rc == 2 ]] && grep -q "${c#*|}" "$tmp/err" || fail "'${c%%|*}': exit $rc, $(cat "$tmp/err")"
done

# A bot that is missing on a host: the shard stops with a clear line and
# no record (no game), and merge counts the match as missing.
cp "$bots/idle" "$tmp/mybot"
small=(-r 2 --ticks 50 --no-timeout "$bots/heuristic" "$tmp/mybot")
"$tourney" plan --out "$tmp/mine.jsonl" "${small[@]}"
rm "$tmp/mybot"
rc=0
"$tourney" run-job "$tmp/mine.jsonl" --index 0 --count 4 --out "$tmp/gone" -q 2>"$tmp/err" || rc=$?
[[ $rc == 1 ]] || fail "run-job without its bot exited $rc"
grep -q "stopped at match 0 (no game counted): bot 'mybot' cannot start here" "$tmp/err" || fail "no clear line: $(cat "$tmp/err")"
[[ -z $(ls "$tmp/gone") ]] || fail "run-job without its bot left records: $(ls "$tmp/gone")"
rc=0
"$tourney" merge --jobs "$tmp/mine.jsonl" "$tmp/gone" >"$tmp/out" 2>"$tmp/err" || rc=$?
[[ $rc == 1 ]] && grep -q 'merged 0 matches of 4 planned' "$tmp/out" && grep -q 'missing 4 matches' "$tmp/err" ||
  fail "merge of a shard without its bot: exit $rc, $(cat "$tmp/out" "$tmp/err")"

# A bot rebuilt between shards: another host refuses the job, and results of
# two programs under one name are never merged.
cp "$bots/idle" "$tmp/mybot"
"$tourney" plan --out "$tmp/mine.jsonl" "${small[@]}"
"$tourney" run-job "$tmp/mine.jsonl" --index 0 --count 2 --out "$tmp/a" -q
cp "$bots/random" "$tmp/mybot"
rc=0
"$tourney" run-job "$tmp/mine.jsonl" --index 1 --count 2 --out "$tmp/a" -q 2>"$tmp/err" || rc=$?
[[ $rc == 1 ]] && grep -q "not the program the tournament was planned with" "$tmp/err" ||
  fail "run-job with a rebuilt bot: exit $rc, $(cat "$tmp/err")"
"$tourney" plan --out "$tmp/rebuilt.jsonl" "${small[@]}"
"$tourney" run-job "$tmp/rebuilt.jsonl" --index 1 --count 2 --out "$tmp/b" -q
rc=0
"$tourney" run-job "$tmp/rebuilt.jsonl" --index 0 --count 2 --out "$tmp/a" -q 2>"$tmp/err" || rc=$?
[[ $rc == 2 ]] && grep -q "played by other builds" "$tmp/err" || fail "run-job over another build's records: exit $rc, $(cat "$tmp/err")"
for args in "$tmp/a $tmp/b|is two different programs" "--jobs $tmp/mine.jsonl $tmp/a $tmp/b|played by other programs than the job list"; do
  rc=0
  read -ra words <<<"${args%%|*}"
  "$tourney" merge "${words[@]}" >/dev/null 2>"$tmp/err" || rc=$?
  [[ $rc == 2 ]] && grep -q "${args#*|}" "$tmp/err" || fail "merge ${args%%|*}: exit $rc, $(cat "$tmp/err")"
done
echo "sharded runs merge to the local run"
