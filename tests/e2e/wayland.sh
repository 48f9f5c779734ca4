#!/usr/bin/env bash
# The organiser in a Wayland session: weston with XWayland, weston being the
# X window manager, and the program started by its launcher in a fresh data
# directory with only WAYLAND_DISPLAY and DISPLAY to go by. Through XWayland
# it must keep its placements (the general menu where the desk puts it) and
# save on "Quitter". With no X display it still starts as a Wayland client,
# says so on standard error, and saves on SIGTERM.
#
# weston runs in a bare X server rather than on its headless backend: that
# one has no seat, and XWayland 22 dies of the first pointer motion without
# one. Here the pointer is weston's, and the clicks reach XWayland from the
# compositor, as on a desktop.
#
# Usage: wayland.sh <launcher> <output folder for the logs>
set -uo pipefail
export LC_ALL=C.UTF-8

LANCEUR=$1
SORTIES=$2
ICI="$(cd "$(dirname "$0")" && pwd)"

echoue() {
    echo "ÉCHEC : $*" >&2
    [ -n "${AFFICHAGE_XVFB:-}" ] && DISPLAY=$AFFICHAGE_XVFB import -window root "$SORTIES/echec.png" 2> /dev/null
    exit 1
}

source "$ICI/environnement.sh"
source "$ICI/souris_clavier.sh"
source "$ICI/octets_attendus.sh"

# Client places of the desk's words and of the menu's "Annuler", as
# bout_en_bout.sh clicks them.
MOT_MENU_X=240 MOT_QUITTER_X=359 MOTS_Y=438
ANNULER_X=66 ANNULER_Y=204
SOCLE_WAYLAND=tavelorn-e2e
# weston's screen, smaller than the bare X server's so that the pointer can
# leave it.
LARGEUR=960 HAUTEUR=720
ecarts=0

for outil in Xvfb weston Xwayland xdotool xwininfo xprop iconv cmp od ps; do
    command -v "$outil" > /dev/null || echoue "outil absent : $outil (bash setup/paquets.sh tests l'installe)"
done

prepare_dossiers() {
    rm -rf "$SORTIES"
    mkdir -p "$SORTIES"
    TRAVAIL=$(mktemp -d /tmp/tav-wayland.XXXXXX)
    # The compositor's socket lives here, private as a session's own.
    export XDG_RUNTIME_DIR="$TRAVAIL/execution"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
}

# weston's window sits in the top-left corner of the bare X server, so a
# place on the Wayland screen is the same place in the X server. weston picks
# a free display for XWayland and names it in its log; XWayland itself
# starts at the first X client.
demarre_weston() {
    AFFICHAGE_XVFB=$DISPLAY
    weston --no-config --backend=x11-backend.so --use-pixman --width=$LARGEUR --height=$HAUTEUR --idle-time=0 \
        --xwayland --socket="$SOCLE_WAYLAND" > "$TRAVAIL/weston.log" 2>&1 &
    pids_a_arreter+=("$!")
    local essai affichage=""
    for essai in $(seq 100); do
        affichage=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$TRAVAIL/weston.log")
        [ -n "$affichage" ] && [ -S "$XDG_RUNTIME_DIR/$SOCLE_WAYLAND" ] && break
        sleep 0.1
    done
    [ -n "$affichage" ] || echoue "weston n'offre pas XWayland : $(cat "$TRAVAIL/weston.log")"
    export DISPLAY=$affichage
    for essai in $(seq 100); do
        timeout 2 xwininfo -root > /dev/null 2>&1 && return
        sleep 0.1
    done
    echoue "XWayland ne répond pas sur $DISPLAY : $(cat "$TRAVAIL/weston.log")"
}

# weston moves its pointer by the steps it sees from where the pointer
# entered its window: entering again at the place clicked makes the place
# exact whatever weston saw before.
clique_par_weston() {
    DISPLAY=$AFFICHAGE_XVFB xdotool mousemove $((LARGEUR + 20)) $((HAUTEUR + 20))
    sleep 0.2
    DISPLAY=$AFFICHAGE_XVFB xdotool mousemove $((FX + $1)) $((FY + $2))
    sleep 0.2
    DISPLAY=$AFFICHAGE_XVFB xdotool click 1
    sleep 0.3
}

# As a session starts it: the display variables are the session's alone and
# no platform is forced.
lance() {
    local donnees=$1 journal=$2
    shift 2
    mkdir -p "$donnees"
    : > "$journal"
    env -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE -u DISPLAY WAYLAND_DISPLAY="$SOCLE_WAYLAND" "$@" \
        "$LANCEUR" "$donnees" > "$journal" 2>&1 &
    PROGRAMME=$!
    pids_a_arreter+=("$PROGRAMME")
}

attends_fin() {
    local essai
    for essai in $(seq 100); do
        est_vivant "$PROGRAMME" || break
        sleep 0.1
    done
    est_vivant "$PROGRAMME" && echoue "le programme tourne encore après $1"
    wait "$PROGRAMME" || echoue "le programme finit en erreur après $1 : $(cat "$2")"
}

AVERTISSEMENT_WAYLAND="^TAVELORN : .*Wayland"

# weston tells no frame sizes (_NET_FRAME_EXTENTS); the desk's frame is where
# the program asked for it, once the client area is seen just inside it.
# weston may show a new window at a place of its own for an instant before
# it applies the asked one: the place is read again for a while.
cadre_du_bureau() {
    local essai
    read -r MCX MCY <<< "$(xprop -id "$FENETRE" WM_NORMAL_HINTS | sed -n 's/.*user specified location: \([0-9-]*\), \([0-9-]*\).*/\1 \2/p')"
    [ "$MCX,$MCY" = "$(((LARGEUR - 411) / 2)),$(((HAUTEUR - 455) / 2))" ] ||
        echoue "le bureau demande sa place à ${MCX:-?},${MCY:-?}, pas au centre de l'écran"
    for essai in $(seq 30); do
        [ $((FX - MCX)) -ge 0 ] && [ $((FX - MCX)) -le 40 ] && [ $((FY - MCY)) -ge 0 ] && [ $((FY - MCY)) -le 60 ] &&
            return
        sleep 0.1
        prend_fenetre "$FENETRE"
    done
    echoue "le bureau est à $FX,$FY, loin de la place demandée $MCX,$MCY"
}

# The menu is frameless: its client area is its place.
menu_general() {
    clique_par_weston $MOT_MENU_X $MOTS_Y
    attends_fenetre_de_taille 132 232 5
    local attendu="$((MCX + 168)),$((MCY + 210))"
    if [ "$FX,$FY" != "$attendu" ]; then
        echo "ÉCART : le menu général est à $FX,$FY, attendu à $attendu" >&2
        ecarts=$((ecarts + 1))
    fi
    # Wherever it stands, its own "Annuler" closes it; the desk's "Quitter"
    # then tells whether it did.
    clique_par_weston $ANNULER_X $ANNULER_Y
    sleep 0.5
}

# What a start and a quit leave without any typing: the launcher's files, the
# configuration with its defaults, and the page of the day.
verifie_donnees() {
    local donnees=$1 jour=$2 nom presents
    local attendus="$jour.ENG $jour.TAV DOC.HLP SAINT01 SAINT02 SAINT03 SAINT04 SAINT05 SAINT06 SAINT07 SAINT08 SAINT09 SAINT10 SAINT11 SAINT12 TAV.CFG coucou.wav papier.wav "
    presents=$(cd "$donnees" && ls -A | tr '\n' ' ')
    [ "$presents" = "$attendus" ] || echoue "$donnees contient « $presents », attendu « $attendus »"
    mkdir -p "$TRAVAIL/attendu"
    config_par_defaut "$donnees/" > "$TRAVAIL/attendu/TAV.CFG"
    fichier_texte "" > "$TRAVAIL/attendu/$jour.TAV"
    agenda_vide > "$TRAVAIL/attendu/$jour.ENG"
    for nom in TAV.CFG "$jour.TAV" "$jour.ENG"; do
        cmp -s "$TRAVAIL/attendu/$nom" "$donnees/$nom" ||
            echoue "$nom de $donnees : $(diff <(od -A x -t x1z "$TRAVAIL/attendu/$nom") <(od -A x -t x1z "$donnees/$nom") | head -10)"
    done
}

par_xwayland() {
    local donnees="$TRAVAIL/donnees" journal="$TRAVAIL/programme.log" jour
    jour=$(date +%d_%m_%y)
    lance "$donnees" "$journal" DISPLAY="$DISPLAY"
    # Found among the windows of XWayland: an X client.
    attends_fenetre "TAVELORN 2.32"
    local bureau=$FENETRE
    cadre_du_bureau
    sleep 1
    menu_general
    prend_fenetre "$bureau"
    clique_par_weston $MOT_QUITTER_X $MOTS_Y
    attends_fin "« Quitter »" "$journal"
    grep -q "$AVERTISSEMENT_WAYLAND" "$journal" && echoue "par XWayland, le programme se croit sans X : $(cat "$journal")"
    verifie_donnees "$donnees" "$jour"
}

# The protocol log of the Wayland client shows its desk window by its title.
wayland_seul() {
    local donnees="$TRAVAIL/donnees-wayland" journal="$TRAVAIL/programme-wayland.log" jour essai
    local fenetre='xdg_toplevel@[0-9]*\.set_title("TAVELORN 2.32")'
    jour=$(date +%d_%m_%y)
    lance "$donnees" "$journal" WAYLAND_DEBUG=client
    for essai in $(seq 150); do
        grep -q "$fenetre" "$journal" && break
        sleep 0.1
    done
    grep -q "$fenetre" "$journal" ||
        echoue "pas de fenêtre Wayland « TAVELORN 2.32 » : $(grep -v '^\[' "$journal" | head -20)"
    [ "$(grep -c "$AVERTISSEMENT_WAYLAND" "$journal")" -eq 1 ] ||
        echoue "sans X, pas une ligne pour dire que les fenêtres peuvent être mal placées : $(grep -v '^\[' "$journal" | head -20)"
    sleep 1
    kill -TERM "$PROGRAMME"
    attends_fin "SIGTERM" "$journal"
    verifie_donnees "$donnees" "$jour"
}

termine() {
    local statut=$?
    arrete_tout
    if [ -n "${TRAVAIL:-}" ]; then
        cp "$TRAVAIL"/*.log "$SORTIES/" 2> /dev/null
        rm -rf "$TRAVAIL"
    fi
    exit $statut
}
trap termine EXIT

prepare_dossiers
demarre_xvfb
demarre_weston
par_xwayland
wayland_seul
[ $ecarts -eq 0 ] || echoue "$ecarts placement(s) perdu(s) sous Wayland"
echo "wayland : réussi"
