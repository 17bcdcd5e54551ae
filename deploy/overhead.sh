#!/usr/bin/env bash
# Prints the scheduling overhead per match of each way to run a tournament:
# the seconds a match costs beyond its own play, with one match at a time
# ((wall time - the matches' wall times) / matches). Short matches, so that
# the overhead shows.
#
#   deploy/overhead.sh BUILD_DIR [SSHLOGINFILE]
#
# Paths: a local `tourney run -j 1`; GNU parallel on this host (":"), one
# match per shard; with SSHLOGINFILE, GNU parallel over its first login; and,
# when SLURM_CONF names a running cluster (deploy/slurm/local-cluster.sh),
# Slurm array tasks of one match each.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
login=${2:-}
src=$(cd "$(dirname "$0")/.." && pwd)
tourney=$build/tourney/tourney bots=$build/arena/bots
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$src"
plan=(-r 5 --ticks 20 "$bots/heuristic" "$bots/random --seed 3" "$bots/idle")
"$tourney" plan --out "$tmp/jobs.jsonl" "${plan[@]}"
n=$(wc -l <"$tmp/jobs.jsonl")
now() { date +%s.%N; }
report() { # name, start, end, results file
  awk -v name="$1" -v t0="$2" -v t1="$3" -v n="$n" -v play="$(jq -s 'map(.time.wall_s) | add' "$4")" \
    'BEGIN { printf "%-28s %3d matches  wall %7.2f s  play %6.2f s  overhead %.3f s/match\n", name, n, t1 - t0, play, (t1 - t0 - play) / n }'
}

t0=$(now)
"$tourney" run -o "$tmp/local.jsonl" -j 1 --progress plain "${plan[@]}" >/dev/null 2>&1
report "local tourney run -j 1" "$t0" "$(now)" "$tmp/local.jsonl"

printf ':\n' >"$tmp/here"
t0=$(now)
deploy/parallel/run.sh --sshloginfile "$tmp/here" --jobs-per-host 1 --tourney "$tourney" --count 1 "$tmp/jobs.jsonl" "$tmp/p" >/dev/null 2>&1
report "GNU parallel, this host" "$t0" "$(now)" "$tmp/p/results.jsonl"

if [[ -n $login ]]; then
  head -n 1 "$login" | sed 's|^[0-9]*/||; s|^|1/|' >"$tmp/ssh"
  t0=$(now)
  deploy/parallel/run.sh --sshloginfile "$tmp/ssh" --tourney "$tourney" --count 1 "$tmp/jobs.jsonl" "$tmp/s" >/dev/null 2>&1
  report "GNU parallel over SSH" "$t0" "$(now)" "$tmp/s/results.jsonl"
fi

if [[ -n ${SLURM_CONF:-} ]]; then
  t0=$(now)
  deploy/slurm/submit.sh --tourney "$tourney" --count 1 --sbatch --ntasks=1 --sbatch --cpus-per-task=2 \
    "$tmp/jobs.jsonl" "$tmp/slurm" >/dev/null 2>&1
  report "Slurm array, 1 task at once" "$t0" "$(now)" "$tmp/slurm/results.jsonl"
fi
