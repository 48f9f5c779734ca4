#!/usr/bin/env bash
# The desk's sync as a user meets it: the real program driven with the mouse
# and keys in a bare X server under openbox, a real Radicale on 127.0.0.1
# and a phone-like CalDAV client. This script gives the scenario its world
# (a private session bus with the accessibility bus, a private home, a sound
# server whose output is recorded); synchro_bureau.py plays the user.
#
# Usage: synchro_bureau.sh <launcher> <output folder for the logs>
set -uo pipefail
export LC_ALL=C.UTF-8

ICI="$(cd "$(dirname "$0")" && pwd)"
source "$ICI/environnement.sh"
# A session bus of the run's own: no desktop secret store on it, so the desk
# keeps the password in memory, and the accessibility bus is this run's.
dans_un_bus_de_session_prive "$@"

LANCEUR=$1
SORTIES=$2
BIBLIOTHEQUE_FAKETIME=${BIBLIOTHEQUE_FAKETIME:-/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1}
# Debian's own Python, the one python3-pyatspi and python3-caldav are installed for.
PYTHON=/usr/bin/python3

echoue() {
    echo "ÉCHEC : $*" >&2
    [ -n "${DISPLAY:-}" ] && import -window root "$SORTIES/echec.png" 2> /dev/null
    exit 1
}

source "$ICI/analyse_son.sh"

exige_outils
for outil in radicale "$LANCEUR_DU_BUS" "$PYTHON"; do
    command -v "$outil" > /dev/null || echoue "outil absent : $outil (bash setup/paquets.sh tests l'installe)"
done
"$PYTHON" -c 'import pyatspi, caldav' 2> /dev/null || echoue "python3-pyatspi ou python3-caldav absent (bash setup/paquets.sh tests l'installe)"

rm -rf "$SORTIES"
mkdir -p "$SORTIES"
TRAVAIL=$(mktemp -d /tmp/tav-synchro.XXXXXX)
termine() {
    local statut=$?
    arrete_tout
    cp "$TRAVAIL"/*.log "$SORTIES"/ 2> /dev/null
    cp "$TRAVAIL"/serveur/journal "$SORTIES"/radicale.log 2> /dev/null
    rm -rf "$TRAVAIL"
    exit $statut
}
trap termine EXIT

# Where the password must never be written: the home's settings included.
export HOME="$TRAVAIL/maison"
export XDG_RUNTIME_DIR="$TRAVAIL/execution"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

demarre_xvfb
demarre_gestionnaire_de_fenetres
demarre_bus_d_accessibilite
demarre_pulseaudio
demarre_enregistrement
date_le_debut_de_l_enregistrement

TRAVAIL="$TRAVAIL" SORTIES="$SORTIES" LANCEUR="$LANCEUR" BIBLIOTHEQUE_FAKETIME="$BIBLIOTHEQUE_FAKETIME" \
    ENREGISTREMENT="$ENREGISTREMENT" DEBUT_ENREGISTREMENT="$DEBUT_ENREGISTREMENT" \
    FREQUENCE_ENREGISTREMENT="$FREQUENCE_ENREGISTREMENT" \
    "$PYTHON" "$ICI/synchro_bureau.py" 2>&1 | tee "$TRAVAIL/scenario.log"
statut=${PIPESTATUS[0]}
[ "$statut" -eq 0 ] || echoue "scénario de synchronisation du bureau (voir scenario.log)"
