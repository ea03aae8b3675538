#!/usr/bin/env bash
# A short libFuzzer run (AddressSanitizer and UndefinedBehaviorSanitizer) over
# the KCP input path, seeded with the checked-in corpus, which stays unchanged.
set -euo pipefail
root=${VIREO_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
seconds=${KCP_FUZZ_SECONDS:-5}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root" \
  "$root/tests/platform/kcp/fuzz/KcpInputFuzz.cpp" \
  "$root/platform/kcp/ikcp.cpp" "$root/platform/kcp/Control.cpp" \
  -o "$tmp/kcp_input_fuzz"

mkdir "$tmp/corpus" "$tmp/artifacts"
"$tmp/kcp_input_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
  -artifact_prefix="$tmp/artifacts/" -print_final_stats=1 \
  "$tmp/corpus" "$root/tests/platform/kcp/fuzz/corpus" 2>"$tmp/log" || {
  tail -n 60 "$tmp/log" >&2
  for crash in "$tmp"/artifacts/*; do
    [ -e "$crash" ] && { echo "reproducer ($crash):" >&2; od -An -tx1 "$crash" | head -n 20 >&2; }
  done
  exit 1
}
grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$tmp/log" || true
