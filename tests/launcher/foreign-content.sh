#!/bin/sh
# A data folder holding only deployment settings that point at content signed
# with a key of their own, whose game module would announce itself: the
# launcher refuses both settings, says why, and hands over to the
# installation's own game code.
#   foreign-content.sh LAUNCHER CONTENT_PACK FOREIGN_MODULE
set -eu
launcher=$1 pack=$2 module=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$pack" keygen "$tmp/keys/foreign.key" "$tmp/keys/foreign.pub"
"$pack" pack --key "$tmp/keys/foreign.key" --out "$tmp/foreign" \
  --entry HotFix Assets/AssetPackage/HotFixDll/Vireo.HotFix.dll.bytes "$module" >/dev/null
mkdir "$tmp/data"
printf 'content_remote_root=file://%s\ncontent_public_key=%s\n' "$tmp/foreign" "$(cat "$tmp/keys/foreign.pub")" \
  >"$tmp/data/deploy.settings"
status=0
"$launcher" --accept-consent --exit-after-handover --data "$tmp/data" >"$tmp/out" 2>&1 || status=$?
cat "$tmp/out"
fail() { echo "foreign-content: $1" >&2; exit 1; }
[ "$status" -eq 0 ] || fail "the launcher exited with $status"
for key in content_remote_root content_public_key; do
  grep -qF "[Launcher] $key in $tmp/data/deploy.settings is ignored: the content root and its key come only from the installation." \
    "$tmp/out" || fail "no refusal of $key in the log"
done
grep -qF "[Game] hand-over complete" "$tmp/out" || fail "the installation's game code did not take over"
if grep -qF "[TestGame]" "$tmp/out"; then fail "the foreign module ran"; fi
if grep -qF "$(cat "$tmp/keys/foreign.pub")" "$tmp/out"; then fail "the key was logged"; fi
echo "foreign-content: refused"
