#!/usr/bin/env bash
# Starts natalis on a private X server (Xvfb, display chosen by the server) and prints the title the
# program gave its window as the window manager reads it (_NET_WM_NAME).
#   window_title.sh NATALIS_BIN SCRATCH_DIR [NATALIS_ARGS...]
set -euo pipefail
bin=$1 scratch=$2
shift 2
rm -f "$scratch/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
"$bin" --help >/dev/null  # the program exists and starts
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$scratch/display")
unset QT_QPA_PLATFORM
"$bin" "$@" >"$scratch/natalis.log" 2>&1 &
natalis=$!
trap 'kill $natalis $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  id=$(LC_ALL=C.UTF-8 xwininfo -root -tree 2>/dev/null | awk '/"Geburstage/ {print $1; exit}')
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] || { echo "no window" >&2; cat "$scratch/natalis.log" >&2; exit 1; }
LC_ALL=C.UTF-8 xprop -id "$id" _NET_WM_NAME
