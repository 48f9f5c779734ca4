#!/usr/bin/env bash
# The desk quit while its sound still plays: the page turned (the paper's
# sound) and, from at once to a second later, the desk closed by its
# close box or by SIGTERM. Each of the forty quits must end with status 0:
# the sound server's client once took the process down as it ended.
#
# Usage: quitte_pendant_un_son.sh <launcher> <output folder>
set -uo pipefail
export LC_ALL=C.UTF-8

LANCEUR=$1
CAPTURES=$2
ICI="$(cd "$(dirname "$0")" && pwd)"
BIBLIOTHEQUE_FAKETIME=${BIBLIOTHEQUE_FAKETIME:-/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1}
BUREAU="TAVELORN 2.32"
LENTEUR=${TAVELORN_LENTEUR:-1}

echoue() {
    echo "ÉCHEC : $*" >&2
    [ -n "${DISPLAY:-}" ] && import -window root "$CAPTURES/echec.png" 2> /dev/null
    exit 1
}

source "$ICI/environnement.sh"
source "$ICI/souris_clavier.sh"
source "$ICI/analyse_son.sh"

rm -rf "$CAPTURES"
mkdir -p "$CAPTURES"
TRAVAIL=$(mktemp -d /tmp/tav-quitte.XXXXXX)
export HOME="$TRAVAIL/maison" XDG_RUNTIME_DIR="$TRAVAIL/execution"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
DONNEES="$TRAVAIL/donnees"
trap 'arrete_tout; rm -rf "$TRAVAIL"' EXIT

exige_outils
demarre_xvfb
demarre_gestionnaire_de_fenetres
demarre_pulseaudio
demarre_enregistrement

# The desk of one run; its process is the launcher's, which becomes the program.
ouvre_le_bureau() {
    "$LANCEUR" "$DONNEES" > "$TRAVAIL/bureau.log" 2>&1 &
    PID_BUREAU=$!
    local id essai
    for essai in $(seq $((100 * LENTEUR))); do
        id=$(xdotool search --onlyvisible --name "^$BUREAU\$" 2> /dev/null | tail -1)
        [ -n "$id" ] && break
        est_vivant "$PID_BUREAU" || echoue "le bureau s'est arrêté au démarrage : $(cat "$TRAVAIL/bureau.log")"
        sleep 0.1
    done
    [ -n "$id" ] || echoue "le bureau ne s'est pas montré"
    FENETRE_BUREAU=$id
    xdotool windowactivate --sync "$id" 2> /dev/null || xdotool windowfocus --sync "$id"
}

echecs=()
for essai in $(seq 0 39); do
    ouvre_le_bureau
    # Alt+Right turns the page, which plays the paper's sound.
    xdotool key alt+Right
    # The module and the stream take their time to start: the delays cover
    # the whole sound, its end included, where the fault was.
    delai_ms=$(((essai / 2) * 50))
    sleep "$(awk -v d="$delai_ms" 'BEGIN { printf "%.3f", d / 1000 }')"
    if [ $((essai % 2)) -eq 0 ]; then
        kill -TERM "$PID_BUREAU"
        facon="SIGTERM"
    else
        # The window manager's close, as the title bar's box sends it.
        xdotool key alt+F4
        facon="fermeture"
    fi
    for attente in $(seq $((100 * LENTEUR))); do
        est_vivant "$PID_BUREAU" || break
        sleep 0.1
    done
    if est_vivant "$PID_BUREAU"; then
        kill -KILL "$PID_BUREAU"
        wait "$PID_BUREAU" 2> /dev/null
        echecs+=("essai $essai ($facon, $delai_ms ms) : le bureau ne s'est pas fermé")
        continue
    fi
    wait "$PID_BUREAU"
    statut=$?
    [ "$statut" -eq 0 ] || echecs+=("essai $essai ($facon, $delai_ms ms) : statut $statut, $(tail -3 "$TRAVAIL/bureau.log")")
done
arrete_enregistrement

[ ${#echecs[@]} -eq 0 ] || echoue "$(printf '%s\n' "${echecs[@]}")"
# The quits came during sounds, not before any: the paper was heard.
DEBUT_ENREGISTREMENT=0 T0=0
[ -n "$(sons_entendus 0.01)" ] || echoue "aucun son entendu : les fermetures n'ont pas eu lieu pendant un son"
echo "40 fermetures pendant le son de la page, toutes avec le statut 0"
