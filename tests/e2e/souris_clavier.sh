# Sourced by bout_en_bout.sh: the user's hands and eyes. Places are client
# pixels of a window whose client area starts at (FX, FY); the window
# manager's frame around it is BG, BD, BH, BB pixels wide on the left, right,
# top and bottom, and the program places frames, not client areas.

clique() {
    xdotool mousemove $((FX + $1)) $((FY + $2)) click 1
    sleep 0.3
}

double_clique() {
    xdotool mousemove $((FX + $1)) $((FY + $2)) click --repeat 2 --delay 80 1
    sleep 0.4
}

# Letters that are not on the X server's US keys go through the keys that
# ajoute_lettres_francaises gave them, pressed by name (xdotool's own typing
# gives capitals such as É as small letters). At xdotool's pace the program
# loses about one accented letter in twenty; held a moment, with a pause on
# either side, none was lost in hundreds.
declare -A TOUCHES_DES_LETTRES=(
    [é]=eacute [è]=egrave [ê]=ecircumflex [ë]=ediaeresis [à]=agrave [â]=acircumflex [ç]=ccedilla
    [ù]=ugrave [û]=ucircumflex [î]=icircumflex [ï]=idiaeresis [ô]=ocircumflex [œ]=oe [€]=EuroSign
    [É]=shift+eacute [È]=shift+egrave [Ê]=shift+ecircumflex [Ë]=shift+ediaeresis [À]=shift+agrave
    [Â]=shift+acircumflex [Ç]=shift+ccedilla [Ù]=shift+ugrave [Û]=shift+ucircumflex
    [Î]=shift+icircumflex [Ï]=shift+idiaeresis [Ô]=shift+ocircumflex [Œ]=OE)

presse_posement() {
    sleep 0.3
    xdotool keydown "$1"
    sleep 0.05
    xdotool keyup "$1"
    sleep 0.3
}

tape() {
    local texte=$1 morceau="" i c
    for ((i = 0; i < ${#texte}; i++)); do
        c=${texte:i:1}
        if [ -n "${TOUCHES_DES_LETTRES[$c]:-}" ]; then
            [ -n "$morceau" ] && xdotool type --delay 25 "$morceau"
            morceau=""
            presse_posement "${TOUCHES_DES_LETTRES[$c]}"
        else
            morceau+=$c
        fi
    done
    [ -n "$morceau" ] && xdotool type --delay 25 "$morceau"
    sleep 0.2
}

touche() {
    xdotool key "$@"
    sleep 0.2
}

# Replaces what an edit holds: a click to focus it, then select all and type.
remplace_texte() {
    clique "$1" "$2"
    touche ctrl+a
    tape "$3"
}

capture() {
    import -window root "$CAPTURES/$1.png"
    echo "t0+$(instant) s : $1"
}

# Waits for the visible window whose title is exactly $1 and makes it the
# reference of the next clicks.
attends_fenetre() {
    local id essai
    for essai in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | tail -1)
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || echoue "fenêtre « $1 » jamais vue"
    prend_fenetre "$id"
}

# Borderless windows share the application's title; their size tells them apart.
attends_fenetre_de_taille() {
    local largeur=$1 hauteur=$2 delai=$3 id essai WINDOW X Y WIDTH HEIGHT SCREEN
    for essai in $(seq $((delai * 10))); do
        for id in $(xdotool search --onlyvisible --name '' 2> /dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$id")"
            if [ "$WIDTH" -eq "$largeur" ] && [ "$HEIGHT" -eq "$hauteur" ]; then
                prend_fenetre "$id"
                return
            fi
        done
        sleep 0.1
    done
    echoue "aucune fenêtre de ${largeur}x${hauteur} en ${delai} s"
}

# xdotool counts a reparented window's frame twice in its place; xwininfo
# gives the client area's true place on the screen.
prend_fenetre() {
    local infos
    infos=$(xwininfo -id "$1") || echoue "fenêtre $1 introuvable"
    FENETRE=$1
    FX=$(awk '/Absolute upper-left X/ { print $4 }' <<< "$infos")
    FY=$(awk '/Absolute upper-left Y/ { print $4 }' <<< "$infos")
    FL=$(awk '/^ *Width:/ { print $2 }' <<< "$infos")
    FH=$(awk '/^ *Height:/ { print $2 }' <<< "$infos")
    read -r BG BD BH BB <<< "$(bords "$1")"
}

# The frame the window manager drew around a window: left right top bottom.
bords() {
    local bords
    bords=$(xprop -id "$1" _NET_FRAME_EXTENTS 2> /dev/null | grep -oE '[0-9]+, [0-9]+, [0-9]+, [0-9]+$' | tr -d ',')
    echo "${bords:-0 0 0 0}"
}

# The frame's top-left corner, where the program puts it, and the client
# area's size.
verifie_place() {
    local attendu_x=$1 attendu_y=$2 largeur=$3 hauteur=$4 nom=$5
    local x=$((FX - BG)) y=$((FY - BH))
    [ "$x,$y,$FL,$FH" = "$attendu_x,$attendu_y,$largeur,$hauteur" ] ||
        echoue "$nom à $x,$y (${FL}x$FH), attendu à $attendu_x,$attendu_y (${largeur}x$hauteur)"
}

# Dialogs centre themselves on the desk's frame (MCX, MCY, MCL x MCH).
verifie_centre_sur_bureau() {
    verifie_place $((MCX + (MCL - $1) / 2)) $((MCY + (MCH - $2) / 2)) "$1" "$2" "$3"
}

attends_disparition() {
    local essai
    for essai in $(seq 50); do
        xdotool search --onlyvisible --name "^$1\$" > /dev/null 2>&1 || return 0
        sleep 0.1
    done
    echoue "la fenêtre « $1 » ne se ferme pas"
}

# The visible windows of a size, whatever their title: borderless windows
# share the application's. A window gone meanwhile is passed over.
fenetres_de_taille() {
    local id WINDOW X Y WIDTH HEIGHT SCREEN
    for id in $(xdotool search --onlyvisible --name '' 2> /dev/null); do
        WIDTH=0 HEIGHT=0
        eval "$(xdotool getwindowgeometry --shell "$id" 2> /dev/null)"
        [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "$2" ] && echo "$id"
    done
}

# A window of that size gone, seen twice: a search that met a window closing
# meanwhile may come back empty once.
attends_disparition_de_taille() {
    local essai vide=0
    for essai in $(seq 50); do
        if fenetres_de_taille "$1" "$2" | grep -q .; then
            vide=0
        elif [ $((++vide)) -ge 2 ]; then
            return 0
        fi
        sleep 0.1
    done
    echoue "la fenêtre de $1x$2 ne se ferme pas"
}

fenetres_visibles() {
    local id
    for id in $(xdotool search --onlyvisible --name '' 2> /dev/null); do
        xdotool getwindowname "$id"
    done | sort
}

# Pixels of a pure-looking red (the default colour of the current hour) in a
# screen rectangle of a screenshot.
pixels_rouges() {
    convert "$CAPTURES/$1.png" -crop "$4x$5+$2+$3" +repage txt:- |
        awk -F'[(),]' 'NR > 1 && $3 + 0 > 170 && $4 + 0 < 90 && $5 + 0 < 90 { n++ } END { print n + 0 }'
}
