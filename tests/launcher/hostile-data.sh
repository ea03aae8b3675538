#!/bin/sh
# The launcher program on a data folder someone else has prepared: FIFOs in
# place of every file it reads there, a 1 GiB sparse cached catalogue, links in
# place of the cache's folders, deployment settings pointing elsewhere. The
# start-up must neither hang, nor follow a link, nor take a setting from
# there: it hands over within its normal time and says what it ignored.
#   hostile-data.sh LAUNCHER
set -eu
launcher=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "hostile-data: $1" >&2; cat "$tmp/out" >&2; exit 1; }

run() { # the launcher on $tmp/data, bounded; status in $status
  status=0
  timeout 30 "$launcher" --accept-consent --exit-after-handover --data "$tmp/data" >"$tmp/out" 2>&1 </dev/null || status=$?
}

# A first start fills the cache.
run
[ "$status" -eq 0 ] || fail "the first start failed ($status)"
cache=$tmp/data/Vireo/ContentCache

# FIFOs for the files read at start, the catalogue as a huge sparse file.
for f in preferences.json crash.txt deploy.settings; do rm -f "$tmp/data/$f"; mkfifo "$tmp/data/$f"; done
rm -f "$cache/catalog.sig"; mkfifo "$cache/catalog.sig"
truncate -s 1G "$cache/catalog.json"
run
[ "$status" -eq 0 ] || fail "FIFOs and a huge catalogue: exit $status"
grep -qF "[Game] hand-over complete" "$tmp/out" || fail "FIFOs and a huge catalogue: no hand-over"
grep -qF "The cached catalogue is discarded: catalog.json is larger than 16777216 bytes." "$tmp/out" ||
  fail "the huge catalogue was not named"
grep -qF "Stored preferences could not be read (the file is a FIFO)" "$tmp/out" || fail "the preferences FIFO was not named"
grep -qF "[Launcher] $tmp/data/deploy.settings is ignored: deployment settings come only from the installation" "$tmp/out" ||
  fail "the deploy.settings FIFO was not named"
for f in preferences.json crash.txt; do [ -f "$tmp/data/$f" ] && [ ! -p "$tmp/data/$f" ] || fail "$f was not replaced"; done
echo "hostile-data: FIFOs and a 1 GiB catalogue: handed over"

# Links in place of the cache folder and of its data folder; settings from the data folder.
mkdir -p "$tmp/victim/data"
echo "someone else's" >"$tmp/victim/keep.part"
echo "someone else's" >"$tmp/victim/data/keep.part"
rm -rf "$cache/data"; ln -s "$tmp/victim/data" "$cache/data"
rm -f "$tmp/data/deploy.settings"
printf 'tcp_server_public98=203.0.113.99\ntap_host_api=https://attacker.example\nprivacy_policy_url=http://attacker.example/p\n' \
  >"$tmp/data/deploy.settings"
VIREO_TCP_SERVER_HARROW=attacker.example run
[ "$status" -eq 0 ] || fail "links: exit $status"
grep -qF "[Game] hand-over complete" "$tmp/out" || fail "links: no hand-over"
grep -qF "The cache folder $cache/data was a symbolic link; it is replaced by an empty folder." "$tmp/out" ||
  fail "the link was not named"
[ "$(ls "$tmp/victim/data")" = keep.part ] || fail "something was written or removed through the link"
for key in tcp_server_public98 tap_host_api privacy_policy_url; do
  grep -qF "[Launcher] $key in $tmp/data/deploy.settings is ignored" "$tmp/out" || fail "$key was not reported as ignored"
done
grep -qF '[Launcher] tcp_server_harrow in $VIREO_TCP_SERVER_HARROW is ignored' "$tmp/out" || fail "the variable was not reported"
if grep -qF "attacker" "$tmp/out"; then fail "a value from the data folder or the environment reached the log"; fi
rm -rf "$cache"; ln -s "$tmp/victim" "$cache"
run
[ "$status" -eq 0 ] || fail "a linked cache folder: exit $status"
[ -f "$tmp/victim/keep.part" ] && [ "$(ls "$tmp/victim")" = "data
keep.part" ] || fail "something was written or removed through the cache folder's link"
echo "hostile-data: links and foreign settings: refused, handed over"
