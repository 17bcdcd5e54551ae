#!/usr/bin/env bash
# A one-node Slurm started here (munged, slurmctld, slurmd on 127.0.0.1,
# everything in a temp dir; deploy/slurm/local-cluster.sh) plays a 40-match
# gauntlet as array jobs through deploy/slurm/submit.sh; the merged records
# must equal a local run's. A task killed mid-way: its missing matches, and
# only those, are played by the next pass. SPRT: batches stop once decided.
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
cleanup() {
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
