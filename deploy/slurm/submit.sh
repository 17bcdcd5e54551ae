#!/usr/bin/env bash
# Plays a tournament's job list as Slurm array jobs, waits, and merges.
#
#   deploy/slurm/submit.sh [options] JOBS OUTDIR
#
#   JOBS     job list from `tourney plan ... --out JOBS`
#   OUTDIR   a directory every node sees (shared): OUTDIR/matches (one file
#            per match), OUTDIR/slurm (task logs), OUTDIR/results.jsonl and
#            its summary (merged), OUTDIR/missing.jsonl
#
#   --count C        matches per array task (default 4)
#   --tourney PATH   the tourney program on the nodes (default: this one's path)
#   --sprt "elo0 elo1 [alpha beta]"
#                    submit the matches in batches, one array job after
#                    another, and stop once the LLR crosses a bound
#   --batch N        array tasks per batch with --sprt (default 8)
#   --sbatch ARG     one more sbatch argument, e.g. --sbatch --partition=short
#                    (repeatable)
#
# Each pass merges what OUTDIR holds and submits only the matches still
# missing, so running the same command again resumes a run whose tasks
# failed; nothing finished is played again. Exit status: 0 when every match
# has its record or the SPRT decided, 1 when matches are still missing.
set -euo pipefail
me=submit.sh
die() {
  echo "$me: $*" >&2
  exit 2
}

count=4 tourney='' sprt='' batch=8
sbatch_args=() args=()
while (($#)); do
  case $1 in
    --count) count=${2:?}; shift 2 ;;
    --tourney) tourney=${2:?}; shift 2 ;;
    --sprt) sprt=${2:?}; shift 2 ;;
    --batch) batch=${2:?}; shift 2 ;;
    --sbatch) sbatch_args+=("${2:?}"); shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) die "unknown option '$1' (see --help)" ;;
    *) args+=("$1"); shift ;;
  esac
done
((${#args[@]} == 2)) || die "wants JOBS and OUTDIR (see --help)"
[[ $count =~ ^[1-9][0-9]*$ ]] || die "--count wants a positive number"
[[ $batch =~ ^[1-9][0-9]*$ ]] || die "--batch wants a positive number"
command -v sbatch >/dev/null || die "no sbatch: Slurm's client commands are not installed"
[[ -z $sprt ]] || command -v jq >/dev/null || die "--sprt reads the summary with jq, which is not installed"
jobs=$(realpath -e -- "${args[0]}") || die "no job list ${args[0]}"
mkdir -p -- "${args[1]}"
out=$(realpath -- "${args[1]}")
[[ -n $tourney ]] || tourney=$(command -v tourney) || die "no tourney program on PATH; give --tourney PATH"
tourney=$(realpath -e -- "$tourney") || die "no tourney program at $tourney"
mkdir -p -- "$out/matches" "$out/slurm"

merge() {
  local opts=(--jobs "$jobs" -o "$out/results.jsonl" --missing "$out/missing.jsonl")
  [[ -z $sprt ]] || opts+=(--sprt "$sprt")
  "$tourney" merge "${opts[@]}" "$out/matches"
}

pass=0
while :; do
  status=0
  merge >"$out/merge.out" 2>"$out/merge.err" || status=$?
  ((status <= 1)) || { cat "$out/merge.err" >&2; exit "$status"; }
  if [[ -n $sprt && -s $out/results.summary.json ]]; then
    state=$(jq -r '.headline.sprt.state // "running"' "$out/results.summary.json")
    if [[ $state != running ]]; then
      cat "$out/merge.out"
      echo "$me: SPRT decided: $state" >&2
      exit 0
    fi
  fi
  left=$(grep -c . "$out/missing.jsonl" || true)
  if ((left == 0)); then
    cat "$out/merge.out"
    exit 0
  fi
  if ((pass > 0 && left == last_left)); then
    cat "$out/merge.out" "$out/merge.err" >&2
    echo "$me: the last array job played none of the $left missing matches; see $out/slurm" >&2
    exit 1
  fi
  last_left=$left
  pass=$((pass + 1))
  # This pass plays the missing matches, or with --sprt the next batch of them.
  list=$out/pass-$pass.jsonl
  if [[ -n $sprt ]]; then head -n $((batch * count)) "$out/missing.jsonl" >"$list"; else cp "$out/missing.jsonl" "$list"; fi
  n=$(grep -c . "$list")
  tasks=$(((n + count - 1) / count))
  printf -v cmd '%q ' "$tourney" run-job "$list" --count "$count" --out "$out/matches" --quiet
  cmd+='--index "$SLURM_ARRAY_TASK_ID"'
  echo "$me: pass $pass: $n matches in $tasks array tasks; progress: ls $out/matches | wc -l, squeue" >&2
  # Accounting is off, so --wait's exit status is the array's: non-zero when
  # a task failed. The next pass finds its matches missing either way.
  sbatch --wait --parsable --array="0-$((tasks - 1))" --job-name=tourney --chdir="$PWD" \
    --output="$out/slurm/%A_%a.out" "${sbatch_args[@]}" --wrap="$cmd" >"$out/slurm/pass-$pass.id" ||
    echo "$me: pass $pass: some array tasks failed (logs in $out/slurm); retrying the missing matches" >&2
done
