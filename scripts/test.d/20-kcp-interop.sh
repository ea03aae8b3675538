#!/usr/bin/env bash
# Interoperability of our KCP library and binding with an independent
# implementation (a Go peer on Debian's kcp-go): plain KCP segments over UDP on
# 127.0.0.1, through a relay that drops, duplicates and reorders datagrams.
#
# Every message must come back byte-exact, once and in order, whichever side
# runs which implementation; the same loads then run ours-to-ours and
# peer-to-peer on the same relay, and the completion times are printed side by
# side. The times are figures to read, not pass marks: only delivery and the
# time limits fail the run.
#
# Usage: 20-kcp-interop.sh             the bounded check (about a minute): the
#                                      game settings with the full load, the
#                                      default settings with a tenth of it
#        20-kcp-interop.sh --measure [RUNS]
#                                      the full comparison, RUNS seeds (default 3)
# The full load is 3,000 messages of 1 B to 8,400 B each way; the relay drops
# 0, 10 or 30% of datagrams and duplicates and holds back 5% each, and delays
# every datagram by KCP_RELAY_DELAY_MS (default 0) each way.
set -euo pipefail
root=${VIREO_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
build=${VIREO_RELEASE_BUILD:-$root/build/release}
driver=$build/tests/transport/kcp_interop_driver
relay=$build/tests/transport/kcp_relay
measure=0
runs=1
delay=${KCP_RELAY_DELAY_MS:-0}
if [ "${1:-}" = "--measure" ]; then
  measure=1
  runs=${2:-3}
fi
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kcp_interop_driver kcp_relay kcp -j4 >/dev/null

tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

export GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE="$tmp/gocache" GOTOOLCHAIN=local
go build -o "$tmp/kcp_peer" "$root/tests/transport/interop/kcp_peer.go"

conv=0x4B435031

# Starts a program that prints its port first; sets started_port.
start() { # name, command...
  local name=$1; shift
  : >"$tmp/$name.port"
  "$@" >"$tmp/$name.port" 2>"$tmp/$name.err" &
  pids+=($!)
  for _ in $(seq 50); do
    [ -s "$tmp/$name.port" ] && break
    sleep 0.1
  done
  started_port=$(head -n1 "$tmp/$name.port")
  [ -n "$started_port" ] || { echo "$name did not start" >&2; cat "$tmp/$name.err" >&2; exit 1; }
}

stop_all() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}

program() { # ours|peer
  if [ "$1" = ours ]; then echo "$driver"; else echo "$tmp/kcp_peer"; fi
}

# One run: CLIENT ECHO PROFILE LOAD LOSS DUP REORDER SEED TIMEOUT_S; prints the
# client's line and sets run_ms.
run() {
  local client=$1 echo=$2 profile=$3 load=$4 loss=$5 dup=$6 reorder=$7 seed=$8 timeout=$9
  start echo "$(program "$echo")" echo "$conv" "$profile" $((timeout + 5))
  start relay "$relay" "$started_port" "$loss" "$dup" "$reorder" "$delay" "$seed" $((timeout + 5))
  local out rc=0
  out=$(timeout $((timeout + 2)) "$(program "$client")" client "$started_port" "$conv" "$profile" "$load" "$seed" \
    $((timeout * 1000)) 2>"$tmp/client.err") || rc=$?
  stop_all
  printf '  %-4s -> %-4s %-7s %-10s loss %2s%% dup %s%% reorder %s%%: %s\n' "$client" "$echo" "$profile" "$load" \
    "$loss" "$dup" "$reorder" "${out:-failed}"
  if [ $rc -ne 0 ] || [ -s "$tmp/echo.err" ]; then
    echo "client reported:" >&2; cat "$tmp/client.err" >&2
    echo "echo reported:" >&2; cat "$tmp/echo.err" >&2
    echo "relay reported:" >&2; cat "$tmp/relay.err" >&2
    exit 1
  fi
  run_ms=$(sed -n 's/.* in \([0-9]*\) ms.*/\1/p' <<<"$out")
}

# Ours-to-ours and peer-to-peer on the same relay and seeds; prints each pair of
# times and our time as a share of the peer's.
compare() { # PROFILE LOAD LOSS TIMEOUT_S
  local profile=$1 load=$2 loss=$3 timeout=$4 ours=0 peer=0
  for ((i = 1; i <= runs; i++)); do
    run ours ours "$profile" "$load" "$loss" 5 5 $((100 + i)) "$timeout"
    local o=$run_ms
    run peer peer "$profile" "$load" "$loss" 5 5 $((100 + i)) "$timeout"
    ours=$((ours + o)); peer=$((peer + run_ms))
  done
  awk -v o="$ours" -v p="$peer" -v pr="$profile" -v l="$loss" -v n="$runs" 'BEGIN {
    printf "  => %s at %s%% loss, %d run(s): ours %d ms, peer %d ms; time ours/peer %.2f, throughput %.2f\n",
      pr, l, n, o, p, o / p, p / o }'
}

echo "interoperability (every message back byte-exact):"
run ours peer game large 0 0 0 1 20
run ours peer game large 10 5 5 7 20
run peer ours game large 10 5 5 8 20
run ours peer game mixed:3000 30 5 5 9 40
run peer ours game mixed:3000 30 5 5 10 40
run ours peer default mixed:300 30 5 5 11 40
run peer ours default mixed:300 30 5 5 12 40

echo "ours-to-ours against peer-to-peer on the same relay and seeds:"
for loss in 0 10 30; do
  compare game mixed:3000 "$loss" 60
done
if [ $measure -eq 0 ]; then
  compare default mixed:300 30 60
else
  compare default mixed:3000 30 240
fi
