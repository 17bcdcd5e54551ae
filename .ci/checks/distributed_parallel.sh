#!/usr/bin/env bash
# A 40-match gauntlet through deploy/parallel/run.sh, sharded over this host
# (":") and an SSH login to an sshd this script starts on 127.0.0.1 (its own
# port, host key, user key and config, all in a temp dir), must merge to the
# records of a local run, each host running as many shards at once as it has
# CPUs. Then a killed shard: merge reports its matches as missing,
# --resume-failed re-runs that shard only, and no finished match is played
# again. A killed GNU parallel is reported as such, not as a count of failed
# shards, and --resume-failed plays the rest. Needs GNU parallel and OpenSSH
# (scripts/setup-deps ci).
# $1: the Release build dir.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
for c in parallel sshd ssh ssh-keygen jq python3; do
  command -v "$c" >/dev/null || { echo "distributed_parallel: $c is missing (scripts/setup-deps ci)"; exit 1; }
done
tourney=$build/tourney/tourney bots=$build/arena/bots
tmp=$(mktemp -d)
sshd_pid=''
cleanup() {
  [[ -z $sshd_pid ]] || kill "$sshd_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# --- sshd on 127.0.0.1, everything it uses in $tmp
mkdir -p /run/sshd  # sshd's privilege-separation directory
ssh-keygen -q -t ed25519 -N '' -f "$tmp/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$tmp/user_key"
cp "$tmp/user_key.pub" "$tmp/authorized_keys"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$tmp/sshd_config" <<CFG
ListenAddress 127.0.0.1
Port $port
HostKey $tmp/host_key
PidFile $tmp/sshd.pid
AuthorizedKeysFile $tmp/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
CFG
/usr/sbin/sshd -D -e -f "$tmp/sshd_config" 2>"$tmp/sshd.log" &
sshd_pid=$!
echo "127.0.0.1 $(cut -d' ' -f1,2 "$tmp/host_key.pub")" | sed "s/^127.0.0.1/[127.0.0.1]:$port/" >"$tmp/known_hosts"
cat >"$tmp/ssh_config" <<CFG
Host kavro-test
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $tmp/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $tmp/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
CFG
for _ in $(seq 50); do
  ssh -F "$tmp/ssh_config" kavro-test true 2>/dev/null && break
  sleep 0.2
done
ssh -F "$tmp/ssh_config" kavro-test true || { cat "$tmp/sshd.log"; echo "distributed_parallel: cannot log in to the test sshd"; exit 1; }
printf '%s\n' ':' "ssh -F $tmp/ssh_config kavro-test" >"$tmp/hosts"

# --- the plan, a local run, a sharded run
check=distributed_parallel
source "$src/.ci/checks/lib/distributed_plan.sh"

"$src/deploy/parallel/run.sh" --sshloginfile "$tmp/hosts" --tourney "$tourney" --count 4 "$tmp/jobs.jsonl" "$tmp/ok" >"$tmp/ok.out"
same "$tmp/ok/results.jsonl"
hosts=$(awk -F'\t' 'NR > 1 {print $2}' "$tmp/ok/joblog" | sort -u | tr '\n' ';')
[[ $hosts == *kavro-test* && $hosts == *':;'* ]] || { echo "distributed_parallel: shards did not run on both hosts ($hosts)"; exit 1; }
# By default each host runs as many shards at once as it has CPUs (both hosts
# are this machine here): the most at once per host, from the job log.
cpus=$(parallel --number-of-threads)
at_once=$(awk -F'\t' 'NR > 1 { printf "%s\t%.3f\t1\n%s\t%.3f\t-1\n", $2, $3, $2, $3 + $4 }' "$tmp/ok/joblog" |
  LC_ALL=C sort -t$'\t' -k1,1 -k2,2n -k3,3n |
  awk -F'\t' '{ n[$1] += $3; if (n[$1] > most[$1]) most[$1] = n[$1] } END { for (h in most) print most[h] }' | sort -n)
fewest=$(head -n 1 <<<"$at_once") most=$(tail -n 1 <<<"$at_once") at_once=$(paste -sd ' ' <<<"$at_once")
if ((most > cpus || fewest < (cpus > 1 ? 2 : 1))); then
  echo "distributed_parallel: shards at once per host: $at_once, not up to the $cpus CPUs of each"
  exit 1
fi
echo "distributed_parallel: 40 matches over : and ssh 127.0.0.1:$port equal the local run; up to $at_once shards at once per host"

# --- a killed shard: shard 3 dies (SIGKILL) once its first match is written.
# On the SSH host alone, whose sshlogin holds spaces: the resume must still
# read the job log.
cat >"$tmp/faulty" <<SH
#!/usr/bin/env bash
if [[ \$1 == run-job && " \$* " == *" --index 3 "* && -e $tmp/inject ]]; then
  "$tourney" "\$@" & pid=\$!
  until compgen -G "$tmp/bad/matches/match-1[2-5].jsonl" >/dev/null; do sleep 0.02; done
  kill -9 \$pid; exit 137
fi
exec "$tourney" "\$@"
SH
chmod +x "$tmp/faulty"
touch "$tmp/inject"
rc=0
tail -n 1 "$tmp/hosts" >"$tmp/remote"
"$src/deploy/parallel/run.sh" --sshloginfile "$tmp/remote" --tourney "$tmp/faulty" --count 4 \
  "$tmp/jobs.jsonl" "$tmp/bad" >"$tmp/bad.out" 2>"$tmp/bad.err" || rc=$?
cat "$tmp/bad.err"
[[ $rc == 1 ]] || { echo "distributed_parallel: merge after a killed shard exited $rc, not 1"; exit 1; }
grep -Eq 'missing [1-3] matches: (1[2-5],?)+$' "$tmp/bad.err" || { echo "distributed_parallel: missing matches not reported"; exit 1; }
grep -q 'of 10 shards, 1 failed and 0 did not end' "$tmp/bad.err" || { echo "distributed_parallel: the failed shard was not counted"; exit 1; }
# What exists now must not be played again.
(cd "$tmp/bad/matches" && stat -c '%n %i %Y' match-*.jsonl) >"$tmp/before"
rm "$tmp/inject"
"$src/deploy/parallel/run.sh" --sshloginfile "$tmp/remote" --tourney "$tmp/faulty" --count 4 --resume-failed \
  "$tmp/jobs.jsonl" "$tmp/bad" >"$tmp/resume.out"
same "$tmp/bad/results.jsonl"
(cd "$tmp/bad/matches" && stat -c '%n %i %Y' match-*.jsonl) >"$tmp/after"
if [[ -n $(comm -23 <(sort "$tmp/before") <(sort "$tmp/after")) ]]; then
  echo "distributed_parallel: a finished match was played again"
  exit 1
fi
reruns=$(awk -F'\t' 'NR > 1 {print $NF}' "$tmp/bad/joblog" | grep -c -- '--index 3$')
runs=$(awk -F'\t' 'NR > 1' "$tmp/bad/joblog" | wc -l)
[[ $reruns == 2 && $runs == 11 ]] || { echo "distributed_parallel: resume re-ran other shards ($runs runs, shard 3: $reruns)"; exit 1; }
echo "distributed_parallel: a killed shard was reported missing and resumed alone; nothing played twice"

# --- a killed GNU parallel: shard 5 kills it (SIGKILL) on a host running one
# shard at a time, so shards 0-4 are done and 5-9 never end. Its exit status
# (137) is no count; the job log says what ran, and --resume-failed the rest.
cat >"$tmp/killer" <<SH
#!/usr/bin/env bash
if [[ \$1 == run-job && " \$* " == *" --index 5 "* ]] && rm "$tmp/kill-parallel" 2>/dev/null; then
  p=\$PPID
  while ((p > 1)) && [[ \$(cat /proc/\$p/comm) != parallel ]]; do p=\$(cut -d' ' -f4 /proc/\$p/stat); done
  ((p > 1)) && kill -9 \$p
  exit 1
fi
exec "$tourney" "\$@"
SH
chmod +x "$tmp/killer"
touch "$tmp/kill-parallel"
printf ':\n' >"$tmp/here"
killed=("$src/deploy/parallel/run.sh" --sshloginfile "$tmp/here" --jobs-per-host 1 --tourney "$tmp/killer" --count 4
  "$tmp/jobs.jsonl" "$tmp/killed")
rc=0
"${killed[@]}" >"$tmp/killed.out" 2>"$tmp/killed.err" || rc=$?
cat "$tmp/killed.err"
[[ ! -e $tmp/kill-parallel ]] || { echo "distributed_parallel: shard 5 never ran"; exit 1; }
[[ $rc == 1 ]] || { echo "distributed_parallel: merge after a killed parallel exited $rc, not 1"; exit 1; }
grep -q 'of 10 shards, 0 failed and 5 did not end (parallel exited with status 137, killed by signal 9' "$tmp/killed.err" ||
  { echo "distributed_parallel: a killed parallel was not told apart from failed shards"; exit 1; }
"${killed[@]}" --resume-failed >"$tmp/killed-resume.out"
same "$tmp/killed/results.jsonl"
echo "distributed_parallel: a killed parallel was reported as such (5 of 10 shards not ended), and --resume-failed finished the rest"
