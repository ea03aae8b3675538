#!/bin/sh
# content_pack over an output folder whose catalog.json cannot be read: without
# --release it refuses and leaves the folder alone; with it, it packs that release.
#   content-pack.sh CONTENT_PACK
set -eu
pack=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "content-pack: $1" >&2; exit 1; }
"$pack" keygen "$tmp/a.key" "$tmp/a.pub"
printf 'bytes' >"$tmp/file"
pack_into() { # OUT, extra arguments...
  out=$1
  shift
  "$pack" pack --key "$tmp/a.key" --out "$out" --entry Config Assets/File.bytes "$tmp/file" "$@"
}

for broken in garbage folder; do
  out="$tmp/$broken"
  mkdir -p "$out"
  case $broken in
    garbage) printf '{"truncated' >"$out/catalog.json" ;;
    folder) mkdir "$out/catalog.json" ;;
  esac
  status=0
  pack_into "$out" >"$tmp/out" 2>"$tmp/err" || status=$?
  [ "$status" -eq 1 ] || fail "$broken: exit $status without --release"
  grep -qF "$out/catalog.json" "$tmp/err" && grep -qF -- "--release" "$tmp/err" ||
    fail "$broken: the error names neither the file nor --release: $(cat "$tmp/err")"
  [ ! -e "$out/catalog.sig" ] && [ ! -e "$out/data" ] || fail "$broken: the folder was written"
done

pack_into "$tmp/garbage" --release 7 >"$tmp/out" || fail "--release 7 over an unreadable catalogue failed"
grep -qF "release 7" "$tmp/out" || fail "not release 7: $(cat "$tmp/out")"
grep -qF '"release":7' "$tmp/garbage/catalog.json" || grep -qE '"release": *7' "$tmp/garbage/catalog.json" ||
  fail "catalog.json does not hold release 7: $(cat "$tmp/garbage/catalog.json")"
echo "content-pack: an unreadable catalogue needs --release"
