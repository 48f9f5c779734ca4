#!/usr/bin/env bash
# Alarms the machine slept through, as a user meets them: the program started
# by its launcher in a data directory whose alarm file is written byte by
# byte, in a bare X server with a window manager, a sound server whose output
# is recorded and a private accessibility bus that reads the message's text.
# An alarm rings on time; then the wall clock jumps two hours forward under
# the running program (libfaketime reading its offset from a file), over
# midnight, while the timers run on. The next check shows the two alarms due
# in those hours, each once, with its "En retard" line, in the order of their
# times, with one sound, that of the later one; an alarm of another date and
# one of the time before the program started never come.
#
# Usage: alarmes_en_retard.sh <launcher> <output folder for the screenshots>
set -uo pipefail
export LC_ALL=C.UTF-8

ICI="$(cd "$(dirname "$0")" && pwd)"
source "$ICI/environnement.sh"
# A session bus of the run's own, for the accessibility bus and its reader.
dans_un_bus_de_session_prive "$@"

LANCEUR=$1
CAPTURES=$2
BIBLIOTHEQUE_FAKETIME=${BIBLIOTHEQUE_FAKETIME:-/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1}
PYTHON=/usr/bin/python3

# The program's clock at start: the first check, a minute later, falls in
# 23:21, the minute of the alarm on time. The jump, between the first check
# and the second, carries the clock past midnight to about 01:21.
FAUX_DEPART="2026-12-14 23:20:05"
SAUT=7200
# Seconds after the desk appeared: the jump, halfway between the first two
# minute ticks, and the end of the watch, past the third.
INSTANT_DU_SAUT=85
FIN_DE_L_ATTENTE=190

echoue() {
    echo "ÉCHEC : $*" >&2
    [ -s "${TRAVAIL:-}/programme.log" ] && tail -20 "$TRAVAIL/programme.log" >&2
    [ -n "${DISPLAY:-}" ] && import -window root "$CAPTURES/echec.png" 2> /dev/null
    exit 1
}

source "$ICI/souris_clavier.sh"
source "$ICI/octets_attendus.sh"
source "$ICI/analyse_son.sh"

instant() {
    awk -v t0="$T0" -v t="$(date +%s.%N)" 'BEGIN { printf "%.1f", t - t0 }'
}

attends_instant() {
    local reste
    reste=$(awk -v t0="$T0" -v cible="$1" -v t="$(date +%s.%N)" 'BEGIN { r = t0 + cible - t; printf "%.2f", (r > 0 ? r : 0) }')
    sleep "$reste"
}

exige_outils_du_bus() {
    local outil
    for outil in dbus-run-session "$LANCEUR_DU_BUS" "$PYTHON"; do
        command -v "$outil" > /dev/null || echoue "outil absent : $outil (bash setup/paquets.sh tests l'installe)"
    done
    "$PYTHON" -c 'import pyatspi' 2> /dev/null || echoue "python3-pyatspi absent (bash setup/paquets.sh tests l'installe)"
}

prepare_dossiers() {
    rm -rf "$CAPTURES"
    mkdir -p "$CAPTURES"
    # Short on purpose: sound paths live in 60-character fields.
    TRAVAIL=$(mktemp -d /tmp/tav-retard.XXXXXX)
    DONNEES="$TRAVAIL/donnees"
    mkdir -p "$DONNEES"
}

# The launcher puts its two sounds beside the file when they are missing;
# the records name them where they will be.
alarmes() {
    fiche_alarme 23:21 "Avant le saut" 1 1 "" 0 "$DONNEES/coucou.wav"
    # Due while the program was not yet running: it knows nothing of that time.
    fiche_alarme 23:15 "Pendant la fermeture" 1 0 14/12/2026 0 "$DONNEES/coucou.wav"
    fiche_alarme 23:45 "Train de nuit" 1 0 14/12/2026 0 "$DONNEES/coucou.wav"
    fiche_alarme 00:30 "Médicament" 1 1 "" 0 "$DONNEES/papier.wav"
    # Its minute comes in the jump, but on the 15th, not on its date.
    fiche_alarme 00:40 "Pas ce jour-là" 1 0 14/12/2026 0 "$DONNEES/coucou.wav"
}

# An offset from the real clock, so that the time already run is kept when
# the offset changes.
regle_horloge() {
    local decalage
    decalage=$(($(date -u -d "$FAUX_DEPART" +%s) + $1 - $(date +%s)))
    [ "$decalage" -ge 0 ] && decalage="+$decalage"
    echo "$decalage" > "$HORLOGE.nouvelle"
    mv "$HORLOGE.nouvelle" "$HORLOGE"
}

lance_programme() {
    HORLOGE="$TRAVAIL/horloge"
    alarmes > "$DONNEES/ALARME"
    cp "$DONNEES/ALARME" "$TRAVAIL/ALARME.ecrit"
    date_le_debut_de_l_enregistrement
    T0=$(date +%s.%N)
    regle_horloge 0
    env -u QT_QPA_PLATFORM -u FAKETIME TZ=UTC QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        FAKETIME_TIMESTAMP_FILE="$HORLOGE" FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 \
        LD_PRELOAD="$BIBLIOTHEQUE_FAKETIME" \
        "$LANCEUR" "$DONNEES" > "$TRAVAIL/programme.log" 2>&1 &
    PROGRAMME=$!
    pids_a_arreter+=($PROGRAMME)
    attends_fenetre "TAVELORN 2.32"
    BUREAU=$FENETRE
    # The minute ticks count from the desk, whose timers start with it.
    T_FENETRE=$(instant)
}

# The screen reader's eyes on the message window: the texts of the labels of
# every window of the program shown beside the desk, one line each, line
# breaks written \n.
ecrit_lecteur() {
    cat > "$TRAVAIL/lecteur.py" << 'FIN'
import sys
import time

import pyatspi

BUREAU = "TAVELORN 2.32"


def programme():
    for application in pyatspi.Registry.getDesktop(0):
        for fenetre in application or []:
            if fenetre is not None and fenetre.name == BUREAU:
                return application
    return None


def textes_montres(application):
    textes = []
    for fenetre in application or []:
        if fenetre is None or fenetre.name == BUREAU or not fenetre.getState().contains(pyatspi.STATE_SHOWING):
            continue
        for label in pyatspi.utils.findAllDescendants(
                fenetre, lambda n: n is not None and n.getRole() == pyatspi.ROLE_LABEL):
            # The background pictures are labels too, without a text.
            if label.getState().contains(pyatspi.STATE_SHOWING) and label.name:
                textes.append(label.name.replace("\r", "").replace("\n", "\\n"))
    return textes


# attends TEXTES DELAI: waits until labels show each of TEXTES, separated by
# "|", exactly; prints what was shown at the end either way.
# montres: prints what is shown now.
mode = sys.argv[1]
fin = time.monotonic() + 20
application = programme()
while application is None and time.monotonic() < fin:
    time.sleep(0.2)
    application = programme()
if application is None:
    sys.exit("le programme n'est jamais apparu sur le bus d'accessibilité")
if mode == "attends":
    attendus, delai = sys.argv[2].split("|"), float(sys.argv[3])
    fin = time.monotonic() + delai
    textes = textes_montres(application)
    while not all(a in textes for a in attendus) and time.monotonic() < fin:
        time.sleep(0.2)
        textes = textes_montres(application)
    sys.stdout.write("".join(texte + "\n" for texte in textes))
    sys.exit(0 if all(a in textes for a in attendus) else 1)
sys.stdout.write("".join(texte + "\n" for texte in textes_montres(application)))
FIN
}

# Waits for the message window to show exactly these texts ("|" between
# labels: a late alarm's line stands above its text's label).
message_montre() {
    local attendu=$1 delai=$2 nom=$3
    "$PYTHON" "$TRAVAIL/lecteur.py" attends "$attendu" "$delai" > "$TRAVAIL/lu.txt" 2> "$TRAVAIL/lecteur.log" ||
        echoue "$nom : le message ne montre pas « $attendu » ; textes montrés : « $(tr '\n' '|' < "$TRAVAIL/lu.txt") » $(cat "$TRAVAIL/lecteur.log")"
    attends_fenetre_de_taille 231 161 5
    MESSAGE=$FENETRE
    capture "$nom"
}

clique_ok() {
    prend_fenetre "$MESSAGE"
    clique $((82 + 35)) $((122 + 8))
}

aucun_message() {
    sleep 0.5
    "$PYTHON" "$TRAVAIL/lecteur.py" montres > "$TRAVAIL/lu.txt" 2> "$TRAVAIL/lecteur.log" ||
        echoue "lecture par le bus : $(cat "$TRAVAIL/lecteur.log")"
    [ ! -s "$TRAVAIL/lu.txt" ] || echoue "$1 : encore montré « $(tr '\n' '|' < "$TRAVAIL/lu.txt") »"
    ! fenetres_de_taille 231 161 | grep -q . || echoue "$1 : une fenêtre de message reste ouverte"
}

# The first minute tick, about a minute after the desk: the alarm of 23:21,
# on time, with no word of delay. It is acknowledged before the jump.
alarme_a_l_heure() {
    message_montre "Avant le saut" 75 01-alarme-a-l-heure
    INSTANT_A_L_HEURE=$(instant)
    clique_ok
    aucun_message "après « OK » sur l'alarme à l'heure"
}

# The wall clock moves two hours forward at once, as after a sleep; the
# timers, on the monotonic clock, do not see it.
saut_d_horloge() {
    attends_instant "$(awk -v f="$T_FENETRE" -v s=$INSTANT_DU_SAUT 'BEGIN { print f + s }')"
    regle_horloge $SAUT
    T_SAUT=$(instant)
    echo "t0+$T_SAUT s : horloge avancée de $SAUT s"
}

# The next tick: the dated alarm of the evening before, then the daily one of
# the night, in the order of their times, one after the other.
alarmes_en_retard() {
    message_montre 'En retard : alarme du 14/12 à 23h45|Train de nuit' 60 02-premiere-en-retard
    INSTANT_EN_RETARD=$(instant)
    clique_ok
    message_montre 'En retard : alarme de 00h30|Médicament' 5 03-seconde-en-retard
    clique_ok
    aucun_message "après les deux alarmes en retard"
}

# Up to past the third tick nothing more comes: each late alarm once.
rien_de_plus() {
    attends_instant "$(awk -v f="$T_FENETRE" -v s=$FIN_DE_L_ATTENTE 'BEGIN { print f + s }')"
    aucun_message "à la vérification suivante"
    capture 04-fin
}

quitte() {
    prend_fenetre "$BUREAU"
    clique 359 438
    local essai
    for essai in $(seq 100); do
        est_vivant "$PROGRAMME" || break
        sleep 0.1
    done
    est_vivant "$PROGRAMME" && echoue "le programme tourne encore après « Quitter »"
    wait "$PROGRAMME"
    local statut=$?
    [ $statut -eq 0 ] || echoue "le programme finit avec le statut $statut"
    cmp -s "$TRAVAIL/ALARME.ecrit" "$DONNEES/ALARME" || echoue "le fichier des alarmes a changé"
}

# Sounds heard, in order: coucou.wav of the alarm on time at the first tick;
# one sound for both late alarms at the tick after the jump, papier.wav, the
# sound of the later one, much quieter than coucou.wav; nothing else.
verifie_sons() {
    local coucou papier seuil
    coucou=$(niveau_max_du_wav "$DONNEES/coucou.wav")
    papier=$(niveau_max_du_wav "$DONNEES/papier.wav")
    seuil=$(awk -v p="$papier" 'BEGIN { printf "%.5f", p / 3 }')
    sons_entendus "$seuil" > "$TRAVAIL/sons.txt"
    sox -t raw -r $FREQUENCE_ENREGISTREMENT -e signed -b 16 -c 1 "$ENREGISTREMENT" "$CAPTURES/enregistrement.wav"
    echo "sons entendus (début fin pic ; coucou.wav $coucou, papier.wav $papier) :"
    cat "$TRAVAIL/sons.txt"
    awk -v f="$T_FENETRE" -v saut="$T_SAUT" -v retard="$INSTANT_EN_RETARD" -v c="$coucou" -v p="$papier" '
        { deb[NR] = $1; pic[NR] = $3 }
        END {
            if (NR != 2) { print "ÉCHEC : " NR " sons au lieu de 2 (l'"'"'alarme à l'"'"'heure, un seul pour les alarmes en retard)"; exit 1 }
            if (deb[1] < f + 50 || deb[1] > f + 66) { print "ÉCHEC : l'"'"'alarme à l'"'"'heure sonne à t0+" deb[1] " s"; mauvais = 1 }
            if (pic[1] < c / 2) { print "ÉCHEC : l'"'"'alarme à l'"'"'heure n'"'"'est pas coucou.wav (pic " pic[1] ")"; mauvais = 1 }
            if (deb[2] < saut || deb[2] > retard + 1) { print "ÉCHEC : le son des alarmes en retard à t0+" deb[2] " s, attendu entre t0+" saut " et le message"; mauvais = 1 }
            if (pic[2] > c / 4 || pic[2] < p / 2) { print "ÉCHEC : le son des alarmes en retard n'"'"'est pas papier.wav, celui de la dernière (pic " pic[2] ")"; mauvais = 1 }
            exit mauvais
        }' "$TRAVAIL/sons.txt" >&2 || echoue "les sons entendus ne sont pas ceux attendus"
}

termine() {
    local statut=$?
    arrete_tout
    if [ -n "${TRAVAIL:-}" ]; then
        cp "$TRAVAIL"/*.log "$CAPTURES/" 2> /dev/null
        rm -rf "$TRAVAIL"
    fi
    exit $statut
}
trap termine EXIT

exige_outils
exige_outils_du_bus
prepare_dossiers
ecrit_lecteur
demarre_xvfb
demarre_gestionnaire_de_fenetres
demarre_bus_d_accessibilite
demarre_pulseaudio
demarre_enregistrement
lance_programme
alarme_a_l_heure
saut_d_horloge
alarmes_en_retard
rien_de_plus
quitte
arrete_enregistrement
verifie_sons
echo "alarmes en retard : réussi (à l'heure à t0+$INSTANT_A_L_HEURE s, saut à t0+$T_SAUT s, en retard à t0+$INSTANT_EN_RETARD s)"
