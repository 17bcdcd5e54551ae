#!/usr/bin/env bash
# Parameter influence: which parameters change the player's decisions, as a
# first cut of what is worth tuning.
#
#   bench/param_influence.sh BUILD_DIR [MATCHES] [FIRST_SEED] [SEATS]
#
# Records MATCHES (default 3) matches of the player against itself on
# generated maps (seeds FIRST_SEED.., default 101; SEATS default 2), then
# replays every seat's input through player_unlimited (every candidate rated,
# so answers are a pure function of the input) once with the defaults and
# once with each parameter at the low and at the high end of its tuning
# range. Prints, per parameter, the answers that changed at each end and in
# all, most influential first. A parameter that changes no answer cannot be
# tuned on these games; one that changes many is a candidate for the tuner
# (`tourney tune`), whose pairs then say whether the change is better.
set -euo pipefail
usage="usage: param_influence.sh BUILD_DIR [MATCHES] [FIRST_SEED] [SEATS]"
build=$(cd "${1:?$usage}" && pwd)
matches=${2:-3}
first=${3:-101}
seats=${4:-2}
[[ $matches =~ ^[0-9]+$ && $first =~ ^[0-9]+$ && $seats =~ ^[2-8]$ ]] ||
    { echo "param_influence: MATCHES and FIRST_SEED are counts, SEATS 2 to 8" >&2; exit 2; }
arena="$build/arena/arena"
player="$build/player/player"
unlimited="$build/bench/player_unlimited"
for p in "$arena" "$player" "$unlimited"; do
    [[ -x $p ]] || { echo "param_influence: $p is missing; build arena, player and player_unlimited" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=()
for ((m = 0; m < matches; ++m)); do
    seed=$((first + m))
    bots=()
    for ((s = 0; s < seats; ++s)); do bots+=("$player"); done
    "$arena" --seed "$seed" --record "$work/rec$seed" "${bots[@]}" >/dev/null
    for ((s = 0; s < seats; ++s)); do inputs+=("$work/rec$seed/seat$s.in"); done
done

answers() {  # answers PARAMS_FILE OUT: every input's answers, one file
    local i
    for i in "${inputs[@]}"; do "$unlimited" --params "$1" <"$i"; done >"$2"
}
: >"$work/none.params"
answers "$work/none.params" "$work/base.out"
total=$(wc -l <"$work/base.out")

"$unlimited" --print-params | grep -v '^#' | tr -d ',' | while read -r name _ lo hi _; do
    changed=()
    for v in "$lo" "$hi"; do
        echo "$name = $v" >"$work/one.params"
        answers "$work/one.params" "$work/one.out"
        changed+=("$(diff "$work/base.out" "$work/one.out" | grep -c '^<' || true)")
    done
    echo "$((changed[0] + changed[1])) $name ${changed[0]} ${changed[1]}"
done | sort -k1,1nr -k2,2 | {
    echo "answers compared: $total (matches: $matches, seeds $first.., seats: $seats)"
    printf '%-26s %8s %8s %8s\n' parameter low high total
    while read -r t name l h; do printf '%-26s %8s %8s %8s\n' "$name" "$l" "$h" "$t"; done
}
