#!/bin/bash
# Installs the build under a temporary prefix and runs the installed launcher:
# the calendar export without a display, then a first start offscreen that
# must fill a new data directory.
#   bash verifie_installation.sh BUILD_DIR
set -euo pipefail
construction="$1"
travail="$(mktemp -d)"
trap 'kill "${programme:-}" 2>/dev/null || true; rm -rf "$travail"' EXIT

cmake --install "$construction" --prefix "$travail/usr" >/dev/null
[ -f "$travail/usr/libexec/tavelorn/tavelorn_son.so" ] || { echo "module de son absent" >&2; exit 1; }
lanceur="$travail/usr/bin/tavelorn"

mkdir "$travail/vide"
env -u DISPLAY -u WAYLAND_DISPLAY "$lanceur" --exporter-ics "$travail/agenda.ics" "$travail/vide"
head -1 "$travail/agenda.ics" | grep -q '^BEGIN:VCALENDAR' || { echo "export illisible" >&2; exit 1; }
[ -z "$(ls -A "$travail/vide")" ] || { echo "l'export a écrit dans les données" >&2; exit 1; }

donnees="$travail/données de Zoë"
QT_QPA_PLATFORM=offscreen "$lanceur" "$donnees" &
programme=$!
for _ in $(seq 100); do
    [ -e "$donnees/TAV.CFG" ] && break
    sleep 0.1
done
kill -TERM "$programme"
wait "$programme"
for fichier in DOC.HLP coucou.wav papier.wav TAV.CFG SAINT01 SAINT12; do
    [ -s "$donnees/$fichier" ] || { echo "premier démarrage : $fichier manque" >&2; exit 1; }
done
cmp -s "$donnees/coucou.wav" "$travail/usr/share/tavelorn/coucou.wav" || { echo "coucou.wav différent" >&2; exit 1; }
echo "lanceur installé : export et premier démarrage ok"
