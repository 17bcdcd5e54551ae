#!/usr/bin/env bash
# Starts a one-node Slurm on this machine, everything in DIR: a munge key and
# munged, slurmctld and slurmd from deploy/slurm/slurm.conf, ports free on
# 127.0.0.1. Prints the lines to source (SLURM_CONF, and the pids to stop).
#
#   deploy/slurm/local-cluster.sh start DIR    start, wait until the node is idle
#   deploy/slurm/local-cluster.sh stop DIR     stop what start started
#
# Exit status of start: 0 up, 3 when slurmd could not run on this machine
# (no node to test on), 1 for any other failure.
# Needs Debian's slurm-wlm and munge; runs as the user who calls it.
set -euo pipefail
me=local-cluster.sh
here=$(cd "$(dirname "$0")" && pwd)
cmd=${1:?start or stop} dir=${2:?DIR}

stop() {
  local f
  for f in slurmd slurmctld munged; do
    [[ -s $dir/$f.pid ]] && kill "$(cat "$dir/$f.pid")" 2>/dev/null || true
  done
}
case $cmd in
  stop) stop; exit 0 ;;
  start) ;;
  *) echo "$me: start or stop, not '$cmd'" >&2; exit 2 ;;
esac

for c in munged slurmctld slurmd sinfo python3; do
  command -v "$c" >/dev/null || PATH=$PATH:/usr/sbin
  command -v "$c" >/dev/null || { echo "$me: $c is missing (Debian: slurm-wlm, munge)" >&2; exit 1; }
done
mkdir -p "$dir/state" "$dir/spool"
dir=$(cd "$dir" && pwd)
ports=($(python3 -c 'import socket
ss=[socket.socket() for _ in range(2)]
for s in ss: s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in ss])'))

# munge: a key made here, its socket and files in DIR.
dd if=/dev/urandom of="$dir/munge.key" bs=1 count=1024 status=none
chmod 600 "$dir/munge.key"
munged --force --key-file="$dir/munge.key" --socket="$dir/munge.socket" --pid-file="$dir/munged.pid" \
  --log-file="$dir/munged.log" --seed-file="$dir/munged.seed"

sed -e "s|@DIR@|$dir|g" -e "s|@NODE@|kavro1|g" -e "s|@HOST@|$(hostname -s)|g" -e "s|@USER@|$(id -un)|g" \
  -e "s|@CTLD_PORT@|${ports[0]}|g" -e "s|@SLURMD_PORT@|${ports[1]}|g" -e "s|@CPUS@|$(nproc)|g" \
  "$here/slurm.conf" >"$dir/slurm.conf"
export SLURM_CONF=$dir/slurm.conf
slurmctld -i  # -i: a fresh state, whatever DIR held
slurmd -N kavro1
for _ in $(seq 60); do
  state=$(timeout 5 sinfo -h -N -o "%T" 2>/dev/null || true)
  [[ $state == idle ]] && break
  sleep 0.2
done
if [[ $state != idle ]]; then
  echo "$me: the node did not come up (state '${state:-none}'); logs in $dir" >&2
  tail -n 20 "$dir/slurmctld.log" "$dir/slurmd.log" >&2 || true
  # Exit 3 tells a caller that slurmd itself could not run here.
  alive=0
  [[ -s $dir/slurmd.pid ]] && kill -0 "$(cat "$dir/slurmd.pid")" 2>/dev/null && alive=1
  stop
  ((alive)) || exit 3
  exit 1
fi
echo "export SLURM_CONF=$dir/slurm.conf"
