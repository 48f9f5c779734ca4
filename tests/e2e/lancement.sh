#!/usr/bin/env bash
# A launch as a menu or the session makes it, when the check for a desk
# already open on the folder meets anything but a desk that answers: a full
# runtime folder, one that cannot be written, a socket that cannot listen, no
# private runtime folder at all (another user owns the one Qt falls back on).
# Each time the desk opens all the same, says once in a box why a second
# launch could open a second desk, and creates nothing in the shared
# temporary folder. A launch handed over to an open desk ends the desktop's launch feedback, whatever its
# startup identifier. Run as root: tmpfs mounts and another user.
#
# Usage: lancement.sh <launcher> <output folder> <ecoute_lancements>
set -uo pipefail
export LC_ALL=C.UTF-8

LANCEUR=$(readlink -f "$1")
CAPTURES=$2
ECOUTE=$3
ICI="$(cd "$(dirname "$0")" && pwd)"
BUREAU="TAVELORN 2.32"
AVIS="TAVELORN V2.32"
PROGRAMME="$(dirname "$LANCEUR")/../tavelorn"

echoue() {
    echo "ÉCHEC : $*" >&2
    [ -n "${DISPLAY:-}" ] && import -window root "$CAPTURES/echec.png" 2> /dev/null
    exit 1
}

if [ "$(id -u)" -ne 0 ]; then
    echo "IGNORÉ : ce test monte des tmpfs et prend un autre utilisateur ; il demande root (comme la CI)."
    exit 77
fi

source "$ICI/environnement.sh"
source "$ICI/souris_clavier.sh"

montages=()
termine() {
    local statut=$? montage
    arrete_tout
    for montage in "${montages[@]}"; do
        umount "$montage" 2> /dev/null
    done
    if [ -n "${TRAVAIL:-}" ]; then
        cp "$TRAVAIL"/*.log "$CAPTURES/" 2> /dev/null
        rm -rf "$TRAVAIL"
    fi
    exit $statut
}
trap termine EXIT

prepare_dossiers() {
    rm -rf "$CAPTURES"
    mkdir -p "$CAPTURES"
    TRAVAIL=$(mktemp -d /tmp/tav-lancement.XXXXXX)
    chmod 755 "$TRAVAIL"
    export HOME="$TRAVAIL/maison"
    export XDG_DATA_HOME="$HOME/d"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_RUNTIME_DIR="$TRAVAIL/execution"
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # Qt's fallback runtime folder lives in the temporary folder.
    export TMPDIR="$TRAVAIL/tmp"
    mkdir -m 1777 "$TMPDIR"
}

# A tmpfs of its own; false when the system refuses it.
monte() {
    mkdir -p "$2"
    mount -t tmpfs -o "$1" tmpfs "$2" 2> "$TRAVAIL/mount.log" || return 1
    montages+=("$2")
}

# The desk launched with the environment changes given ("VAR=valeur",
# "-u VAR") opens whole, then shows one notice naming the reason `$2`; it is
# closed again. `$1` names the case.
ouvre_malgre_tout() {
    local cas=$1 raison=$2 pid
    shift 2
    local donnees="$TRAVAIL/journal $cas"
    mkdir -p "$donnees"
    env "$@" "$LANCEUR" "$donnees" > "$TRAVAIL/$cas.log" 2>&1 &
    pid=$!
    pids_a_arreter+=($pid)
    attends_fenetre "$BUREAU"
    est_vivant $pid || echoue "$cas : le bureau s'est fermé : $(cat "$TRAVAIL/$cas.log")"
    attends_fenetre "$AVIS"
    capture "$cas"
    [ "$(grep -c "second bureau" "$TRAVAIL/$cas.log")" -eq 1 ] ||
        echoue "$cas : l'avis n'est pas dit une fois : $(cat "$TRAVAIL/$cas.log")"
    grep "second bureau" "$TRAVAIL/$cas.log" | grep -q "$raison" ||
        echoue "$cas : l'avis ne dit pas « $raison » : $(cat "$TRAVAIL/$cas.log")"
    [ "$(xdotool search --onlyvisible --name "^$AVIS\$" | wc -l)" -eq 1 ] || echoue "$cas : plus d'un avis"
    kill -TERM $pid
    wait $pid || echoue "$cas : le bureau finit avec le statut $?"
    attends_disparition "$BUREAU"
}

dossier_plein() {
    if ! monte size=8k,mode=0700 "$TRAVAIL/plein"; then
        echo "IGNORÉ (dossier plein) : montage refusé : $(cat "$TRAVAIL/mount.log")"
        return
    fi
    head -c 1M /dev/zero > "$TRAVAIL/plein/bourrage" 2> /dev/null
    ouvre_malgre_tout plein "plein" XDG_RUNTIME_DIR="$TRAVAIL/plein"
}

dossier_en_lecture_seule() {
    if ! monte ro,mode=0700 "$TRAVAIL/lecture"; then
        echo "IGNORÉ (lecture seule) : montage refusé : $(cat "$TRAVAIL/mount.log")"
        return
    fi
    ouvre_malgre_tout lecture_seule "écriture refusée" XDG_RUNTIME_DIR="$TRAVAIL/lecture"
}

# The socket's name cannot hold a path this long; the lock can.
prise_impossible() {
    local long="$TRAVAIL/$(printf 'x%.0s' $(seq 80))"
    mkdir -m 700 "$long"
    ouvre_malgre_tout prise "trop long" XDG_RUNTIME_DIR="$long"
}

# Waits for the desktop's "remove:" message of a launch id, which ends its
# busy cursor; fails with $2 when it never comes.
retour_termine() {
    for _ in $(seq 50); do
        grep -qxF "remove: ID=\"$1\"" "$TRAVAIL/retours.log" && return
        sleep 0.1
    done
    echoue "$2 : $(cat "$TRAVAIL/retours.log")"
}

# No XDG_RUNTIME_DIR: Qt falls back on a folder of the temporary folder that
# another user made first. Nothing of the desk may go there, nor beside it.
dossier_d_un_autre() {
    mkdir -m 700 "$TMPDIR/runtime-root"
    chown nobody "$TMPDIR/runtime-root"
    ouvre_malgre_tout autre "autre utilisateur" -u XDG_RUNTIME_DIR
    [ "$(ls -A "$TMPDIR")" = runtime-root ] || echoue "créé dans le dossier temporaire : $(ls -A "$TMPDIR" | tr '\n' ' ')"
    [ -z "$(ls -A "$TMPDIR/runtime-root")" ] || echoue "créé dans le dossier d'un autre : $(ls -A "$TMPDIR/runtime-root")"
}

# A launch on the folder of an open desk, with each kind of startup
# identifier: the desktop's launch feedback is told to stop for each.
fin_des_retours_de_lancement() {
    local donnees="$TRAVAIL/journal ouvert" pid ecoute identifiant
    mkdir -p "$donnees"
    "$LANCEUR" "$donnees" > "$TRAVAIL/ouvert.log" 2>&1 &
    pid=$!
    pids_a_arreter+=($pid)
    attends_fenetre "$BUREAU"
    "$ECOUTE" > "$TRAVAIL/retours.log" 2>&1 &
    ecoute=$!
    pids_a_arreter+=($ecoute)
    for _ in $(seq 50); do
        [ -s "$TRAVAIL/retours.log" ] && break
        sleep 0.1
    done
    for identifiant in lancement-sans-moment "lancement-avec-moment_TIME$(date +%s)"; do
        DESKTOP_STARTUP_ID="$identifiant" timeout 20 "$LANCEUR" "$donnees" > "$TRAVAIL/relance.log" 2>&1 ||
            echoue "la relance « $identifiant » : $(cat "$TRAVAIL/relance.log")"
        retour_termine "$identifiant" "le retour du lancement « $identifiant » ne s'arrête pas"
    done
    kill -TERM $pid
    wait $pid
}

# A launch that comes while the desk starts: the desk is stopped as soon as
# it listens, before its windows are made, and goes on once the launch has
# sent its token. The token is acted on once the desk is shown.
relance_pendant_le_demarrage() {
    local donnees="$TRAVAIL/journal course" pid relance socles identifiant="pendant-le-demarrage_TIME$(date +%s)"
    mkdir -p "$donnees"
    mkdir -m 700 "$TRAVAIL/course"
    XDG_RUNTIME_DIR="$TRAVAIL/course" "$LANCEUR" "$donnees" > "$TRAVAIL/course.log" 2>&1 &
    pid=$!
    pids_a_arreter+=($pid)
    SECONDS=0
    while socles=("$TRAVAIL/course"/*.socle) && [ ! -S "${socles[0]}" ]; do
        [ $SECONDS -lt 30 ] || echoue "le bureau n'écoute jamais : $(cat "$TRAVAIL/course.log")"
    done
    kill -STOP $pid
    XDG_RUNTIME_DIR="$TRAVAIL/course" DESKTOP_STARTUP_ID="$identifiant" timeout 20 "$LANCEUR" "$donnees" \
        > "$TRAVAIL/relance.log" 2>&1 &
    relance=$!
    sleep 0.5
    kill -CONT $pid
    wait $relance || echoue "la relance pendant le démarrage : $(cat "$TRAVAIL/relance.log")"
    attends_fenetre "$BUREAU"
    retour_termine "$identifiant" "la relance pendant le démarrage est perdue"
    kill -TERM $pid
    wait $pid
}

command -v xdotool > /dev/null && command -v Xvfb > /dev/null && command -v openbox > /dev/null ||
    echoue "Xvfb, openbox et xdotool sont demandés (bash setup/paquets.sh tests)"
T0=$(date +%s.%N)
instant() {
    awk -v t0="$T0" -v t="$(date +%s.%N)" 'BEGIN { printf "%.1f", t - t0 }'
}
prepare_dossiers
demarre_xvfb
demarre_gestionnaire_de_fenetres
fin_des_retours_de_lancement
relance_pendant_le_demarrage
dossier_plein
dossier_en_lecture_seule
prise_impossible
dossier_d_un_autre
echo "lancements : réussi"
