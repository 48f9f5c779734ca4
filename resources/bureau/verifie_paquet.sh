#!/bin/bash
# Passes the Debian package through lintian, installs it on this machine
# (root: apt-get), starts the installed organiser through its desktop entry's
# command under Xvfb with a new home, checks the first start, then removes the
# package again.
#   bash resources/bureau/verifie_paquet.sh [tavelorn_*.deb] [folder for the screenshots]
# Keeps the package installed with GARDE_PAQUET=1.
set -euo pipefail

racine="$(cd "$(dirname "$0")/../.." && pwd)"
paquet="$(readlink -f "${1:-$(ls "$racine"/build/tavelorn_*.deb | tail -1)}")"
sortie="$(mkdir -p "${2:-$PWD/verification-paquet}" && cd "${2:-$PWD/verification-paquet}" && pwd)"
entree=/usr/share/applications/fr.tavelorn.Tavelorn.desktop
echecs=0

verifie() {
    local quoi="$1"; shift
    if "$@"; then
        echo "ok      $quoi"
    else
        echo "ÉCHEC   $quoi"
        echecs=$((echecs + 1))
    fi
}

# Name of the saint of that day in a SAINTmm file: bytes 6.. of record day-1, up to the zero.
saint_du_jour() {
    local fichier="$1" jour="$2"
    dd if="$fichier" bs=1 skip=$(( (10#$jour - 1) * 37 + 6 )) count=31 status=none | tr -d '\0' | iconv -f WINDOWS-1252 -t UTF-8
}

capture() {
    local fenetre="$1" nom="$2"
    eval "$(xdotool getwindowgeometry --shell "$fenetre")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$sortie/$nom"
}

verifie "accepté par lintian" bash "$racine/resources/bureau/verifie_lintian.sh" "$paquet"
apt-get install -y "$paquet" > "$sortie/apt-install.log" 2>&1
verifie "paquet installé" test "$(dpkg-query -W -f '${Status}' tavelorn)" = "install ok installed"
verifie "entrée de bureau valide" desktop-file-validate "$entree"
verifie "métadonnées AppStream valides" appstreamcli validate --no-net /usr/share/metainfo/fr.tavelorn.Tavelorn.metainfo.xml
verifie "page de manuel" test -s /usr/share/man/man1/tavelorn.1.gz
verifie "licence et historique" test -s /usr/share/doc/tavelorn/copyright -a -s /usr/share/doc/tavelorn/changelog.gz
verifie "icônes" test -s /usr/share/icons/hicolor/256x256/apps/tavelorn.png -a -s /usr/share/icons/hicolor/16x16/apps/tavelorn.png

maison="$(mktemp -d)"
affichage_fd="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3> "$affichage_fd" > /dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$affichage_fd" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$affichage_fd")"
finit() {
    [ -n "${programme:-}" ] && kill "$programme" 2> /dev/null || true
    kill "$xvfb" 2> /dev/null || true
    rm -rf "$maison" "$affichage_fd"
    if [ "${GARDE_PAQUET:-0}" != 1 ]; then
        apt-get remove -y tavelorn > "$sortie/apt-remove.log" 2>&1 || true
    fi
}
trap finit EXIT

# The command of the desktop entry, field codes removed, in a new home.
commande="$(sed -n 's/^Exec=//p' "$entree" | sed 's/ %[a-zA-Z]//g')"
env -i PATH=/usr/bin:/bin HOME="$maison" DISPLAY="$DISPLAY" LANG=C.UTF-8 sh -c "exec $commande" > "$sortie/programme.log" 2>&1 &
programme=$!

fenetre="$(timeout 30 xdotool search --sync --name '^TAVELORN 2.32$' | head -1 || true)"
verifie "fenêtre principale" test -n "$fenetre"
[ -n "$fenetre" ] || exit 1
sleep 2
capture "$fenetre" bureau.png

donnees="$maison/.local/share/tavelorn"
for fichier in DOC.HLP coucou.wav papier.wav; do
    verifie "$fichier dans le dossier des données" cmp -s "/usr/share/tavelorn/$fichier" "$donnees/$fichier"
done
verifie "douze fichiers des saints" test "$(ls "$donnees"/SAINT[01][0-9] | wc -l)" -eq 12
verifie "février de 29 jours" test "$(stat -c %s "$donnees/SAINT02")" -eq $((29 * 37))
saint="$(saint_du_jour "$donnees/SAINT$(date +%m)" "$(date +%d)")"
echo "        saint du jour : « $saint » (voir $sortie/bureau.png)"
verifie "saint du jour non vide" test -n "$saint"

xdotool windowactivate --sync "$fenetre" 2> /dev/null || xdotool windowfocus --sync "$fenetre"
xdotool key --window "$fenetre" F1
aide="$(timeout 15 xdotool search --sync --name '^Aide de TAVELORN' | head -1 || true)"
verifie "aide ouverte par F1" test -n "$aide"
if [ -n "$aide" ]; then
    sleep 1
    capture "$aide" aide.png
fi

kill -TERM "$programme"
wait "$programme" || true
programme=
verifie "fermeture par SIGTERM" test -s "$donnees/TAV.CFG"

echo "captures : $sortie"
[ "$echecs" -eq 0 ]
