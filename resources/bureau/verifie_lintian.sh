#!/bin/bash
# Debian's package linter on the organiser's package: any error or warning
# fails; the notes it adds (info, pedantic) are shown, they are advice.
#   bash verifie_lintian.sh tavelorn_*.deb
#   bash verifie_lintian.sh --construit BUILD_DIR   makes the package first,
#                                                   in a folder of its own
set -euo pipefail

if [ "${1:-}" = --construit ]; then
    construction="$(cd "$2" && pwd)"
    travail="$(mktemp -d)"
    trap 'rm -rf "$travail"' EXIT
    (cd "$travail" && cpack -G DEB --config "$construction/CPackConfig.cmake" -B "$travail" > cpack.log 2>&1) \
        || { cat "$travail/cpack.log" >&2; echo "paquet impossible à construire" >&2; exit 1; }
    paquet="$(ls "$travail"/tavelorn_*.deb)"
else
    paquet="$1"
fi

lintian --display-info --pedantic --tag-display-limit 0 --fail-on error,warning "$paquet"
echo "lintian : ni erreur ni avertissement pour $(basename "$paquet")"
