#!/bin/sh
# The launcher program as a smoke test: exit status 0 only when the game code
# took over; otherwise 1, promptly, with a last line saying why. Each failing
# case runs a copy of the program in an installation of its own
# (bin/vireo_launcher and share/vireo/content.settings).
#   exit-status.sh LAUNCHER CONTENT_PACK CONTENT_SOURCE
set -eu
launcher=$1 pack=$2 source=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# run NAME PROGRAM EXPECTED-STATUS EXPECTED-LAST-LINE-TEXT [ANSWER]
# With an answer the player types it at the consent prompt; otherwise the run accepts by its flag.
run() {
  name=$1 program=$2 expected=$3 text=$4 answer=${5:-}
  data=$(mktemp -d "$tmp/data.XXXXXX")
  started=$(date +%s)
  status=0
  if [ -n "$answer" ]; then
    printf '%s\n' "$answer" | "$program" --exit-after-handover --data "$data" >"$tmp/$name.out" 2>"$tmp/$name.err" || status=$?
  else
    "$program" --accept-consent --exit-after-handover --data "$data" >"$tmp/$name.out" 2>"$tmp/$name.err" </dev/null ||
      status=$?
  fi
  took=$(($(date +%s) - started))
  last=$(tail -n 1 "$tmp/$name.err")
  if [ "$status" -ne "$expected" ] || [ "$took" -gt 20 ] || ! printf '%s' "$last" | grep -qF -- "$text"; then
    echo "$name: exit $status after ${took}s (expected $expected), last line: $last" >&2
    cat "$tmp/$name.err" >&2
    failures=$((failures + 1))
  else
    echo "$name: exit $status after ${took}s: $last"
  fi
}

# install NAME: a copy of the program with an empty share/vireo.
install() {
  mkdir -p "$tmp/$1/bin" "$tmp/$1/share/vireo"
  cp "$launcher" "$tmp/$1/bin/vireo_launcher"
  echo "$tmp/$1/bin/vireo_launcher"
}

run handover "$launcher" 0 "[Game] OnDestroy"
run declined "$launcher" 1 "vireo_launcher: the player declined the privacy policy and the user agreement" 拒绝

program=$(install nosettings)
run missing-settings "$program" 1 "init addressable error ([Content] the initialisation failed: No content root is configured.)"

program=$(install nocontent)
mkdir "$tmp/nocontent/share/vireo/content"
"$pack" keygen "$tmp/keys/a.key" "$tmp/keys/a.pub"
printf 'content_remote_root=content\ncontent_public_key=%s\n' "$(cat "$tmp/keys/a.pub")" \
  >"$tmp/nocontent/share/vireo/content.settings"
run no-catalogue "$program" 1 "([Content] the catalogue check failed: catalog.json: not found.)"

program=$(install badmodule)
printf 'not a module' >"$tmp/garbage"
"$pack" pack --key "$tmp/keys/a.key" --out "$tmp/badmodule/share/vireo/content" \
  --settings "$tmp/badmodule/share/vireo/content.settings" --source "$source" \
  --entry HotFix Assets/AssetPackage/HotFixDll/Vireo.HotFix.dll.bytes "$tmp/garbage" >/dev/null
run rejected-module "$program" 1 "the start-up stopped before the hand-over: BadImageFormatException"

[ "$failures" -eq 0 ] || { echo "exit-status: $failures case(s) failed" >&2; exit 1; }
echo "exit-status: every case as expected"
