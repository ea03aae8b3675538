#!/usr/bin/env bash
# The installation: installs the release build into a temporary prefix, moves
# the prefix elsewhere, and runs from there the demo and a tiny game built
# against the installed package with find_package. The same game is then built
# with the sources as a subdirectory.
set -euo pipefail
root=${VIREO_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
build=${VIREO_RELEASE_BUILD:-$root/build/release}
jobs=${VIREO_JOBS:-4}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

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
cmake --build "$tmp/game" -j"$jobs" >/dev/null
"$tmp/game/vireo_consumer" || fail "the game built with find_package failed"
# The version is checked: a later minor version than the one installed is not found.
mkdir "$tmp/later"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(later CXX)\nfind_package(Vireo 0.2 REQUIRED)\n' >"$tmp/later/CMakeLists.txt"
if cmake -S "$tmp/later" -B "$tmp/later/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
  fail "find_package(Vireo 0.2) took the installed $(grep -o 'PACKAGE_VERSION "[^"]*"' "$prefix/lib/cmake/Vireo/VireoConfigVersion.cmake")"
fi

cmake -S "$game" -B "$tmp/game-sources" -DCMAKE_BUILD_TYPE=Release -DVIREO_SOURCE_DIR="$root" >/dev/null
cmake --build "$tmp/game-sources" -j"$jobs" --target vireo_consumer >/dev/null
"$tmp/game-sources/vireo_consumer" || fail "the game built with the sources as a subdirectory failed"
echo "install: the moved installation and both ways of building a game work"
