#!/usr/bin/env bash
# Plays the same matches with the arena and with the reference host, the
# reference player in every seat, and requires the same streams and results:
# every seat's answers byte for byte, everything sent after the settings line
# byte for byte (the arena spells out all settings, the reference only the
# changed ones), and the same ticks, winner, and alive/score/kills per seat.
# $1: the Release build directory.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
xc="$root/../shared/crosscheck"
arena="$build/arena/arena"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# name | map | seats | settings (K=V ...) | mode | ticks
cases=(
  "duel|$xc/maps/split.map|2|||300"
  "four|$xc/maps/sample-01.map|4|||500"
  "three-delay|$xc/maps/sample-03.map|3|DELAY=4 KNIVES=2||400"
  "teams|$xc/maps/sample-04.map|4||2|400"
  "eight|$xc/maps/sample-06.map|8|AMP_START=50 COL_START=150||300"
  "own-map|$root/maps/default.map|2|DELAY=0||300"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name map seats cfg mode ticks <<<"$c"
  ref=(--map "$map" --seats "$seats" --ticks "$ticks" --out "$work/$name-ref")
  arg=(--map "$map" --ticks "$ticks" --no-timeout --json --record "$work/$name-arena")
  if [[ -n "$cfg" ]]; then
    ref+=(--cfg "$cfg")
    for kv in $cfg; do arg+=(--set "$kv"); done
  fi
  if [[ -n "$mode" ]]; then
    ref+=(--mode "$mode")
    arg+=(--mode "$mode")
  fi
  bots=()
  for ((s = 0; s < seats; s++)); do bots+=("$xc/player-ref"); done
  "$xc/host-ref" "${ref[@]}" >/dev/null
  "$arena" "${arg[@]}" "${bots[@]}" >"$work/$name.json"
  bad=""
  for ((s = 0; s < seats; s++)); do
    cmp -s "$work/$name-ref/seat$s.out" "$work/$name-arena/seat$s.out" || bad+=" answers of seat $s;"
    cmp -s <(tail -n +3 "$work/$name-ref/seat$s.in") <(tail -n +3 "$work/$name-arena/seat$s.in") ||
      bad+=" input of seat $s;"
  done
  python3 - "$work/$name-ref/summary.txt" "$work/$name.json" <<'PY' || bad+=" result;"
import json, sys
ref = {}
seats = {}
for line in open(sys.argv[1]):
    w = line.split()
    if w and w[0] == "seat":
        seats[int(w[1])] = {w[i]: int(w[i + 1]) for i in range(2, len(w), 2)}
    elif len(w) == 2:
        ref[w[0]] = int(w[1])
got = json.load(open(sys.argv[2]))
ok = ref["ticks"] == got["ticks"] and ref["winner"] == got["winner"] and ref["over"] == int(got["over"])
for s in got["seats"]:
    r = seats[s["seat"]]
    ok = ok and r["alive"] == int(s["alive"]) and r["score"] == s["score"] and r["kills"] == s["kills"]
    ok = ok and not s["crashed"] and s["timeouts"] == 0 and s["malformed"] == 0
if not ok:
    print("reference:", ref, seats, file=sys.stderr)
    print("arena:", json.dumps(got), file=sys.stderr)
sys.exit(0 if ok else 1)
PY
  if [[ -n "$bad" ]]; then
    echo "FAIL $name:$bad"
    failed=1
  else
    echo "ok   $name"
  fi
done
exit $failed
