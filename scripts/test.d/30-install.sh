#!/usr/bin/env bash
# The installation: installs the release build into a temporary prefix, moves
# the prefix elsewhere, and runs from there the demo and a tiny game built
# against the installed package with find_package. The same game is then built
# with the sources as a subdirectory.
set -euo pipefail
root=${VIREO_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
build=${VIREO_RELEASE_BUILD:-$root/build/release}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install: $1" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/installed" >/dev/null
mv "$tmp/installed" "$tmp/moved"
prefix=$tmp/moved

# Nothing installed refers to the source or build tree; the launcher finds its library beside it.
if grep -rlF "$root" "$prefix"; then fail "the files above name the source or build tree"; fi
readelf -d "$prefix/bin/vireo_launcher" | grep -qF 'Library rpath: [$ORIGIN/../lib]' ||
  fail "vireo_launcher does not look for libkcp.so relative to itself"

status=0
"$prefix/bin/vireo_launcher" --accept-consent --exit-after-handover --data "$tmp/data" >"$tmp/demo.out" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! grep -qF "[Game] kcp: 3 of 3 messages made the round trip" "$tmp/demo.out" ||
   ! grep -qF "[Game] hand-over complete" "$tmp/demo.out"; then
  cat "$tmp/demo.out" >&2
  fail "the demo of the moved installation failed (exit $status)"
fi
echo "the moved installation's demo handed over"

game=$root/tests/install/consumer
cmake -S "$game" -B "$tmp/game" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
grep -qxF "Vireo_DIR:PATH=$prefix/lib/cmake/Vireo" "$tmp/game/CMakeCache.txt" || fail "find_package found another Vireo"
cmake --build "$tmp/game" -j4 >/dev/null
"$tmp/game/vireo_consumer" || fail "the game built with find_package failed"

cmake -S "$game" -B "$tmp/game-sources" -DCMAKE_BUILD_TYPE=Release -DVIREO_SOURCE_DIR="$root" >/dev/null
cmake --build "$tmp/game-sources" -j4 --target vireo_consumer >/dev/null
"$tmp/game-sources/vireo_consumer" || fail "the game built with the sources as a subdirectory failed"
echo "install: the moved installation and both ways of building a game work"
