#!/usr/bin/env bash
# A one-node Slurm started here (munged, slurmctld, slurmd on 127.0.0.1,
# everything in a temp dir; deploy/slurm/local-cluster.sh) plays a 40-match
# gauntlet as array jobs through deploy/slurm/submit.sh; the merged records
# must equal a local run's. A task killed mid-way: its missing matches, and
# only those, are played by the next pass. SPRT: batches stop once decided.
# Ctrl-C (SIGINT to the process group) and SIGTERM cancel the array; a second
# submit on the same OUTDIR is refused; after a submitter killed without a
# word, the same command waits for its array instead of submitting again.
# Needs slurm-wlm and munge (scripts/setup-deps ci). $1: the Release build dir.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
PATH=$PATH:/usr/sbin
for c in munged slurmctld slurmd sbatch jq python3; do
  command -v "$c" >/dev/null || { echo "distributed_slurm: $c is missing (scripts/setup-deps ci)"; exit 1; }
done
tourney=$build/tourney/tourney bots=$build/arena/bots
tmp=$(mktemp -d)
submitters=()  # process groups of submit.sh runs in the background
cleanup() {
  local g
  for g in "${submitters[@]}"; do kill -KILL -- -"$g" 2>/dev/null || true; done
  [[ -z ${SLURM_CONF:-} ]] || scancel -u "$(id -un)" 2>/dev/null || true
  "$src/deploy/slurm/local-cluster.sh" stop "$tmp/cluster" || true
  sleep 1
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/cluster"
rc=0
env=$("$src/deploy/slurm/local-cluster.sh" start "$tmp/cluster") || rc=$?
# Only a slurmd that cannot run on this machine at all is a reason to skip, loudly.
if ((rc == 3)); then
  echo "distributed_slurm: SKIPPED: slurmd cannot start on this machine (log above)"
  exit 0
elif ((rc != 0)); then
  echo "distributed_slurm: the one-node Slurm did not come up"
  exit 1
fi
eval "$env"

check=distributed_slurm
source "$src/.ci/checks/lib/distributed_plan.sh"

"$src/deploy/slurm/submit.sh" --tourney "$tourney" --count 4 "$tmp/jobs.jsonl" "$tmp/ok" >"$tmp/ok.out"
same "$tmp/ok/results.jsonl"
echo "distributed_slurm: 40 matches as a 10-task array job equal the local run"

# Task 3 is killed (SIGKILL) once it has written a match; once only.
cat >"$tmp/faulty" <<SH
#!/usr/bin/env bash
if [[ \$1 == run-job && \$SLURM_ARRAY_TASK_ID == 3 ]] && rm "$tmp/inject" 2>/dev/null; then
  "$tourney" "\$@" & pid=\$!
  until compgen -G "$tmp/bad/matches/match-1[2-5].jsonl" >/dev/null; do sleep 0.02; done
  (cd "$tmp/bad/matches" && stat -c '%n %i %Y' match-*.jsonl) >"$tmp/before"
  kill -9 \$pid; exit 137
fi
exec "$tourney" "\$@"
SH
chmod +x "$tmp/faulty"
touch "$tmp/inject"
"$src/deploy/slurm/submit.sh" --tourney "$tmp/faulty" --count 4 "$tmp/jobs.jsonl" "$tmp/bad" >"$tmp/bad.out" 2>"$tmp/bad.err"
cat "$tmp/bad.err"
grep -q 'pass 1: some array tasks failed' "$tmp/bad.err" || { echo "distributed_slurm: the killed task went unnoticed"; exit 1; }
same "$tmp/bad/results.jsonl"
pass2=$(jq -r .id "$tmp/bad/pass-2.jsonl" | sort -n | tr '\n' ' ')
[[ $pass2 =~ ^(1[2-5]\ ){1,3}$ ]] || { echo "distributed_slurm: pass 2 played '$pass2', not only the killed task's missing matches"; exit 1; }
(cd "$tmp/bad/matches" && stat -c '%n %i %Y' match-*.jsonl) >"$tmp/after"
if [[ -n $(comm -23 <(sort "$tmp/before") <(sort "$tmp/after")) ]]; then
  echo "distributed_slurm: a finished match was played again"
  exit 1
fi
echo "distributed_slurm: a killed task's matches ($pass2) were reported missing and played by the next pass only"

"$src/deploy/slurm/submit.sh" --tourney "$tourney" --count 2 --batch 2 --sprt "0 300" "$tmp/jobs.jsonl" "$tmp/sprt" \
  >"$tmp/sprt.out" 2>"$tmp/sprt.err"
grep -q 'SPRT decided: H1' "$tmp/sprt.err" || { cat "$tmp/sprt.err" "$tmp/sprt.out"; echo "distributed_slurm: the SPRT did not decide"; exit 1; }
played=$(wc -l <"$tmp/sprt/results.jsonl")
((played < 40 && played % 4 == 0)) || { echo "distributed_slurm: the SPRT run played $played matches"; exit 1; }
echo "distributed_slurm: SPRT decided H1 after $played of 40 matches, in batches of 4"

# --- signals and a second submit. Tasks wait for $tmp/go before playing
# (and log their array job), so an array stays running as long as needed.
set -m  # each submit.sh in a process group of its own, SIGINT not ignored
cat >"$tmp/held" <<SH
#!/usr/bin/env bash
if [[ \$1 == run-job ]]; then
  echo "\$SLURM_ARRAY_JOB_ID" >>"$tmp/held.log"
  until [[ -e $tmp/go || ! -d $tmp ]]; do sleep 0.1; done
fi
exec "$tourney" "\$@"
SH
chmod +x "$tmp/held"
queued() { squeue -h -o %F | sort -u | paste -sd ' '; }
running() { # until a task runs, at most 60 s
  local _
  for _ in $(seq 300); do
    [[ -n $(squeue -h -t R -o %i) ]] && return 0
    sleep 0.2
  done
  echo "distributed_slurm: no array task started"
  exit 1
}
ended() { # PID SECONDS: whether PID ended within SECONDS; rc its exit status
  local _
  for _ in $(seq $(($2 * 5))); do
    if ! kill -0 "$1" 2>/dev/null; then
      rc=0
      wait "$1" || rc=$?
      return 0
    fi
    sleep 0.2
  done
  return 1
}
gone() { # until the queue is empty, at most 30 s
  local _
  for _ in $(seq 150); do
    [[ -z $(queued) ]] && return 0
    sleep 0.2
  done
  return 1
}
held=("$src/deploy/slurm/submit.sh" --tourney "$tmp/held" --count 4 "$tmp/jobs.jsonl")

# Ctrl-C reaches every process of the submitter's group; a plain kill only it.
for sig in INT TERM; do
  rm -f "$tmp/go"
  "${held[@]}" "$tmp/$sig" >"$tmp/$sig.out" 2>"$tmp/$sig.err" &
  pid=$! submitters+=($!)
  running
  array=$(queued)
  if [[ $sig == INT ]]; then kill -INT -- -"$pid"; else kill -TERM "$pid"; fi
  want=$((128 + $(kill -l "$sig")))
  if ! ended "$pid" 20; then
    kill -KILL -- -"$pid"
    echo "distributed_slurm: SIG$sig: submit.sh still waits for its array 20 s later"
    exit 1
  fi
  cat "$tmp/$sig.err"
  [[ $rc == "$want" ]] || { echo "distributed_slurm: SIG$sig: submit.sh exited $rc, not $want"; exit 1; }
  gone || { echo "distributed_slurm: SIG$sig: array job $(queued) still queued after submit.sh stopped"; exit 1; }
  grep -q "cancelled array job $array;" "$tmp/$sig.err" || { echo "distributed_slurm: SIG$sig: the cancel was not reported"; exit 1; }
  echo "distributed_slurm: SIG$sig cancelled array job $array and exited $rc"
done

rm -f "$tmp/go" "$tmp/held.log"
"${held[@]}" "$tmp/again" >"$tmp/first.out" 2>"$tmp/first.err" &
first=$! submitters+=($!)
running
array=$(queued)
rc=0
# A second submit while the first waits: refused at once.
"${held[@]}" "$tmp/again" >"$tmp/second.out" 2>"$tmp/second.err" &
submitters+=($!)
ended $! 20 || { echo "distributed_slurm: a second submit.sh on the same OUTDIR did not stop"; exit 1; }
if [[ $rc != 2 ]] || ! grep -q 'another submit.sh (pid .*) is running on' "$tmp/second.err"; then
  cat "$tmp/second.err"
  echo "distributed_slurm: a second submit.sh on the same OUTDIR exited $rc, not refused"
  exit 1
fi
[[ $(queued) == "$array" ]] || { echo "distributed_slurm: a refused submit.sh queued array job $(queued)"; exit 1; }
# The first submitter dies without a chance to cancel (SIGKILL); its array
# runs on, and the same command must wait for it, not submit its matches again.
kill -KILL -- -"$first"
wait "$first" || true
"${held[@]}" "$tmp/again" >"$tmp/third.out" 2>"$tmp/third.err" &
third=$! submitters+=($!)
for _ in $(seq 100); do
  grep -q 'waiting for it' "$tmp/third.err" && break
  [[ $(queued) == "$array" ]] || break
  sleep 0.2
done
[[ $(queued) == "$array" ]] ||
  { cat "$tmp/third.err"; echo "distributed_slurm: with array job $array running, submit.sh queued $(queued)"; exit 1; }
touch "$tmp/go"
ended "$third" 300 || { echo "distributed_slurm: submit.sh waiting for an earlier array did not end"; exit 1; }
cat "$tmp/third.err"
[[ $rc == 0 ]] || { echo "distributed_slurm: submit.sh after an earlier array exited $rc"; exit 1; }
same "$tmp/again/results.jsonl"
[[ $(sort -u "$tmp/held.log" | paste -sd ' ') == "$array" ]] ||
  { echo "distributed_slurm: tasks of array jobs $(sort -u "$tmp/held.log" | paste -sd ' ') played, not only $array"; exit 1; }
echo "distributed_slurm: a second submit was refused; after the first was killed, the same command waited for its array $array and submitted nothing"
