#!/usr/bin/env bash
# One desk per diary, as a user meets it, under a window manager that guards
# the focus: the menu entry's command run twice in a row gives one desk, and
# the alarm of the next minute rings once and shows one message. A launch on
# the folder of an open desk brings that desk forward (from behind another
# desk, from minimised) and ends at once with status 0; another folder opens
# a desk of its own; a launch with no display learns all the same that a
# desk is open; a desk killed outright leaves nothing in the way.
#
# Usage: bureau_unique.sh <launcher> <output folder> [openbox|xfwm4]
set -uo pipefail
export LC_ALL=C.UTF-8

LANCEUR=$1
CAPTURES=$2
GESTIONNAIRE=${3:-openbox}
ICI="$(cd "$(dirname "$0")" && pwd)"
ENTREE_DU_MENU="$ICI/../../resources/bureau/fr.tavelorn.Tavelorn.desktop"
BIBLIOTHEQUE_FAKETIME=${BIBLIOTHEQUE_FAKETIME:-/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1}
BUREAU="TAVELORN 2.32"

echoue() {
    echo "ÉCHEC ($GESTIONNAIRE) : $*" >&2
    [ -n "${DISPLAY:-}" ] && import -window root "$CAPTURES/echec.png" 2> /dev/null
    exit 1
}

source "$ICI/environnement.sh"
source "$ICI/souris_clavier.sh"
source "$ICI/octets_attendus.sh"
source "$ICI/analyse_son.sh"

instant() {
    awk -v t0="$T0" -v t="$(date +%s.%N)" 'BEGIN { printf "%.1f", t - t0 }'
}

# A home of the run's own: the desk's default folder, its runtime directory
# (where the desks meet) and the window manager's settings live there.
prepare_dossiers() {
    rm -rf "$CAPTURES"
    mkdir -p "$CAPTURES"
    TRAVAIL=$(mktemp -d /tmp/tav-unique.XXXXXX)
    export HOME="$TRAVAIL/maison"
    # Short: the alarm's sound path lives in a 60-character field.
    export XDG_DATA_HOME="$TRAVAIL/d"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_RUNTIME_DIR="$TRAVAIL/execution"
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    DONNEES="$XDG_DATA_HOME/tavelorn"
    AUTRE="$TRAVAIL/autre journal"
    export PATH="$(dirname "$LANCEUR"):$PATH"
    # As the launcher runs it: the command line that names a desk's process.
    PROGRAMME="$(dirname "$(readlink -f "$LANCEUR")")/../tavelorn"
}

demarre_xfwm4() {
    # Its settings daemon comes through the session bus; focus stealing is
    # refused, as a user may set it.
    dbus-run-session -- bash -c 'xfconf-query -c xfwm4 -p /general/prevent_focus_stealing -n -t bool -s true;
        exec xfwm4 --compositor=off' > "$TRAVAIL/xfwm4.log" 2>&1 &
    pids_a_arreter+=($!)
    local essai
    for essai in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && return
        sleep 0.1
    done
    echoue "xfwm4 n'a pas démarré : $(cat "$TRAVAIL/xfwm4.log")"
}

# The command of the menu entry, as the desktop runs it.
commande_du_menu() {
    sed -n 's/^Exec=//p' "$ENTREE_DU_MENU"
}

desks() {
    pgrep -f -x "$PROGRAMME" | wc -l
}

fenetres_du_bureau() {
    xdotool search --onlyvisible --name "^$BUREAU\$" 2> /dev/null
}

attends_fenetres_du_bureau() {
    local nombre=$1 essai
    for essai in $(seq 100); do
        [ "$(fenetres_du_bureau | wc -l)" -eq "$nombre" ] && return
        sleep 0.1
    done
    echoue "$(fenetres_du_bureau | wc -l) fenêtre(s) de bureau au lieu de $nombre"
}

# A later launch: it must end within a second, with status 0 (within
# TAVELORN_LENTEUR seconds for a program the sanitizers slow down).
relance() {
    local debut fin statut lenteur=${TAVELORN_LENTEUR:-1}
    debut=$(date +%s%N)
    timeout $((5 * lenteur)) "$LANCEUR" "$@" > "$TRAVAIL/relance.log" 2>&1
    statut=$?
    fin=$(date +%s%N)
    [ $statut -eq 0 ] || echoue "la relance sur « $* » finit avec le statut $statut : $(cat "$TRAVAIL/relance.log")"
    [ $(((fin - debut) / 1000000)) -lt $((1000 * lenteur)) ] || echoue "la relance sur « $* » a duré $(((fin - debut) / 1000000)) ms"
}

active_est() {
    local essai
    for essai in $(seq 30); do
        [ "$(xdotool getactivewindow 2> /dev/null)" = "$1" ] && return
        sleep 0.1
    done
    echoue "$2 : la fenêtre active est $(xdotool getactivewindow 2> /dev/null), pas $1"
}

# Launched by the menu entry twice, as a double click on it does; the alarm
# is set for the minute of the desk's first check, a minute after it starts.
double_lancement_du_menu() {
    local seconde
    seconde=$(date +%S)
    # Clear of a minute's edge, so that the first check falls in the alarm's minute.
    while [ "${seconde#0}" -lt 5 ] || [ "${seconde#0}" -gt 40 ]; do
        sleep 1
        seconde=$(date +%S)
    done
    mkdir -p "$DONNEES"
    fiche_alarme "$(date -d '+60 sec' +%H:%M)" "Une seule fois" 1 1 "" 0 "$DONNEES/coucou.wav" > "$DONNEES/ALARME" ||
        echoue "fichier des alarmes"
    date_le_debut_de_l_enregistrement
    T0=$(date +%s.%N)
    local commande
    commande=$(commande_du_menu)
    # Both at the same instant: exactly one of them may become the desk.
    sh -c "$commande" > "$TRAVAIL/premier.log" 2>&1 &
    PREMIER=$!
    pids_a_arreter+=($PREMIER)
    sh -c "$commande" > "$TRAVAIL/second.log" 2>&1 &
    local second=$!
    attends_fenetres_du_bureau 1
    # Whichever lost the race ends at once, with status 0.
    local fini
    for fini in $(seq 20); do
        est_vivant $second && est_vivant $PREMIER || break
        sleep 0.1
    done
    est_vivant $second && est_vivant $PREMIER && echoue "aucun des deux lancements ne s'est effacé"
    if ! est_vivant $second; then
        wait $second || echoue "le second lancement du menu finit avec le statut $?"
    else
        wait $PREMIER || echoue "le premier lancement du menu finit avec le statut $?"
        PREMIER=$second
        pids_a_arreter+=($second)
    fi
    sleep 1
    [ "$(desks)" -eq 1 ] || echoue "$(desks) bureaux ouverts après deux lancements du menu"
    [ "$(fenetres_du_bureau | wc -l)" -eq 1 ] || echoue "deux fenêtres de bureau"
    PREMIER_BUREAU=$(fenetres_du_bureau)
    capture 01-double-lancement
}

# A second diary beside the first takes the focus; a launch on the first
# folder brings its desk back to the front.
second_dossier() {
    mkdir -p "$AUTRE"
    "$LANCEUR" "$AUTRE" > "$TRAVAIL/autre.log" 2>&1 &
    AUTRE_PID=$!
    pids_a_arreter+=($AUTRE_PID)
    attends_fenetres_du_bureau 2
    AUTRE_BUREAU=$(fenetres_du_bureau | grep -vx "$PREMIER_BUREAU")
    active_est "$AUTRE_BUREAU" "le bureau du second dossier ouvert"
    relance
    active_est "$PREMIER_BUREAU" "relance sur le premier dossier"
    [ "$(desks)" -eq 2 ] || echoue "$(desks) bureaux pour deux dossiers"
    capture 02-premier-au-premier-plan
}

minimise_puis_relance() {
    xdotool windowminimize "$PREMIER_BUREAU"
    local essai
    for essai in $(seq 30); do
        xprop -id "$PREMIER_BUREAU" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN && break
        sleep 0.1
    done
    xprop -id "$PREMIER_BUREAU" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN || echoue "le bureau ne se réduit pas"
    relance "$DONNEES"
    for essai in $(seq 30); do
        xprop -id "$PREMIER_BUREAU" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN || break
        sleep 0.1
    done
    xprop -id "$PREMIER_BUREAU" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN && echoue "le bureau réduit n'est pas rendu"
    active_est "$PREMIER_BUREAU" "relance sur le bureau réduit"
    capture 03-rendu
}

# Whether a desk holds the folder is known before any display or font is
# needed: a launch with neither is handed over all the same, and says nothing.
relance_sans_affichage() {
    local affichage=$DISPLAY
    unset DISPLAY
    FONTCONFIG_FILE=/nonexistent relance "$DONNEES"
    export DISPLAY=$affichage
    [ ! -s "$TRAVAIL/relance.log" ] || echoue "la relance sans affichage dit : $(cat "$TRAVAIL/relance.log")"
    [ "$(desks)" -eq 2 ] || echoue "$(desks) bureaux après la relance sans affichage"
}

# The second diary's desk killed outright: its lock and socket stay behind,
# and the next launch on that folder opens a desk all the same.
tue_puis_relance() {
    kill -KILL "$(pgrep -f -x "$PROGRAMME" -n)"
    attends_fenetres_du_bureau 1
    [ "$(fenetres_du_bureau)" = "$PREMIER_BUREAU" ] || echoue "le bureau tué n'était pas celui du second dossier"
    "$LANCEUR" "$AUTRE" > "$TRAVAIL/autre2.log" 2>&1 &
    pids_a_arreter+=($!)
    attends_fenetres_du_bureau 2
    [ "$(desks)" -eq 2 ] || echoue "$(desks) bureaux après la relance du bureau tué"
}

# The alarm of the first check: one message window, one sound.
une_seule_alarme() {
    attends_fenetre_de_taille 231 161 90
    capture 04-message
    sleep 3
    # The program's own windows, not the frames the window manager put around them.
    local messages=0 id WINDOW X Y WIDTH HEIGHT SCREEN
    for id in $(xdotool search --onlyvisible --classname '^tavelorn$' 2> /dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        [ "$WIDTH" -eq 231 ] && [ "$HEIGHT" -eq 161 ] && messages=$((messages + 1))
    done
    [ $messages -eq 1 ] || echoue "$messages fenêtres de message pour une alarme"
    arrete_enregistrement
    local seuil
    seuil=$(awk -v c="$(niveau_max_du_wav "$DONNEES/coucou.wav")" 'BEGIN { printf "%.5f", c / 4 }')
    sons_entendus "$seuil" > "$TRAVAIL/sons.txt"
    [ "$(wc -l < "$TRAVAIL/sons.txt")" -eq 1 ] ||
        echoue "$(wc -l < "$TRAVAIL/sons.txt") sons pour une alarme : $(tr '\n' '|' < "$TRAVAIL/sons.txt")"
}

termine() {
    local statut=$?
    arrete_tout
    pkill -KILL -f -x "$PROGRAMME" 2> /dev/null
    if [ -n "${TRAVAIL:-}" ]; then
        cp "$TRAVAIL"/*.log "$CAPTURES/" 2> /dev/null
        rm -rf "$TRAVAIL"
    fi
    exit $statut
}
trap termine EXIT

exige_outils
prepare_dossiers
demarre_xvfb
if [ "$GESTIONNAIRE" = xfwm4 ]; then
    command -v xfwm4 > /dev/null || echoue "xfwm4 absent (bash setup/paquets.sh tests l'installe)"
    demarre_xfwm4
else
    demarre_gestionnaire_de_fenetres
fi
demarre_pulseaudio
demarre_enregistrement
double_lancement_du_menu
second_dossier
minimise_puis_relance
relance_sans_affichage
tue_puis_relance
une_seule_alarme
echo "un bureau par dossier ($GESTIONNAIRE) : réussi"
