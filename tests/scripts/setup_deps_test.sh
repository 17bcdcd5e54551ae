#!/usr/bin/env bash
# scripts/setup-deps against stand-ins for dpkg-query, apt-get, sudo, id, node
# and npm on a PATH of their own, so every case (root or not, sudo or not,
# apt-get failing, packages present or not) runs without touching the
# machine's packages.
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/setup-deps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The stand-ins share one state directory: `installed` lists the packages
# dpkg knows, `apt.log` every apt-get call, `npm.log` every npm call.
bin=$work/bin
mkdir -p "$bin"
for tool in bash env dirname sha256sum sed cat grep mkdir true; do ln -s "$(type -P "$tool")" "$bin/$tool"; done
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/bash
shift 2  # -W -f=FORMAT
for p in "$@"; do grep -qx "$p" "$STATE/installed" && echo "ii  $p"; done
exit 0
EOF
cat >"$bin/apt-get" <<'EOF'
#!/bin/bash
echo "$(id -u) $*" >>"$STATE/apt.log"
[[ -n ${APT_FAILS:-} ]] && { echo "E: network unreachable" >&2; exit 100; }
[[ $2 == install ]] && for p in "${@:5}"; do echo "$p" >>"$STATE/installed"; done
exit 0
EOF
cat >"$bin/id" <<'EOF'
#!/bin/bash
echo "${AS_UID:-0}"
EOF
cat >"$bin/sudo" <<'EOF'
#!/bin/bash
[[ $1 == -n ]] && shift
[[ -n ${SUDO_PASSWORDLESS:-} ]] || { echo "sudo: a password is required" >&2; exit 1; }
AS_UID=0 exec "$@"
EOF
cat >"$bin/node" <<'EOF'
#!/bin/bash
EOF
cat >"$bin/npm" <<'EOF'
#!/bin/bash
echo "$PWD $*" >>"$STATE/npm.log"
mkdir -p node_modules
EOF
chmod +x "$bin"/{dpkg-query,apt-get,id,sudo,node,npm}

# Every case runs a copy of the script beside a viewer/ of its own, so that
# none looks at (or, through the npm stand-in, writes to) the checkout's
# viewer/node_modules, which other tests may be installing at the same time.
# Its lock file starts installed; the npm cases below change that.
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/viewer/node_modules"
cp "$script" "$tree/scripts/"
script=$tree/scripts/setup-deps
echo '{"lockfileVersion": 3}' >"$tree/viewer/package-lock.json"
sha256sum <"$tree/viewer/package-lock.json" >"$tree/viewer/node_modules/.installed-lock-sha256"

build_pkgs=$("$script" --list build)
all_ci=$(PATH=$bin "$script" --list ci)

# run NAME EXPECTED_STATUS [VAR=VALUE...] -- ARGS: a fresh state per case;
# INSTALLED lists the packages present before (default: everything of ci).
run() {
  local name=$1 want=$2
  shift 2
  local vars=()
  while [[ $1 != -- ]]; do vars+=("$1"); shift; done
  shift
  STATE=$work/$name
  mkdir -p "$STATE"
  # shellcheck disable=SC2086 # one package a word
  printf '%s\n' $all_ci >"$STATE/installed"
  local status=0
  # shellcheck disable=SC2016 # expanded by the inner shell
  env -i PATH="$bin" STATE="$STATE" "${vars[@]}" bash -c '
    [[ -n ${INSTALLED+x} ]] && printf "%s\n" $INSTALLED >"$STATE/installed"
    exec "$@"' _ "$script" "$@" </dev/null >"$STATE/out" 2>&1 || status=$?
  if [[ $status != "$want" ]]; then
    echo "FAIL $name: exit $status, wanted $want; output:"
    cat "$STATE/out"
    failures=$((failures + 1))
  fi
}
expect() {  # expect NAME FILE PATTERN: the file holds a line matching PATTERN
  grep -Eq -- "$3" "$work/$1/$2" 2>/dev/null || {
    echo "FAIL $1: no line matching '$3' in $2:"
    cat "$work/$1/$2" 2>/dev/null
    failures=$((failures + 1))
  }
}
expect_none() {  # expect_none NAME FILE: the file is absent or empty
  [[ ! -s $work/$1/$2 ]] || {
    echo "FAIL $1: $2 is not empty:"
    cat "$work/$1/$2"
    failures=$((failures + 1))
  }
}

# Everything present: nothing to do, not even apt-get update.
run present 0 AS_UID=1000 -- ci
expect_none present apt.log
expect_none present out

# Root installs only what is missing, after an update.
run root 0 INSTALLED="g++ cmake ninja-build googletest libgtest-dev libbenchmark-dev zlib1g-dev libssl-dev" -- build
expect root apt.log '^0 -q update$'
expect root apt.log '^0 -q install -y --no-install-recommends nlohmann-json3-dev libcli11-dev$'

# A user with passwordless sudo installs through it.
run sudo 0 AS_UID=1000 SUDO_PASSWORDLESS=1 INSTALLED="$build_pkgs" -- test
expect sudo apt.log '^0 -q install -y --no-install-recommends chromium$'

# A user without sudo rights (and no terminal to ask on): one line naming the
# packages and the exact command, status 1, nothing run.
run user 1 AS_UID=1000 INSTALLED="g++ cmake ninja-build googletest libgtest-dev libbenchmark-dev zlib1g-dev libssl-dev" -- build
expect user out '^setup-deps: missing Debian packages: nlohmann-json3-dev libcli11-dev; install them as root with: apt-get update && apt-get install -y --no-install-recommends nlohmann-json3-dev libcli11-dev$'
expect_none user apt.log
[[ $(wc -l <"$work/user/out") == 1 ]] || { echo "FAIL user: more than one line"; failures=$((failures + 1)); }

# apt-get failing (no network): a clear last line with the command, status 1.
run offline 1 APT_FAILS=1 INSTALLED="$build_pkgs" -- test
expect offline out '^setup-deps: could not install chromium .*apt-get install -y --no-install-recommends chromium$'

# --check reports and installs nothing, even as root.
run check 1 INSTALLED="cmake" -- --check build
expect check out '^setup-deps: missing Debian packages: g\+\+ ninja-build '
expect_none check apt.log

# The build mode does not ask for the test packages.
run build-only 0 INSTALLED="$build_pkgs" -- build
expect_none build-only apt.log

# Unknown arguments are refused before anything is looked at.
run bad-arg 2 -- --frobnicate
expect bad-arg out "unknown argument '--frobnicate'"

# Node.js and npm count as present when the commands exist (the stand-ins
# above); without them their Debian packages are named.
mv "$bin/node" "$bin/node.off"
mv "$bin/npm" "$bin/npm.off"
run no-node 1 AS_UID=1000 INSTALLED="$build_pkgs chromium" -- test
expect no-node out 'missing Debian packages: nodejs npm;'
mv "$bin/node.off" "$bin/node"
mv "$bin/npm.off" "$bin/npm"

# npm ci in viewer/ when its lock file changed since the last one (or was
# never installed), never twice for the same lock file.
rm "$tree/viewer/node_modules/.installed-lock-sha256"
run npm-first 0 -- test
expect npm-first npm.log "^$tree/viewer ci "
run npm-build-mode 0 -- build
expect_none npm-build-mode npm.log
run npm-again 0 -- test
expect_none npm-again npm.log
echo '{"lockfileVersion": 3, "packages": {}}' >"$tree/viewer/package-lock.json"
run npm-changed 0 -- test
expect npm-changed npm.log "^$tree/viewer ci "
run npm-check 0 -- --check test
expect_none npm-check npm.log
echo '{"lockfileVersion": 3, "packages": {"": {}}}' >"$tree/viewer/package-lock.json"
run npm-check-stale 1 -- --check test
expect npm-check-stale out 'run: \(cd viewer && npm ci\)$'
expect_none npm-check-stale npm.log

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "setup-deps: all cases passed"
