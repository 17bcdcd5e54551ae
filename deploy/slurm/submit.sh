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
#                    (repeatable; the job name stays the script's own, below)
#
# Each pass merges what OUTDIR holds and submits only the matches still
# missing, so running the same command again resumes a run whose tasks
# failed; nothing finished is played again.
#
# The array jobs are named tourney-HASH after OUTDIR (`squeue -n` finds
# them). Ctrl-C, SIGTERM or a hang-up cancels them (scancel) and exits. Before
# each pass the script waits for any array of OUTDIR still queued or running,
# from an earlier submit that could not cancel it (killed, or on a machine
# that went down), so no match is submitted twice; a second submit.sh on the
# same OUTDIR while one runs is refused.
#
# Exit status: 0 when every match has its record or the SPRT decided, 1 when
# matches are still missing, 2 on bad usage or a submit.sh already running on
# OUTDIR, 128 + the signal when stopped by one.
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
for c in squeue scancel; do
  command -v "$c" >/dev/null || die "no $c: Slurm's client commands are not all installed"
done

# One submitter per OUTDIR: two would each submit what the other's array is
# about to play. The lock goes with the process, however it ends.
lockfile=$out/slurm/submit.lock
exec {lock}>>"$lockfile"
flock_status=0
flock -n -E 75 "$lock" || flock_status=$?
if ((flock_status == 75)); then
  die "another submit.sh ($(cat "$lockfile" 2>/dev/null || echo '?')) is running on $out; wait for it, or stop it (Ctrl-C there cancels its array jobs)"
elif ((flock_status != 0)); then
  echo "$me: cannot lock $lockfile; nothing keeps a second submit.sh off $out" >&2
fi
echo "pid $$ on $(hostname)" >"$lockfile"

# Arrays are found by a name made from OUTDIR's path rather than by ids kept
# in a file: the name is known before sbatch answers, so an array submitted
# just before the submitter died is found too, and it cannot point at an
# unrelated job when Slurm hands out the same id again (a controller started
# with a fresh state does). Every node sees OUTDIR at the same path.
name=tourney-$(printf '%s' "$out" | sha256sum | cut -c1-16)
user=$(id -un)

# The array jobs of OUTDIR still queued, running or completing, one a line.
arrays() {
  local ids try
  for try in 1 2 3; do
    if ids=$(squeue -h -u "$user" -n "$name" -o %F 2>"$out/slurm/squeue.err"); then
      sort -u <<<"$ids" | sed '/^$/d'
      return 0
    fi
    sleep "$try"
  done
  cat "$out/slurm/squeue.err" >&2
  die "squeue failed, so whether an array of $out still runs is not known; nothing submitted"
}

sbatch_pid=''
stop() { # what happened, exit status
  trap '' INT TERM HUP
  if [[ -n $sbatch_pid ]]; then
    kill "$sbatch_pid" 2>/dev/null || true
    wait "$sbatch_pid" 2>/dev/null || true
  fi
  # By name: that also catches an array sbatch submitted but had not yet
  # printed the id of.
  local ids
  ids=$(squeue -h -u "$user" -n "$name" -o %F 2>/dev/null | sort -u | paste -sd ' ') || true
  if scancel -u "$user" -n "$name"; then
    echo "$me: $1: ${ids:+cancelled array job $ids; }the same command resumes" >&2
  else
    echo "$me: $1: scancel failed; cancel the array jobs with: scancel -u $user -n $name" >&2
  fi
  exit "$2"
}
trap 'stop interrupted 130' INT
trap 'stop terminated 143' TERM
trap 'stop "hung up" 129' HUP

# Waits until no array of OUTDIR is left, polling squeue; a signal cancels
# them. Our own last array may still be completing: that needs no word.
own=''
wait_for_arrays() {
  local ids
  ids=$(arrays)
  [[ -n $ids ]] || return 0
  [[ $ids == "$own" ]] ||
    echo "$me: array job $(paste -sd ' ' <<<"$ids") of an earlier submit still plays matches of $out: waiting for it (Ctrl-C cancels it)" >&2
  while [[ -n $ids ]]; do
    sleep 3 &
    wait $! || true
    ids=$(arrays)
  done
}

merge() {
  local opts=(--jobs "$jobs" -o "$out/results.jsonl" --missing "$out/missing.jsonl")
  [[ -z $sprt ]] || opts+=(--sprt "$sprt")
  "$tourney" merge "${opts[@]}" "$out/matches"
}

pass=0
while :; do
  wait_for_arrays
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
  echo "$me: pass $pass: $n matches in $tasks array tasks; progress: ls $out/matches | wc -l, squeue -n $name" >&2
  # Accounting is off, so --wait's exit status is the array's: non-zero when
  # a task failed. The next pass finds its matches missing either way. In the
  # background, so that a signal is handled at once (bash runs a trap only
  # after a foreground command ends), and without the lock, which must not
  # outlive this script. The job name comes last: it is what finds the array.
  sbatch --wait --parsable --array="0-$((tasks - 1))" --chdir="$PWD" --output="$out/slurm/%A_%a.out" \
    "${sbatch_args[@]}" --job-name="$name" --wrap="$cmd" >"$out/slurm/pass-$pass.id" {lock}>&- &
  sbatch_pid=$!
  sbatch_status=0
  wait "$sbatch_pid" || sbatch_status=$?
  sbatch_pid=''
  [[ -s $out/slurm/pass-$pass.id ]] || die "pass $pass: sbatch submitted nothing (its message above)"
  own=$(cut -d';' -f1 "$out/slurm/pass-$pass.id")
  ((sbatch_status == 0)) ||
    echo "$me: pass $pass: some array tasks failed (logs in $out/slurm); retrying the missing matches" >&2
done
