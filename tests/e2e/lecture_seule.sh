#!/usr/bin/env bash
# A data folder the user may read and not write, as a user meets it: a copy
# of root's (the run, as root, starts the program as nobody), or, run by a
# user, the user's own folder without the write right; its help file was left
# out. The program, started by its launcher in a bare X server with a window
# manager, says at start-up that the files are shown read-only; typing on the
# page and changing a bell are refused, the help installed with the program
# opens, the alarm still comes at its minute, "Quitter" ends it at once, and
# the folder is left byte for byte as it was.
#
# Usage: lecture_seule.sh <launcher> <output folder for the screenshots>
set -uo pipefail
export LC_ALL=C.UTF-8

LANCEUR=$1
CAPTURES=$2
ICI="$(cd "$(dirname "$0")" && pwd)"
BIBLIOTHEQUE_FAKETIME=${BIBLIOTHEQUE_FAKETIME:-/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1}
# The alarm of 10:01 comes at the first minute check, a minute after the start.
FAUX_DEPART="2026-12-14 10:00:20"
NOBODY=65534

echoue() {
    echo "ÉCHEC : $*" >&2
    [ -s "${TRAVAIL:-}/programme.log" ] && tail -20 "$TRAVAIL/programme.log" >&2
    [ -n "${DISPLAY:-}" ] && import -window root "$CAPTURES/echec.png" 2> /dev/null
    exit 1
}

source "$ICI/environnement.sh"
source "$ICI/souris_clavier.sh"
source "$ICI/octets_attendus.sh"

instant() {
    awk -v t0="$T0" -v t="$(date +%s.%N)" 'BEGIN { printf "%.1f", t - t0 }'
}

saints_du_mois() {
    local jour
    for jour in $(seq -w 1 31); do
        if [ "$jour/$1" = 14/12 ]; then
            fiche_saint "$jour/$1" "Odile"
        else
            fiche_saint "$jour/$1" ""
        fi
    done
}

# Every file the desk reads.
ecrit_le_dossier() {
    local mois
    config_par_defaut "$DONNEES/" > "$DONNEES/TAV.CFG"
    for mois in 01 02 03 04 05 06 07 08 09 10 11 12; do
        saints_du_mois "$mois" > "$DONNEES/SAINT$mois"
    done
    fichier_texte $'Rendez-vous\r\nchez Paul' > "$DONNEES/14_12_26.TAV"
    fiche_agenda "" "" "Dentiste" "" "" "" "" "" "" "" "" "" "" 0 1 0 0 0 0 0 0 0 0 0 0 0 > "$DONNEES/14_12_26.ENG"
    fichier_texte "Liste des courses" > "$DONNEES/TAV"
    fiche_alarme 10:01 "Appeler Paul" 1 1 "" 0 "$DONNEES/coucou.wav" > "$DONNEES/ALARME"
    local partage
    partage="$(dirname "$(dirname "$LANCEUR")")/donnees"
    cp "$partage/coucou.wav" "$partage/papier.wav" "$DONNEES/"
}

prepare_dossiers() {
    rm -rf "$CAPTURES"
    mkdir -p "$CAPTURES"
    TRAVAIL=$(mktemp -d /tmp/tav-ls.XXXXXX)
    chmod 755 "$TRAVAIL"
    DONNEES="$TRAVAIL/donnees"
    mkdir -p "$DONNEES"
    ecrit_le_dossier
    if [ "$(id -u)" -eq 0 ]; then
        chmod 644 "$DONNEES"/*
        RAISON="car il appartient à root"
        COMME_L_UTILISATEUR=(setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups)
        mkdir -m 700 "$TRAVAIL/maison"
        chown "$NOBODY:$NOBODY" "$TRAVAIL/maison"
    else
        chmod 444 "$DONNEES"/*
        chmod 555 "$DONNEES"
        RAISON="car il est protégé en écriture"
        COMME_L_UTILISATEUR=()
        mkdir -m 700 "$TRAVAIL/maison"
    fi
    photographie > "$TRAVAIL/avant.txt"
}

# Names, sizes, modes, owners, times and bytes of everything in the folder,
# and the folder's own time, which any file created or removed would change.
photographie() {
    (cd "$DONNEES" && stat -c '%n %a %U %y' . && ls -lA --time-style=full-iso && sha256sum -- * .[!.]* 2> /dev/null)
}

lance_programme() {
    T0=$(date +%s.%N)
    "${COMME_L_UTILISATEUR[@]}" env -u QT_QPA_PLATFORM TZ=UTC HOME="$TRAVAIL/maison" \
        XDG_RUNTIME_DIR="$TRAVAIL/maison" PULSE_SERVER=unix:/nonexistent \
        FAKETIME="@$FAUX_DEPART" FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$BIBLIOTHEQUE_FAKETIME" \
        "$LANCEUR" "$DONNEES" > "$TRAVAIL/programme.log" 2>&1 &
    PROGRAMME=$!
    pids_a_arreter+=($PROGRAMME)
    attends_fenetre "TAVELORN 2.32"
    BUREAU=$FENETRE
}

# The one box of start-up, an information over the desk: it is read, then
# closed.
avis_de_demarrage() {
    attends_fenetre "TAVELORN V2.32"
    capture 01-avis-de-demarrage
    touche Return
    attends_disparition "TAVELORN V2.32"
}

# Typing on the memo and in a slot changes nothing.
frappe_refusee() {
    prend_fenetre "$BUREAU"
    clique $((11 + 18 + 60)) $((147 + 80 + 100))
    tape "xyz"
    touche Return
    clique $((11 + 250 + 50)) $((147 + 23 + 5))
    tape "abc"
    capture 02-page-en-lecture-seule
}

# A double click on 09h00 would change its bell: a box names the file.
cloche_refusee() {
    prend_fenetre "$BUREAU"
    double_clique $((11 + 218 + 12)) $((147 + 22 + 18 + 6))
    attends_fenetre "TAVELORN V2.32"
    capture 03-cloche-refusee
    touche Return
    attends_disparition "TAVELORN V2.32"
}

# F1 on the desk: the folder has no help of its own.
aide_installee() {
    prend_fenetre "$BUREAU"
    clique 200 80
    touche F1
    attends_fenetre "Aide de TAVELORN V2.32"
    capture 04-aide
    prend_fenetre "$BUREAU"
    clique 200 80
}

alarme_a_l_heure() {
    attends_fenetre_de_taille 231 161 90
    capture 05-alarme
    # The window is mapped before it takes clicks.
    sleep 0.5
    clique $((82 + 35)) $((122 + 8))
    attends_disparition_de_taille 231 161
}

quitte() {
    prend_fenetre "$BUREAU"
    local debut essai
    debut=$(instant)
    clique 359 438
    for essai in $(seq 30); do
        est_vivant "$PROGRAMME" || break
        sleep 0.1
    done
    est_vivant "$PROGRAMME" && echoue "le programme tourne encore 3 s après « Quitter »"
    wait "$PROGRAMME"
    local statut=$?
    [ $statut -eq 0 ] || echoue "le programme finit avec le statut $statut"
    echo "« Quitter » à t0+$debut s, fini à t0+$(instant) s"
}

dossier_intact() {
    photographie > "$TRAVAIL/apres.txt"
    diff "$TRAVAIL/avant.txt" "$TRAVAIL/apres.txt" > "$TRAVAIL/difference.txt" ||
        echoue "le dossier a changé : $(cat "$TRAVAIL/difference.txt")"
}

termine() {
    local statut=$?
    arrete_tout
    if [ -n "${TRAVAIL:-}" ]; then
        cp "$TRAVAIL"/*.log "$TRAVAIL"/*.txt "$CAPTURES/" 2> /dev/null
        rm -rf "$TRAVAIL"
    fi
    exit $statut
}
trap termine EXIT

exige_outils
command -v setpriv > /dev/null || echoue "outil absent : setpriv"
prepare_dossiers
demarre_xvfb
demarre_gestionnaire_de_fenetres
lance_programme
avis_de_demarrage
frappe_refusee
cloche_refusee
aide_installee
alarme_a_l_heure
quitte
dossier_intact
echo "lecture seule : réussi ($RAISON)"
