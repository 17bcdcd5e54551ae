#!/usr/bin/env bash
# The installed tree and the Debian package work away from the sources:
# `cmake --install` into a scratch prefix, and `cpack -G DEB` unpacked with
# `dpkg -x`; in each, the arena finds its maps and a sparring bot by name
# and plays a short match between the player and that bot. $1: the Release
# build dir.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

# check_tree NAME PREFIX: the programs of an installed tree under PREFIX.
check_tree() {
  local name=$1 prefix=$2 out
  echo "--- $name: $prefix"
  cd "$work"  # nowhere near a maps/ directory
  for prog in arena player; do
    out=$("$prefix/bin/$prog" --version)
    [[ $out == "$prog $version"* ]] || { echo "$name: $prog --version says '$out', wanted $version"; return 1; }
  done
  echo "$out"
  "$prefix/bin/arena" --json --map octagon --ticks 40 --timeout 2000 \
    "$prefix/bin/player" heuristic >"$work/$name.json"
  python3 - "$work/$name.json" "$name" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
names = [s["name"] for s in r["seats"]]
assert r["ticks"] == 40, f"{sys.argv[2]}: {r['ticks']} ticks"
assert names == ["player", "heuristic"], f"{sys.argv[2]}: seats {names}"
for s in r["seats"]:
    assert not s["crashed"], f"{sys.argv[2]}: {s['name']} crashed"
print(f"{sys.argv[2]}: 40 ticks on octagon, player {r['seats'][0]['score']} : heuristic {r['seats'][1]['score']}")
PY
  if "$prefix/bin/arena" --map no-such-map --print-map 2>"$work/err"; then
    echo "$name: an unknown map name was accepted"
    return 1
  fi
  grep -q "available maps: .*octagon" "$work/err" || { echo "$name: unhelpful error: $(cat "$work/err")"; return 1; }
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree install "$work/prefix"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >/dev/null
deb=$(ls "$work"/pkg/*.deb)
dpkg-deb --field "$deb" Package Version Depends
dpkg -x "$deb" "$work/root"
check_tree deb "$work/root/usr"
echo "install and package: ok ($(basename "$deb"))"
