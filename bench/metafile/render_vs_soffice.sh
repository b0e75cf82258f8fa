#!/usr/bin/env bash
# The metafile player against LibreOffice on the same files at the same size, side by side in
# one run: the mixed set of real metafiles under tests/data/fidelity turned into PNG images by
# `soffice --headless --convert-to png` (one process for all files, which fits each drawing into
# 794 x 1,123 pixels) and by `qrptool render --fit 794x1123` (one process for all files; and
# again from a report that `qrptool pack` makes of them, both processes counted). Process start
# is included for all; soffice's profile is made by a first run that is not counted. Prints CPU
# (user + system) and wall milliseconds per page and the ratios. Needs soffice
# (bench/metafile/install_soffice.sh).
#
#   bench/metafile/render_vs_soffice.sh [BUILD_DIR]     (default: build)
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
qrptool=$build/tools/qrptool/qrptool
command -v soffice >/dev/null || { echo "render_vs_soffice.sh: soffice missing (bench/metafile/install_soffice.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME" "$work/lo"
files=("$root"/tests/data/fidelity/*.emf)
profile=-env:UserInstallation=file://$work/profile

soffice --headless "$profile" --convert-to png --outdir "$work/warm" "${files[0]}" >/dev/null 2>&1
/usr/bin/time -o "$work/t-lo" -f '%U %S %e' \
  soffice --headless "$profile" --convert-to png --outdir "$work/lo" "${files[@]}" >/dev/null 2>&1

/usr/bin/time -o "$work/t-q" -f '%U %S %e' \
  "$qrptool" render "${files[@]}" -o "$work/q" --fit 794x1123 >/dev/null
/usr/bin/time -o "$work/t-qp" -f '%U %S %e' bash -c '
  "$1" pack -o "$2/all.qrp" "${@:3}" >/dev/null && "$1" render "$2/all.qrp" -o "$2/qp" --fit 794x1123 >/dev/null' \
  _ "$qrptool" "$work" "${files[@]}"

n=${#files[@]}
echo "$n metafiles; PNG images made: soffice $(ls "$work/lo" | wc -l), qrptool $(ls "$work/q" | wc -l)," \
  "from the report $(ls "$work/qp" | wc -l)"
for run in "q:qrptool render" "qp:qrptool pack + render"; do
  awk -v n="$n" -v name="${run#*:}" -v lo="$(cat "$work/t-lo")" -v q="$(cat "$work/t-${run%%:*}")" 'BEGIN {
    split(lo, L, " "); split(q, Q, " ")
    printf "%s against soffice:\n", name
    printf "  CPU ms/page:  soffice %.1f, qrptool %.1f, ratio %.1f\n", (L[1]+L[2])*1000/n, (Q[1]+Q[2])*1000/n, (L[1]+L[2])/(Q[1]+Q[2])
    printf "  wall ms/page: soffice %.1f, qrptool %.1f, ratio %.1f\n", L[3]*1000/n, Q[3]*1000/n, L[3]/Q[3]
  }'
done
