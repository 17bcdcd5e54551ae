#!/usr/bin/env bash
# Plays a tournament's job list on several machines with GNU parallel over
# SSH, then merges the results as a local run would.
#
#   deploy/parallel/run.sh [options] JOBS OUTDIR
#
#   JOBS     job list from `tourney plan ... --out JOBS`
#   OUTDIR   results: OUTDIR/matches (one file per match, on every host that
#            plays), OUTDIR/collected (the records each shard printed, brought
#            back over SSH), OUTDIR/results.jsonl and its summary (merged)
#
#   --sshloginfile FILE  hosts, one GNU parallel sshlogin a line (":" is this
#                        machine; "2/ssh -p 2222 user@host" runs 2 shards there)
#   --joblog FILE        GNU parallel's job log (default OUTDIR/joblog)
#   --resume-failed      run again only the shards the job log does not show
#                        ended well; matches already played are not played again
#   --count C            matches per shard (default 4)
#   --tourney PATH       the tourney program on every host (default: this
#                        machine's, by absolute path)
#   --jobs-per-host N    shards at once per host unless the sshlogin says
#                        (default: the host's CPU threads, as GNU parallel
#                        counts them on each host; `nproc` there)
#
# Every host needs the tourney program, the bot programs and the map files at
# the same paths as here (or a shared directory), and JOBS at the same
# absolute path. Shards run in this directory's absolute path on every host.
# Exit status: that of `tourney merge` (1 while matches are missing). When
# shards failed or never ran, a line says how many (from the job log).
set -euo pipefail
me=run.sh

die() {
  echo "$me: $*" >&2
  exit 2
}

loginfile='' joblog='' resume=0 count=4 tourney='' per_host=''
args=()
while (($#)); do
  case $1 in
    --sshloginfile) loginfile=${2:?}; shift 2 ;;
    --joblog) joblog=${2:?}; shift 2 ;;
    --resume-failed) resume=1; shift ;;
    --count) count=${2:?}; shift 2 ;;
    --tourney) tourney=${2:?}; shift 2 ;;
    --jobs-per-host) per_host=${2:?}; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    --) shift; args+=("$@"); break ;;
    -*) die "unknown option '$1' (see --help)" ;;
    *) args+=("$1"); shift ;;
  esac
done
((${#args[@]} == 2)) || die "wants JOBS and OUTDIR (see --help)"
[[ $count =~ ^[1-9][0-9]*$ ]] || die "--count wants a positive number"
[[ -z $per_host || $per_host =~ ^[1-9][0-9]*$ ]] || die "--jobs-per-host wants a positive number"
command -v parallel >/dev/null || die "GNU parallel is not installed (Debian: apt-get install parallel)"

jobs=$(realpath -e -- "${args[0]}") || die "no job list ${args[0]}"
mkdir -p -- "${args[1]}"
out=$(realpath -- "${args[1]}")
if [[ -z $tourney ]]; then
  tourney=$(command -v tourney || true)
  [[ -n $tourney ]] || die "no tourney program on PATH; give --tourney PATH"
fi
tourney=$(realpath -e -- "$tourney") || die "no tourney program at $tourney"
joblog=${joblog:-$out/joblog}

n=$(grep -c . -- "$jobs") || die "$jobs holds no jobs"
shards=$(((n + count - 1) / count))
mkdir -p -- "$out/collected" "$out/matches"

# The command each shard runs, its words quoted for the shell that runs it on
# the remote host; {} is the shard index GNU parallel fills in.
printf -v cmd '%q ' "$tourney" run-job "$jobs" --count "$count" --out "$out/matches" --quiet --print
cmd+='--index {}'

# 100%: GNU parallel counts each host's CPUs (over SSH for a remote one); an
# "N/" in front of an sshlogin still sets that host's own number.
opts=(--jobs "${per_host:-100%}" --workdir "$PWD" --halt never)
if [[ -n $loginfile ]]; then
  [[ -r $loginfile ]] || die "cannot read the sshlogin file $loginfile"
  opts+=(--sshloginfile "$loginfile")
fi

# Each shard's fate from the job log, "INDEX OK" a line: its last line counts
# (a resume appends), the index read from the command, as the log's sequence
# numbers restart with every run.
shard_states() {
  [[ -s $joblog ]] || return 0
  awk -F'\t' -v n="$shards" '$1 ~ /^[0-9]+$/ && match($NF, /--index [0-9]+$/) {
    i = substr($NF, RSTART + 8) + 0; if (i < n) ok[i] = ($7 == 0 && $8 == 0) }
    END { for (i in ok) print i, ok[i] }' "$joblog"
}

# The shards to play: all, or on --resume-failed those the job log does not
# show ended well. The resume is picked here rather than by GNU parallel's
# own --resume-failed, which rejects a job log whose sshlogins hold spaces
# ("ssh -p 2222 host").
if ((resume)); then
  todo=$(comm -23 <(seq 0 $((shards - 1)) | LC_ALL=C sort) <(shard_states | awk '$2 {print $1}' | LC_ALL=C sort) | sort -n)
  opts+=(--joblog "+$joblog")
else
  todo=$(seq 0 $((shards - 1)))
  opts+=(--joblog "$joblog")
fi

# Each run collects into a file of its own, so a resume never overwrites what
# an earlier run brought back; merge reads them all and ignores repeats.
collected=$out/collected/run-$(date -u +%Y%m%dT%H%M%S)-$$.jsonl
status=0
if [[ -z $todo ]]; then
  echo "$me: the job log shows every shard ended well; nothing to resume" >&2
else
  what="$n matches in $shards shards of $count"
  ((resume == 0)) || what+=", resuming $(wc -l <<<"$todo") of them"
  echo "$me: $what; progress: tail -f $joblog, or ls $out/matches | wc -l" >&2
  parallel "${opts[@]}" "$cmd" <<<"$todo" >"$collected" || status=$?
fi
if ((status != 0)); then
  # GNU parallel's exit status counts failed jobs only up to 100, and a killed
  # parallel exits with 128 + the signal: the job log tells each shard's fate.
  states=$(shard_states)
  ran=$(grep -c . <<<"$states" || true) failed=$(grep -c ' 0$' <<<"$states" || true)
  why="parallel exited with status $status"
  ((status <= 128 || status >= 160)) || why+=", killed by signal $((status - 128))"
  echo "$me: of $shards shards, $failed failed and $((shards - ran)) did not end ($why; job log $joblog);" \
    "run again with --resume-failed" >&2
fi

# The local per-match files count too (this host played, or the directory is shared).
exec "$tourney" merge --jobs "$jobs" -o "$out/results.jsonl" --missing "$out/missing.jsonl" \
  "$out/collected" "$out/matches"
