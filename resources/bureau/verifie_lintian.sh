#!/bin/bash
# Debian's package linter on the organiser's package: any error or warning
# fails; the notes it adds (info, pedantic) are shown, they are advice.
#   bash verifie_lintian.sh tavelorn_*.deb
#   bash verifie_lintian.sh --construit BUILD_DIR   makes the package first,
#                                                   in a folder of its own
# TAVELORN_DURCISSEMENT=OFF: a build made for the sanitizers, whose programs
# are not hardened: the programs' hardening is not checked.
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

[ "${TAVELORN_DURCISSEMENT:-ON}" = OFF ] && exit 0

# Each program the package carries is built as Debian builds its own, and
# carries no compiler notes.
contenu="$(mktemp -d)"
trap 'rm -rf "$contenu" ${travail:+"$travail"}' EXIT
dpkg-deb -x "$paquet" "$contenu"
binaires=0
while IFS= read -r -d '' fichier; do
    file -b "$fichier" | grep -q '^ELF' || continue
    # Debian 12's own start files lack the control-flow marks, which the
    # linker then drops from every program; the sound module's only libc
    # call that fortify guards is the memcpy inlined from std::string, whose
    # size no compiler knows.
    sauf=(--nocfprotection)
    [ "$(basename "$fichier")" = tavelorn_son.so ] && sauf+=(--nofortify)
    hardening-check --quiet "${sauf[@]}" "$fichier" || { echo "durcissement incomplet : ${fichier#"$contenu"}" >&2; exit 1; }
    if readelf -S "$fichier" | grep -q ' \.comment '; then
        echo "section .comment restée dans ${fichier#"$contenu"}" >&2
        exit 1
    fi
    binaires=$((binaires + 1))
done < <(find "$contenu" -type f -print0)
[ "$binaires" -gt 0 ] || { echo "aucun programme dans le paquet" >&2; exit 1; }
echo "hardening-check : les $binaires programmes du paquet sont durcis, sans section .comment"
