#!/usr/bin/env bash
# Timing divergence report: how often the player, under load, answers
# differently from the same bot with an unlimited time budget.
#
#   bench/divergence.sh BUILD_DIR [MATCHES] [FIRST_SEED]
#
# Records MATCHES (default 3) full 8-seat matches of player_unlimited with the
# arena on generated maps (seeds FIRST_SEED.., default 1), then replays every
# seat's input through player and player_unlimited in two lanes at the same
# time (seats 0-3 in one, 4-7 in the other), so that each replay shares the
# machine with a second one. Prints the ticks compared and the number of
# differing answers (the goal is 0). A report, not a test: the count depends
# on the machine and its load.
set -euo pipefail
build=$(cd "${1:?usage: divergence.sh BUILD_DIR [MATCHES] [FIRST_SEED]}" && pwd)
matches=${2:-3}
first=${3:-1}
[[ $matches =~ ^[0-9]+$ && $first =~ ^[0-9]+$ ]] || { echo "divergence: MATCHES and FIRST_SEED are counts" >&2; exit 2; }
arena="$build/arena/arena"
player="$build/player/player"
unlimited="$build/bench/player_unlimited"
for p in "$arena" "$player" "$unlimited"; do
    [[ -x $p ]] || { echo "divergence: $p is missing; build arena, player and player_unlimited" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for ((m = 0; m < matches; ++m)); do
    seed=$((first + m))
    bots=()
    for ((s = 0; s < 8; ++s)); do bots+=("$unlimited"); done
    "$arena" --seed "$seed" --seats 8 --no-timeout --record "$work/m$seed" "${bots[@]}" >/dev/null
done

# One lane: replays its seats one after the other and writes "ticks diffs".
lane() {
    local ticks=0 diffs=0 in a b
    for in in "$@"; do
        a="$in.player" b="$in.unlimited"
        "$player" <"$in" >"$a" 2>/dev/null || true
        "$unlimited" <"$in" >"$b" 2>/dev/null || true
        ticks=$((ticks + $(wc -l <"$b")))
        diffs=$((diffs + $(paste -d '|' "$a" "$b" | awk -F '|' '$1 != $2' | wc -l)))
    done
    echo "$ticks $diffs"
}
low=() high=()
for ((m = 0; m < matches; ++m)); do
    for ((s = 0; s < 4; ++s)); do low+=("$work/m$((first + m))/seat$s.in"); done
    for ((s = 4; s < 8; ++s)); do high+=("$work/m$((first + m))/seat$s.in"); done
done
lane "${low[@]}" >"$work/lane0" &
lane "${high[@]}" >"$work/lane1"
wait
read -r t0 d0 <"$work/lane0"
read -r t1 d1 <"$work/lane1"
echo "matches     $matches (8 seats, generated maps, seeds $first..$((first + matches - 1)))"
echo "answers     $((t0 + t1))"
echo "differing   $((d0 + d1))"
