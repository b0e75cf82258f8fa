#!/usr/bin/env bash
# The page coder against gzip on the same bytes, side by side in one run: real metafiles (the
# fidelity set and the sample reports' pages) repeated to about 26 MB, stored as a compressed
# report by `qrptool pack --compress` and as one gzip -6 stream. Prints the CPU seconds (user +
# system, steadier than wall time on a shared machine) of packing against gzip -6 and of
# `qrptool unpack` against gzip -d, and their ratios; for unpacking, which uses every core, also
# the wall time.
#
#   bench/reportstore/expand_vs_gzip.sh [BUILD_DIR]     (default: build)
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
qrptool=$build/tools/qrptool/qrptool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/src" "$work/pages"
i=0
for f in "$root"/tests/data/fidelity/*.emf; do cp "$f" "$work/src/$(printf 'a%03d' $i).emf"; i=$((i + 1)); done
for r in "$build"/packaging/sample/*.qrp; do
  "$qrptool" unpack "$r" -o "$work/u" >/dev/null
  for f in "$work"/u/*.emf; do cp "$f" "$work/src/$(printf 'a%03d' $i).emf"; i=$((i + 1)); done
  rm -rf "$work/u"
done
# Repeat the set to about 26 MB of pages.
n=0
while [ "$(du -sb "$work/pages" | cut -f1)" -lt 26000000 ]; do
  for f in "$work"/src/*.emf; do cp "$f" "$work/pages/$(printf 'p%05d' $n).emf"; n=$((n + 1)); done
done
cat "$work"/pages/*.emf >"$work/all.bin"
bytes=$(stat -c %s "$work/all.bin")

cpu() {  # CPU seconds (user + system) and wall seconds of a command
  /usr/bin/time -o "$work/time" -f '%U %S %e' "$@" >/dev/null 2>&1
  awk '{ printf "%.3f %.3f", $1 + $2, $3 }' "$work/time"
}
best() {  # the run of five with the least CPU time
  for _ in 1 2 3 4 5; do cpu "$@"; echo; done | sort -g | head -1
}

pack=$(best "$qrptool" pack --compress -o "$work/r.qrp" "$work"/pages/*.emf)
gz=$(best sh -c "gzip -6 -c '$work/all.bin' >'$work/all.gz'")
unpack=$(best sh -c "rm -rf '$work/out'; '$qrptool' unpack '$work/r.qrp' -o '$work/out'")
gunzip=$(best sh -c "gzip -d -c '$work/all.gz' >'$work/all.out'")
cmp "$work/all.bin" "$work/all.out"
cat "$work"/out/*.emf | cmp - "$work/all.bin"

printf '%d pages, %d bytes; coded %d bytes, gzip -6 %d bytes\n' "$n" "$bytes" \
  "$(stat -c %s "$work/r.qrp")" "$(stat -c %s "$work/all.gz")"
awk -v p="$pack" -v g="$gz" -v u="$unpack" -v d="$gunzip" 'BEGIN {
  split(p, P, " "); split(g, G, " "); split(u, U, " "); split(d, D, " ")
  printf "compress CPU:  qrptool pack %.3f s, gzip -6 %.3f s, ratio %.2f\n", P[1], G[1], P[1] / G[1]
  printf "expand CPU:    qrptool unpack %.3f s, gzip -d %.3f s, ratio %.2f\n", U[1], D[1], U[1] / D[1]
  printf "expand wall:   qrptool unpack %.3f s, gzip -d %.3f s, ratio %.2f\n", U[2], D[2], U[2] / D[2]
}'
