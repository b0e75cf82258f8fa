#!/usr/bin/env bash
# Installs LibreOffice without its desktop parts, the peer that render_vs_soffice.sh measures
# against. Only that benchmark needs it; no test does, so it is not in scripts/bootstrap.
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,3p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
command -v soffice >/dev/null && exit 0
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends libreoffice-draw-nogui
