#!/usr/bin/env bash
# Interoperability of our KCP library and binding with an independent
# implementation (a Go peer on Debian's kcp-go): plain KCP segments over UDP on
# 127.0.0.1, through a relay that drops, duplicates and reorders datagrams.
#
# Every message must come back byte-exact, once and in order, whichever side
# runs which implementation, and the largest message a receive window holds
# must go both ways while a larger one is dropped by our receiver without
# stopping the rest. The same loads then run ours-to-ours and peer-to-peer on
# the same relay: a bulk echo (completion time, median latency of a message,
# datagrams both sides sent) and a one-way transfer (the datagrams the
# receiver sent, also per update interval). These are figures to read, not
# pass marks: only delivery and the time limits fail the run.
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

# The datagrams each side sent, as the relay counted them: sets client_dgrams
# and server_dgrams.
relay_counts() {
  client_dgrams=$(sed -n 's/^relay to server: \([0-9]*\) in.*/\1/p' "$tmp/relay.err")
  server_dgrams=$(sed -n 's/^relay to client: \([0-9]*\) in.*/\1/p' "$tmp/relay.err")
}

# Runs a client against a server through the relay, then stops both: MODE
# (client|send) CLIENT SERVER CLIENT_PROFILE SERVER_ARGS LOAD LOSS DUP REORDER
# SEED TIMEOUT_S. Sets out (the client's line), run_ms and the counts.
exchange() {
  local mode=$1 client=$2 server=$3 profile=$4 server_args=$5 load=$6 loss=$7 dup=$8 reorder=$9 seed=${10}
  local timeout=${11} rc=0
  # shellcheck disable=SC2086
  start server "$(program "$server")" $server_args
  start relay "$relay" "$started_port" "$loss" "$dup" "$reorder" "$delay" "$seed" $((timeout + 5))
  out=$(timeout $((timeout + 2)) "$(program "$client")" "$mode" "$started_port" "$conv" "$profile" "$load" "$seed" \
    $((timeout * 1000)) 2>"$tmp/client.err") || rc=$?
  stop_all
  if [ $rc -ne 0 ] || [ -s "$tmp/server.err" ]; then
    echo "  $client -> $server $profile $load loss $loss%: failed" >&2
    echo "client reported:" >&2; cat "$tmp/client.err" >&2
    echo "server reported:" >&2; cat "$tmp/server.err" >&2
    echo "relay reported:" >&2; cat "$tmp/relay.err" >&2
    exit 1
  fi
  run_ms=$(sed -n 's/.* in \([0-9]*\) ms.*/\1/p' <<<"$out")
  relay_counts
}

# One echo run: CLIENT ECHO PROFILE LOAD LOSS DUP REORDER SEED TIMEOUT_S
# [ECHO_PROFILE]; prints the client's line and sets run_ms, latency_ms and the
# counts.
run() {
  local client=$1 echo=$2 profile=$3 load=$4 loss=$5 dup=$6 reorder=$7 seed=$8 timeout=$9
  local echo_profile=${10:-$3}
  exchange client "$client" "$echo" "$profile" "echo $conv $echo_profile $((timeout + 5))" "$load" "$loss" "$dup" \
    "$reorder" "$seed" "$timeout"
  latency_ms=$(sed -n 's/.*latency median \([0-9]*\) ms.*/\1/p' <<<"$out")
  local shown=$load
  [ ${#shown} -le 10 ] || shown="${shown:0:7}..."
  printf '  %-4s -> %-4s %-7s %-10s loss %2s%% dup %s%% reorder %s%%: %s; echo sent %s\n' "$client" "$echo" \
    "$profile" "$shown" "$loss" "$dup" "$reorder" "$out" "$server_dgrams"
}

# One one-way run: SENDER SINK PROFILE LOAD LOSS SEED TIMEOUT_S; checks that
# the sink got every message and prints what the sink sent.
oneway() {
  local sender=$1 sink=$2 profile=$3 load=$4 loss=$5 seed=$6 timeout=$7
  exchange send "$sender" "$sink" "$profile" "sink $conv $profile $((timeout + 5)) $load $seed" "$load" "$loss" 0 0 \
    "$seed" "$timeout"
  local got want
  got=$(sed -n 's/^\([0-9]*\) messages received$/\1/p' "$tmp/server.port")
  want=${load#mixed:}
  if [ "$got" != "$want" ]; then
    echo "  $sender -> $sink one-way $load: the sink got ${got:-nothing} of $want messages" >&2
    exit 1
  fi
  awk -v s="$sender" -v r="$sink" -v p="$profile" -v l="$load" -v loss="$loss" -v t="$run_ms" \
    -v c="$client_dgrams" -v d="$server_dgrams" -v i="$(interval "$profile")" 'BEGIN {
    printf "  %-4s -> %-4s %-7s %-10s loss %2s%%: done in %d ms; sender sent %d datagrams, receiver %d (%.2f per update interval)\n",
      s, r, p, l, loss, t, c, d, d * i / (t > 0 ? t : 1) }'
}

interval() { # PROFILE: its update interval in ms
  case "$1" in
    game) echo 10 ;;
    default) echo 100 ;;
    *) cut -d, -f2 <<<"$1" ;;
  esac
}

# Ours-to-ours and peer-to-peer on the same relay and seeds: the bulk echo's
# completion times, median latencies and datagrams (both sides together), and
# ours as a share of the peer's.
compare() { # PROFILE LOAD LOSS TIMEOUT_S
  local profile=$1 load=$2 loss=$3 timeout=$4 i
  local -A time lat dgrams
  for side in ours peer; do time[$side]=0; lat[$side]=0; dgrams[$side]=0; done
  for ((i = 1; i <= runs; i++)); do
    for side in ours peer; do
      run "$side" "$side" "$profile" "$load" "$loss" 5 5 $((100 + i)) "$timeout"
      time[$side]=$((time[$side] + run_ms))
      lat[$side]=$((lat[$side] + latency_ms))
      dgrams[$side]=$((dgrams[$side] + client_dgrams + server_dgrams))
    done
  done
  awk -v o="${time[ours]}" -v p="${time[peer]}" -v lo="${lat[ours]}" -v lp="${lat[peer]}" -v go="${dgrams[ours]}" \
    -v gp="${dgrams[peer]}" -v pr="$profile" -v l="$loss" -v n="$runs" 'BEGIN {
    printf "  => %s at %s%% loss, %d run(s): time ours %d ms, peer %d ms (ours/peer %.2f); median latency ours %.1f ms, peer %.1f ms (%.2f); datagrams ours %d, peer %d (%.2f)\n",
      pr, l, n, o, p, o / p, lo / n, lp / n, (lp > 0 ? lo / lp : 0), go, gp, go / gp }'
}

mss=1376
w128="1,10,2,1,128,128"
echo "interoperability (every message back byte-exact):"
run ours peer game large 0 0 0 1 20
run ours peer game large 10 5 5 7 20
run peer ours game large 10 5 5 8 20
run ours peer game mixed:3000 30 5 5 9 40
run peer ours game mixed:3000 30 5 5 10 40
run ours peer default mixed:300 30 5 5 11 40
run peer ours default mixed:300 30 5 5 12 40

echo "the largest message a receive window holds, both ways (255 fragments at 256, 128 at 128):"
largest256="sizes:1,$((255 * mss)),1,$((255 * mss - 1)),5"
largest128="sizes:1,$((128 * mss)),1,$((128 * mss - 1)),5"
run ours peer game "$largest256" 10 5 5 13 20
run peer ours game "$largest256" 10 5 5 14 20
run ours peer "$w128" "$largest128" 10 5 5 15 20
run peer ours "$w128" "$largest128" 10 5 5 16 20
echo "a message of 200 fragments to our receiver of 128 is dropped, the rest goes on:"
over="sizes:1,$((128 * mss)),!$((200 * mss)),1,7,$((128 * mss))"
run peer ours game "$over" 10 5 5 17 20 "$w128"
run ours peer "1,10,2,1,256,128" "$over" 10 5 5 18 20 game

echo "one-way transfer (what the receiver sends):"
for pair in "peer ours" "ours ours" "peer peer" "ours peer"; do
  # shellcheck disable=SC2086
  oneway $pair game mixed:3000 0 19 40
done

echo "bulk echo, ours-to-ours against peer-to-peer on the same relay and seeds:"
for loss in 0 10 30; do
  compare game mixed:3000 "$loss" 60
done
if [ $measure -eq 0 ]; then
  compare default mixed:300 30 60
else
  compare default mixed:3000 30 240
fi
