#!/usr/bin/env bash
# Interoperability of our KCP library and binding with an independent
# implementation: a Go echo peer on Debian's kcp-go, plain KCP segments over UDP
# on 127.0.0.1. Messages of 1 byte to 64 KiB go out and must come back
# byte-exact, once on a clean link and once with 10% of datagrams dropped.
# Each run is bounded (20 s in the driver, 25 s for the peer).
set -euo pipefail
root=${VIREO_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
build=${VIREO_RELEASE_BUILD:-$root/build/release}
driver=$build/tests/transport/kcp_interop_driver
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kcp_interop_driver kcp -j8 >/dev/null

tmp=$(mktemp -d)
echo_pid=""
cleanup() {
  if [ -n "$echo_pid" ]; then
    kill "$echo_pid" 2>/dev/null || true
    wait "$echo_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

export GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE="$tmp/gocache" GOTOOLCHAIN=local
go build -o "$tmp/kcp_echo" "$root/tests/transport/interop/kcp_echo.go"

conv=0x4B435031
run() { # loss-percent seed
  : >"$tmp/port"
  "$tmp/kcp_echo" "$conv" 25 >"$tmp/port" 2>"$tmp/echo.err" &
  echo_pid=$!
  for _ in $(seq 50); do
    [ -s "$tmp/port" ] && break
    sleep 0.1
  done
  local port
  port=$(head -n1 "$tmp/port")
  [ -n "$port" ] || { echo "echo peer did not start" >&2; cat "$tmp/echo.err" >&2; exit 1; }
  echo "loss $1%:"
  timeout 25 "$driver" "$port" "$conv" "$1" "$2"
  kill "$echo_pid" 2>/dev/null || true
  wait "$echo_pid" 2>/dev/null || true
  echo_pid=""
  if [ -s "$tmp/echo.err" ]; then
    echo "echo peer reported:" >&2
    cat "$tmp/echo.err" >&2
    exit 1
  fi
}
run 0 1
run 10 7
