# Sourced by the end-to-end scripts: the X server, the sound server and the
# recorder of one run, each started privately and stopped by its own id.

# A missing tool must fail the run: a suite that skips proves nothing.
exige_outils() {
    local outil manquants=()
    for outil in Xvfb openbox xprop xwininfo xkbcomp xdotool import faketime pulseaudio parec pactl sox iconv awk cmp od ps; do
        command -v "$outil" > /dev/null || manquants+=("$outil")
    done
    [ -r "$BIBLIOTHEQUE_FAKETIME" ] || manquants+=("$BIBLIOTHEQUE_FAKETIME")
    [ ${#manquants[@]} -eq 0 ] || echoue "outils absents : ${manquants[*]} (bash setup/paquets.sh tests les installe)"
}

pids_a_arreter=()

# A session bus of the run's own: the accessibility bus it leads to, the
# applications registered there and any secret store are this run's alone.
# The script starts again inside it.
dans_un_bus_de_session_prive() {
    [ -n "${TAV_BUS_DE_SESSION_PRIVE:-}" ] && return
    command -v dbus-run-session > /dev/null || { echo "ÉCHEC : outil absent : dbus-run-session" >&2; exit 1; }
    TAV_BUS_DE_SESSION_PRIVE=1 exec dbus-run-session -- bash "$0" "$@"
}

LANCEUR_DU_BUS=/usr/libexec/at-spi-bus-launcher

demarre_bus_d_accessibilite() {
    "$LANCEUR_DU_BUS" --launch-immediately > "$TRAVAIL/bus.log" 2>&1 &
    pids_a_arreter+=($!)
}

arrete_tout() {
    local pid
    for pid in "${pids_a_arreter[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    for pid in "${pids_a_arreter[@]}"; do
        wait "$pid" 2> /dev/null || true
    done
}

# Xvfb picks a free display itself and tells us which one, so parallel
# runs never collide over a display number. Without -noreset it resets when
# its last client leaves (the check below), and a program connecting during
# that reset is refused.
demarre_xvfb() {
    local fichier_numero="$TRAVAIL/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$fichier_numero" \
        > "$TRAVAIL/xvfb.log" 2>&1 &
    pids_a_arreter+=($!)
    local essai
    for essai in $(seq 50); do
        [ -s "$fichier_numero" ] && break
        sleep 0.1
    done
    [ -s "$fichier_numero" ] || echoue "Xvfb n'a pas démarré : $(cat "$TRAVAIL/xvfb.log")"
    export DISPLAY=":$(tr -d '[:space:]' < "$fichier_numero")"
    xdotool getmouselocation > /dev/null 2>&1 || echoue "Xvfb ne répond pas sur $DISPLAY"
}

# A real window manager, as on a desktop: it reparents, decorates, stacks
# and gives the focus. Its own settings of the machine are left out.
# Once in a while openbox cannot open a display that every other client
# reaches; it is started again, up to three times.
demarre_gestionnaire_de_fenetres() {
    local lancement essai
    for lancement in 1 2 3; do
        XDG_CONFIG_HOME="$TRAVAIL/config" openbox --sm-disable \
            >> "$TRAVAIL/openbox.log" 2>&1 &
        local pid=$!
        pids_a_arreter+=($pid)
        for essai in $(seq 50); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && return
            kill -0 "$pid" 2> /dev/null || break
            sleep 0.1
        done
    done
    echoue "openbox n'a pas démarré : $(cat "$TRAVAIL/openbox.log")"
}

# A sound server of the run's own with one null sink; its monitor is what
# the program played, sample for sample.
demarre_pulseaudio() {
    local prive="$TRAVAIL/pulse"
    mkdir -p "$prive"
    SOCLE_PULSE="$prive/native"
    HOME="$prive" XDG_RUNTIME_DIR="$prive" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$SOCLE_PULSE" \
        -L "module-null-sink sink_name=e2e" \
        > "$TRAVAIL/pulseaudio.log" 2>&1 &
    pids_a_arreter+=($!)
    export PULSE_SERVER="unix:$SOCLE_PULSE"
    export PULSE_RUNTIME_PATH="$prive"
    local essai
    for essai in $(seq 50); do
        pactl info > /dev/null 2>&1 && break
        sleep 0.1
    done
    pactl info > /dev/null 2>&1 || echoue "PulseAudio n'a pas démarré : $(cat "$TRAVAIL/pulseaudio.log")"
    pactl set-default-sink e2e
}

# Mono 8 kHz is plenty for the level checks and keeps the file small.
demarre_enregistrement() {
    ENREGISTREMENT="$TRAVAIL/son.raw"
    parec -d e2e.monitor --latency-msec=50 --raw --format=s16le --rate=$FREQUENCE_ENREGISTREMENT --channels=1 \
        > "$ENREGISTREMENT" 2> "$TRAVAIL/parec.log" &
    ENREGISTREUR=$!
    pids_a_arreter+=($ENREGISTREUR)
    local essai
    for essai in $(seq 50); do
        [ -s "$ENREGISTREMENT" ] && break
        sleep 0.1
    done
    [ -s "$ENREGISTREMENT" ] || echoue "parec n'enregistre rien : $(cat "$TRAVAIL/parec.log")"
}

# The recording runs in real time: the bytes already written tell when its
# first sample was taken.
date_le_debut_de_l_enregistrement() {
    local octets maintenant
    octets=$(stat -c %s "$ENREGISTREMENT")
    maintenant=$(date +%s.%N)
    DEBUT_ENREGISTREMENT=$(awk -v m="$maintenant" -v o="$octets" -v f=$FREQUENCE_ENREGISTREMENT 'BEGIN { printf "%.3f", m - o / (2 * f) }')
}

arrete_enregistrement() {
    kill "$ENREGISTREUR" 2> /dev/null
    wait "$ENREGISTREUR" 2> /dev/null
}

# A child that has ended stays a zombie until waited for; kill -0 would still find it.
est_vivant() {
    local etat
    etat=$(ps -o stat= -p "$1" 2> /dev/null)
    [ -n "$etat" ] && [ "${etat#Z}" = "$etat" ]
}

# xdotool types a character missing from the keymap by binding it to a spare
# key for an instant; the program may read the map after it was taken back
# and lose the character, and capitals such as É come out small. So the
# French letters get keys of their own, small letter and capital as on a
# real keyboard, before anything is typed.
LETTRES_FRANCAISES="eacute:Eacute egrave:Egrave ecircumflex:Ecircumflex ediaeresis:Ediaeresis
    agrave:Agrave acircumflex:Acircumflex ccedilla:Ccedilla ugrave:Ugrave ucircumflex:Ucircumflex
    icircumflex:Icircumflex idiaeresis:Idiaeresis ocircumflex:Ocircumflex oe:OE EuroSign:EuroSign"

ajoute_lettres_francaises() {
    local carte="$TRAVAIL/clavier.xkb"
    xkbcomp -xkb "$DISPLAY" "$carte" 2> /dev/null || echoue "xkbcomp ne lit pas le clavier de $DISPLAY"
    local libres
    libres=$(comm -23 \
        <(awk '/^xkb_keycodes/,/^};/' "$carte" | grep -oE '^[[:space:]]*<(I|FK)[0-9]+>' | tr -d '[:space:]' | sed 's/></>\n</g' | sort -u) \
        <(awk '/^xkb_symbols/,/^};/' "$carte" | grep -oE 'key <[A-Z0-9]+>' | sed 's/key //' | sort -u))
    awk -v lettres="$LETTRES_FRANCAISES" -v libres="$(echo $libres)" '
        BEGIN { n = split(lettres, paires, /[[:space:]]+/); split(libres, touches, " ") }
        /^xkb_symbols/ { dans_symboles = 1 }
        dans_symboles && /^};/ {
            k = 0
            for (i = 1; i <= n; i++) {
                if (paires[i] == "") continue
                split(paires[i], casse, ":")
                if (!((k + 1) in touches)) { print "plus de touche libre" > "/dev/stderr"; exit 1 }
                printf "    key %s { type[Group1] = \"TWO_LEVEL\", [ %s, %s ] };\n", touches[++k], casse[1], casse[2]
            }
            dans_symboles = 0
        }
        { print }' "$carte" > "$carte.fr" || echoue "pas assez de touches libres pour les lettres françaises"
    xkbcomp "$carte.fr" "$DISPLAY" 2> "$TRAVAIL/xkbcomp.log" || echoue "xkbcomp ne charge pas le clavier : $(cat "$TRAVAIL/xkbcomp.log")"
}
