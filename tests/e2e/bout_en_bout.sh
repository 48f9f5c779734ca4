#!/usr/bin/env bash
# The organiser as a user meets it: started by its launcher in a fresh data
# directory, in a bare X server, with a sound server whose output we record
# and a clock set by libfaketime. Everything is done with the X mouse and
# keyboard; the data files are then compared byte by byte with what the
# record layouts say, and the recording is checked for the bell, the alarm
# and the built-in chime of a missing sound file.
#
# Usage: bout_en_bout.sh <launcher> <output folder for the screenshots>
set -uo pipefail
export LC_ALL=C.UTF-8

LANCEUR=$1
CAPTURES=$2
ICI="$(cd "$(dirname "$0")" && pwd)"
BIBLIOTHEQUE_FAKETIME=${BIBLIOTHEQUE_FAKETIME:-/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1}

# The program's clock starts here and runs on. The hour turns 27 s after the
# start: the page turns that would see the new hour are done by then, and
# the first 30 s tick, with its timer's coarse slack, falls after it.
FAUX_DEPART="2026-12-14 09:59:33"
FIN_DES_PAGES=24
FIN_DES_DIALOGUES=54

echoue() {
    echo "ÉCHEC : $*" >&2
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

attends_instant() {
    local reste
    reste=$(awk -v t0="$T0" -v cible="$1" -v t="$(date +%s.%N)" 'BEGIN { r = t0 + cible - t; printf "%.2f", (r > 0 ? r : 0) }')
    sleep "$reste"
}

# A step that must be over before the clock reaches a given second.
exige_avant() {
    local maintenant
    maintenant=$(instant)
    awk -v m="$maintenant" -v limite="$1" 'BEGIN { exit !(m < limite) }' ||
        echoue "$2 fini à t0+$maintenant s, au-delà de t0+$1 s : la machine est trop lente pour ce scénario"
}

prepare_dossiers() {
    rm -rf "$CAPTURES"
    mkdir -p "$CAPTURES"
    # Short on purpose: sound paths live in 60-character fields.
    TRAVAIL=$(mktemp -d /tmp/tav-e2e.XXXXXX)
    DONNEES="$TRAVAIL/donnees"
    mkdir -p "$DONNEES"
    # A sound of the user's, chosen for an alarm and then lost; the copy
    # comes from the folder the launcher takes its own sounds from.
    cp "$(dirname "$(dirname "$LANCEUR")")/donnees/coucou.wav" "$DONNEES/disparu.wav"
}

lance_programme() {
    date_le_debut_de_l_enregistrement
    T0=$(date +%s.%N)
    env -u QT_QPA_PLATFORM TZ=UTC FAKETIME="@$FAUX_DEPART" FAKETIME_DONT_FAKE_MONOTONIC=1 \
        LD_PRELOAD="$BIBLIOTHEQUE_FAKETIME" \
        "$LANCEUR" "$DONNEES" > "$TRAVAIL/programme.log" 2>&1 &
    PROGRAMME=$!
    pids_a_arreter+=($PROGRAMME)
    attends_fenetre "TAVELORN 2.32"
    T_FENETRE=$(instant)
    MX=$FX MY=$FY BUREAU=$FENETRE
    MCX=$((FX - BG)) MCY=$((FY - BH)) MCL=$((411 + BG + BD)) MCH=$((455 + BH + BB))
    verifie_place $(((1024 - 411) / 2)) $(((768 - 455) / 2)) 411 455 "le bureau"
    saints_du_premier_demarrage
    sleep 1
}

# The launcher gave every month its saints from the calendar of name days;
# what the user then changes is checked against these first files.
saints_du_premier_demarrage() {
    mkdir -p "$TRAVAIL/premiers"
    local mois
    for mois in 01 02 03 04 05 06 07 08 09 10 11 12; do
        [ -s "$DONNEES/SAINT$mois" ] || echoue "le lanceur n'a pas créé SAINT$mois"
        cp "$DONNEES/SAINT$mois" "$TRAVAIL/premiers/"
    done
    [ "$(stat -c %s "$DONNEES/SAINT02")" -eq $((29 * 37)) ] || echoue "SAINT02 n'a pas 29 fiches"
    # Today's record (14/12) must name someone, so the day page shows a saint.
    dd if="$DONNEES/SAINT12" bs=37 skip=13 count=1 status=none | cut -b 7- | tr -d '\0' | grep -q . \
        || echoue "pas de saint le 14/12 après le premier démarrage"
}

bureau() {
    prend_fenetre "$BUREAU"
}

# Client places of the desk: the day page panel lies at (11, 147).
CRENEAU_X=311
creneau_y() { echo $((147 + 23 + 18 * ($1 - 1) + 8)); }
heure_y() { echo $((147 + 22 + 18 * ($1 - 1) + 7)); }
HEURE_X=$((11 + 218 + 15))
MEMO_X=69 MEMO_Y=247
CORNE_GAUCHE_X=$((11 + 1 + 17)) CORNE_DROITE_X=$((11 + 349 + 17)) CORNE_Y=$((147 + 248 + 10))
MOT_BLOC_X=86 MOT_MENU_X=240 MOT_QUITTER_X=359 MOTS_Y=438
# The day's square, which opens the month calendar.
CARRE_X=$((11 + 110 + 25)) CARRE_Y=$((147 + 18 + 22))

page_du_jour() {
    capture 01-bureau
    clique $MEMO_X $MEMO_Y
    tape "Réunion à 10h"
    touche Return
    tape "Apporter le café"
    # Tab leaves the memo for the first slot, "08h00".
    touche Tab
    tape "Café avec Noël"
    clique $CRENEAU_X "$(creneau_y 3)"
    tape "Réunion équipe"
    double_clique $HEURE_X "$(heure_y 3)"
    capture 02-page-du-jour-cloche-10h
    verifie_heure_courante 02-page-du-jour-cloche-10h 2
    # A double click on the corner turns one day: the files of the 16th
    # must never appear.
    double_clique $CORNE_DROITE_X $CORNE_Y
    clique $CRENEAU_X "$(creneau_y 5)"
    tape "Dentiste"
    capture 03-jour-suivant
    clique $CORNE_GAUCHE_X $CORNE_Y
    sleep 0.5
    capture 04-retour-au-jour
    exige_avant $FIN_DES_PAGES "les tours de page"
}

ouvre_menu() {
    bureau
    clique $MOT_MENU_X $MOTS_Y
    attends_fenetre_de_taille 132 232 5
    verifie_place $((MCX + 168)) $((MCY + 210)) 132 232 "le menu général"
    MENU=$FENETRE
}

menu() {
    prend_fenetre "$MENU"
}

mot_du_menu_y() {
    case $1 in
        Saint) echo 23 ;; Alarme) echo 60 ;; Configuration) echo 97 ;;
        Aide) echo 132 ;; "A propos") echo 168 ;; Annuler) echo 204 ;;
    esac
}

choisit_dans_menu() {
    menu
    clique 66 "$(mot_du_menu_y "$1")"
}

editeur_des_saints() {
    choisit_dans_menu Saint
    attends_fenetre "SAINT A FETER"
    verifie_centre_sur_bureau 247 319 "l'éditeur des saints"
    # Each showing starts on the 1st of January.
    remplace_texte $((6 + 100)) $((56 + 12)) "Ste Éloïse"
    capture 06-saints
    clique $((158 + 41)) $((268 + 23))
    attends_disparition "SAINT A FETER"
}

# The Qt file dialog takes the typed name; its completer may eat the first
# Return, so Return is pressed until the dialog has gone.
choisit_son() {
    clique $((10 + 8 + 125)) $((272 + 22 + 11))
    attends_fenetre "Ouvrir"
    tape "$1"
    sleep 0.5
    local essai
    for essai in 1 2 3; do
        xdotool search --onlyvisible --name '^Ouvrir$' > /dev/null 2>&1 || break
        touche Return
        sleep 0.5
    done
    attends_disparition "Ouvrir"
    prend_fenetre "$SAISIE"
    # A click on the dialog's bare background closes a completer list left behind.
    clique 280 360
}

saisit_alarme() {
    local heure=$1 texte=$2 afficher=$3 son=$4 nom_capture=$5
    prend_fenetre "$LISTE"
    clique $((7 + 26)) $((254 + 22))
    attends_fenetre "SAISIE DE L'ALARME"
    verifie_centre_sur_bureau 316 399 "la saisie d'alarme"
    SAISIE=$FENETRE
    [ -n "$nom_capture" ] && capture "$nom_capture"
    remplace_texte $((10 + 8 + 28)) $((6 + 24 + 12)) "$heure"
    remplace_texte $((10 + 8 + 140)) $((66 + 18 + 30)) "$texte"
    [ "$afficher" = oui ] && clique $((10 + 8 + 7)) $((66 + 84 + 8))
    [ -n "$son" ] && choisit_son "$son"
    capture "09-saisie-${heure/:/h}"
    clique $((114 + 44)) $((338 + 23))
    attends_disparition "SAISIE DE L'ALARME"
}

liste_des_alarmes() {
    choisit_dans_menu Alarme
    attends_fenetre "ALARME D'HORLOGE"
    verifie_centre_sur_bureau 275 307 "la liste des alarmes"
    LISTE=$FENETRE
    capture 07-liste-alarmes-vide
    saisit_alarme 10:00 "Réunion à 10h" oui "" 08-saisie-alarme-nouvelle
    saisit_alarme 10:01 "Sans fichier" oui disparu.wav ""
    prend_fenetre "$LISTE"
    capture 10-liste-deux-alarmes
    clique $((172 + 48)) $((254 + 22))
    attends_disparition "ALARME D'HORLOGE"
}

configuration() {
    choisit_dans_menu Configuration
    attends_fenetre "CONFIGURATION"
    verifie_centre_sur_bureau 245 407 "la configuration"
    capture 11-configuration
    clique $((73 + 49)) $((352 + 23))
    attends_disparition "CONFIGURATION"
}

a_propos() {
    choisit_dans_menu "A propos"
    attends_fenetre_de_taille 324 215 5
    verifie_centre_sur_bureau 324 215 "la fenêtre A propos"
    sleep 0.7
    capture 12-a-propos
    # The picture, away from the logo and the texts, closes the window.
    clique 250 40
    sleep 0.3
    ! fenetres_de_taille 324 215 | grep -q . || echoue "la fenêtre A propos reste ouverte"
}

# The help window is closed as a user closes it, by the window manager's
# Alt+F4, with the menu still open under it.
aide() {
    choisit_dans_menu Aide
    attends_fenetre "Aide de TAVELORN V2.32"
    sleep 0.5
    capture 13-aide
    xdotool windowactivate --sync "$FENETRE" key alt+F4
    attends_disparition "Aide de TAVELORN V2.32"
}

# Only the hour label of the current slot is red on today's page.
verifie_heure_courante() {
    local nom=$1 courant=$2 k rouges
    for k in $((courant - 1)) $courant $((courant + 1)); do
        rouges=$(pixels_rouges "$nom" $((MX + HEURE_X - 15)) $((MY + $(heure_y $k) - 7)) 30 14)
        if [ $k -eq $courant ] && [ "$rouges" -lt 20 ]; then
            echoue "$nom : le créneau courant $k n'est pas en rouge"
        elif [ $k -ne $courant ] && [ "$rouges" -ne 0 ]; then
            echoue "$nom : le créneau $k est en rouge, seul $courant devrait l'être"
        fi
    done
}

menu_general() {
    ouvre_menu
    capture 05-menu
    editeur_des_saints
    liste_des_alarmes
    configuration
    a_propos
    aide
    choisit_dans_menu Annuler
    sleep 0.5
    ! fenetres_de_taille 132 232 | grep -q . || echoue "le menu reste ouvert après « Annuler »"
    capture 14-bureau-apres-menu
    # The sound chosen for the second alarm disappears before it rings.
    rm "$DONNEES/disparu.wav"
    exige_avant $FIN_DES_DIALOGUES "le menu et ses dialogues"
}

# Sizes of the visible windows named exactly $1.
tailles_des_fenetres() {
    local id
    for id in $(xdotool search --onlyvisible --name '' 2> /dev/null); do
        [ "$(xdotool getwindowname "$id")" = "$1" ] &&
            xdotool getwindowgeometry "$id" | awk '/Geometry/ { print $2 }'
    done
}

# The first 30 s tick after the hour has rung the 10h00 bell and moved the
# current hour's colour to its slot.
cloche_sonnee() {
    attends_instant "$(awk -v f="$T_FENETRE" 'BEGIN { print f + 34 }')"
    capture 15-apres-la-cloche
    verifie_heure_courante 15-apres-la-cloche 3
}

# The 10:00 alarm fires at the second minute tick, about 60 s after start.
# Its message is left open, as over lunch.
message_d_alarme() {
    attends_fenetre_de_taille 231 161 35
    verifie_place $((MCX + (MCL - 231) / 2)) $((MCY + 220)) 231 161 "le message d'alarme"
    MESSAGE=$FENETRE
    INSTANT_MESSAGE=$(instant)
    sleep 0.3
    capture 16-message-alarme
}

# The 10:01 alarm, whose file is gone, rings at the third minute tick while
# the first message is still open: its chime in its minute, no error box,
# and its text once the first is acknowledged.
carillon_sans_erreur() {
    attends_instant "$(awk -v f="$T_FENETRE" 'BEGIN { print f + 128 }')"
    # The desk and the first message only, which bears the application's
    # title as an error box would: its size tells it apart.
    local visibles
    visibles=$(fenetres_visibles | grep -v -e '^$' -e '^Openbox$' | tr '\n' '|')
    [ "$visibles" = "TAVELORN 2.32|TAVELORN V2.32|" ] || echoue "fenêtres ouvertes après l'alarme sans fichier : $visibles"
    [ "$(tailles_des_fenetres "TAVELORN V2.32")" = 231x161 ] ||
        echoue "une fenêtre autre que le premier message est ouverte après l'alarme sans fichier"
    capture 18-apres-alarme-sans-fichier
    prend_fenetre "$MESSAGE"
    clique $((82 + 35)) $((122 + 8))
    sleep 0.5
    attends_fenetre_de_taille 231 161 5
    capture 19-second-message
    texte_du_message_change 16-message-alarme 19-second-message
    clique $((82 + 35)) $((122 + 8))
    sleep 0.3
    ! fenetres_de_taille 231 161 | grep -q . || echoue "le message d'alarme reste ouvert après « OK »"
    capture 20-apres-les-messages
    verifie_heure_courante 20-apres-les-messages 3
}

# The second message shows another text than the first: its label area differs.
texte_du_message_change() {
    local zone="185x97+$((FX + 25))+$((FY + 22))"
    cmp -s <(convert "$CAPTURES/$1.png" -crop "$zone" +repage rgb:-) \
        <(convert "$CAPTURES/$2.png" -crop "$zone" +repage rgb:-) &&
        echoue "le second message montre le texte du premier"
    return 0
}

# A double click on "Bloc-Notes" shows the note page, once.
bloc_notes() {
    bureau
    double_clique $MOT_BLOC_X $MOTS_Y
    sleep 0.5
    clique $((11 + 26 + 100)) $((147 + 56 + 50))
    tape "Penser à l'été"
    touche Return
    tape "Œufs, crème, 2 €"
    capture 17-bloc-notes
}

quitte() {
    bureau
    clique $MOT_QUITTER_X $MOTS_Y
    local essai
    for essai in $(seq 100); do
        est_vivant "$PROGRAMME" || break
        sleep 0.1
    done
    est_vivant "$PROGRAMME" && echoue "le programme tourne encore après « Quitter »"
    wait "$PROGRAMME"
    local statut=$?
    [ $statut -eq 0 ] || echoue "le programme finit avec le statut $statut : $(cat "$TRAVAIL/programme.log")"
}

ecarts=0

# Compares a data file with the bytes produced by a builder of octets_attendus.sh.
verifie_octets() {
    local nom=$1
    shift
    mkdir -p "$TRAVAIL/attendu"
    "$@" > "$TRAVAIL/attendu/$nom"
    if ! cmp -s "$TRAVAIL/attendu/$nom" "$DONNEES/$nom"; then
        echo "ÉCART dans $nom :" >&2
        diff <(od -A x -t x1z "$TRAVAIL/attendu/$nom") <(od -A x -t x1z "$DONNEES/$nom") | head -20 >&2
        ecarts=$((ecarts + 1))
    fi
}

agenda_du_14() {
    fiche_agenda "Café avec Noël" "" "Réunion équipe" "" "" "" "" "" "" "" "" "" "" \
        0 0 1 0 0 0 0 0 0 0 0 0 0
}

agenda_du_15() {
    fiche_agenda "" "" "" "" "Dentiste" "" "" "" "" "" "" "" "" \
        0 0 0 0 0 0 0 0 0 0 0 0 0
}

alarmes() {
    fiche_alarme 10:00 "Réunion à 10h" 1 1 14/12/2026 0 "${DONNEES}/coucou.wav"
    fiche_alarme 10:01 "Sans fichier" 1 1 14/12/2026 0 "${DONNEES}/disparu.wav"
}

# January as the launcher made it, with the first record renamed in the editor.
saints_de_janvier() {
    fiche_saint 01/01 "Ste Éloïse"
    tail -c +38 "$TRAVAIL/premiers/SAINT01"
}

verifie_fichiers() {
    verifie_octets 14_12_26.TAV fichier_texte $'Réunion à 10h\r\nApporter le café'
    verifie_octets 14_12_26.ENG agenda_du_14
    verifie_octets 15_12_26.TAV fichier_texte ""
    verifie_octets 15_12_26.ENG agenda_du_15
    verifie_octets ALARME alarmes
    verifie_octets TAV fichier_texte $'Penser à l\'été\r\nŒufs, crème, 2 €'
    verifie_octets TAV.CFG config_par_defaut "$DONNEES/"
    verifie_octets SAINT01 saints_de_janvier
    local mois
    for mois in 02 03 04 05 06 07 08 09 10 11 12; do
        verifie_octets SAINT$mois cat "$TRAVAIL/premiers/SAINT$mois"
    done
    local presents attendus
    presents=$(cd "$DONNEES" && ls -A | tr '\n' ' ')
    attendus="14_12_26.ENG 14_12_26.TAV 15_12_26.ENG 15_12_26.TAV ALARME DOC.HLP SAINT01 SAINT02 SAINT03 SAINT04 SAINT05 SAINT06 SAINT07 SAINT08 SAINT09 SAINT10 SAINT11 SAINT12 TAV TAV.CFG coucou.wav papier.wav "
    [ "$presents" = "$attendus" ] || { echo "ÉCART : le dossier contient « $presents », attendu « $attendus »" >&2; ecarts=$((ecarts + 1)); }
}

# Sounds heard after the page turns, in order: the 10h00 bell at the first
# 30 s tick, the 10:00 alarm at the second minute tick, the default chime of
# the lost file at the third; each window allows for the start-up time and
# the timers' slack. Nothing else may sound.
verifie_sons() {
    local reference seuil
    reference=$(niveau_max_du_wav "$DONNEES/coucou.wav")
    seuil=$(awk -v r="$reference" 'BEGIN { printf "%.5f", r / 10 }')
    sons_entendus "$seuil" | awk -v apres=$FIN_DES_PAGES '$1 >= apres' > "$TRAVAIL/sons.txt"
    sox -t raw -r $FREQUENCE_ENREGISTREMENT -e signed -b 16 -c 1 "$ENREGISTREMENT" "$CAPTURES/enregistrement.wav"
    echo "sons entendus après t0+$FIN_DES_PAGES s (début fin pic ; référence coucou.wav $reference) :"
    cat "$TRAVAIL/sons.txt"
    awk -v f="$T_FENETRE" -v r="$reference" '
        function attendu(nom, debut, fin, pic_min) {
            n++
            if (!(n in deb)) { print "ÉCHEC : " nom " jamais entendu"; mauvais = 1; return }
            if (deb[n] < debut || deb[n] > fin) { print "ÉCHEC : " nom " à t0+" deb[n] " s, attendu entre " debut " et " fin; mauvais = 1 }
            if (pic[n] < pic_min) { print "ÉCHEC : " nom " trop faible (" pic[n] " < " pic_min ")"; mauvais = 1 }
        }
        { deb[NR] = $1; pic[NR] = $3 }
        END {
            attendu("la cloche de 10h00", 27, f + 32.5, r / 2)
            attendu("l'"'"'alarme de 10:00", 56, f + 64, r / 2)
            attendu("le carillon de l'"'"'alarme sans fichier", 114, f + 127, 0.03)
            if (NR > 3) { print "ÉCHEC : " NR " sons au lieu de 3"; mauvais = 1 }
            exit mauvais
        }' "$TRAVAIL/sons.txt" >&2 || ecarts=$((ecarts + 1))
}

# A second, short start in a folder named outside Windows-1252, as a home in
# Polish or Greek: typed text and files where they belong, byte for byte;
# the default bell is named relative to the folder, which the records can
# hold. The clock is faked again so that the day's names are known.
DOSSIER_ETRANGER="dossier-łukasz-Ω"

dossier_hors_code_page() {
    local donnees="$TRAVAIL/$DOSSIER_ETRANGER"
    mkdir -p "$donnees"
    env -u QT_QPA_PLATFORM TZ=UTC FAKETIME="@2026-12-20 15:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1 \
        LD_PRELOAD="$BIBLIOTHEQUE_FAKETIME" \
        "$LANCEUR" "$donnees" > "$TRAVAIL/programme-etranger.log" 2>&1 &
    local programme=$!
    pids_a_arreter+=($programme)
    attends_fenetre "TAVELORN 2.32"
    # This desk is another program: its window is another window.
    BUREAU=$FENETRE
    sleep 1
    capture 21-dossier-etranger
    clique $MEMO_X $MEMO_Y
    tape "Été à Łeba"
    # A month ahead through the calendar of the day's square: the page of
    # the 20th is saved as a turn saves it, and the new page takes the typing.
    clique $CARRE_X $CARRE_Y
    sleep 0.5
    capture 22-calendrier-du-mois
    touche Next
    touche Return
    sleep 0.5
    bureau
    clique $MEMO_X $MEMO_Y
    tape "Galette"
    capture 23-page-choisie
    clique $MOT_QUITTER_X $MOTS_Y
    local essai
    for essai in $(seq 100); do
        est_vivant "$programme" || break
        sleep 0.1
    done
    est_vivant "$programme" && echoue "le programme du dossier étranger tourne encore après « Quitter »"
    wait "$programme" || echoue "le programme du dossier étranger finit en erreur : $(cat "$TRAVAIL/programme-etranger.log")"
    DONNEES=$donnees
    # The code page has no "Ł": the memo refused it as it was typed.
    verifie_octets 20_12_26.TAV fichier_texte "Été à eba"
    verifie_octets 20_12_26.ENG agenda_vide
    verifie_octets 20_01_27.TAV fichier_texte "Galette"
    verifie_octets 20_01_27.ENG agenda_vide
    verifie_octets TAV.CFG config_par_defaut ""
}

termine() {
    local statut=$?
    arrete_tout
    if [ -n "${TRAVAIL:-}" ]; then
        cp "$TRAVAIL"/*.log "$CAPTURES/" 2> /dev/null
        cp -r "$DONNEES" "$CAPTURES/donnees" 2> /dev/null
        rm -rf "$TRAVAIL"
    fi
    exit $statut
}
trap termine EXIT

exige_outils
prepare_dossiers
demarre_xvfb
demarre_gestionnaire_de_fenetres
ajoute_lettres_francaises
demarre_pulseaudio
demarre_enregistrement
lance_programme
page_du_jour
menu_general
cloche_sonnee
message_d_alarme
carillon_sans_erreur
bloc_notes
quitte
echo "scénario joué en $(instant) s (message d'alarme à t0+$INSTANT_MESSAGE s, bureau à t0+$T_FENETRE s)"
arrete_enregistrement
verifie_fichiers
verifie_sons
dossier_hors_code_page
[ $ecarts -eq 0 ] || echoue "$ecarts écart(s) entre ce que l'utilisateur a fait et ce que le programme a gardé ou joué"
echo "bout en bout : réussi"
