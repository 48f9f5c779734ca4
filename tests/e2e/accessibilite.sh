#!/usr/bin/env bash
# The organiser as a screen reader meets it, through the accessibility bus
# (AT-SPI): the program started by its launcher in a fresh data directory,
# in a bare X server, on a session bus of the run's own with Debian's
# accessibility bus. The corners, the agenda slots and the calculator keys
# are found by their names and the clock tells the time; a slot is written
# and "Jour suivant" pressed through the bus, and the files say that the
# page was saved and the next day's page shown. "Menu Général" pressed
# through the bus answers at once and leaves the menu open.
#
# Usage: accessibilite.sh <launcher> <output folder for the logs>
set -uo pipefail
export LC_ALL=C.UTF-8

ICI="$(cd "$(dirname "$0")" && pwd)"
source "$ICI/environnement.sh"
# A session bus of the run's own: the accessibility bus it leads to, and the
# applications registered there, are this run's alone.
dans_un_bus_de_session_prive "$@"

LANCEUR=$1
SORTIES=$2
BIBLIOTHEQUE_FAKETIME=${BIBLIOTHEQUE_FAKETIME:-/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1}
# Debian's own Python, the one python3-pyatspi is installed for.
PYTHON=/usr/bin/python3
# A Monday: the next day's page is Tuesday the 15th.
FAUX_DEPART="2026-12-14 10:00:00"

echoue() {
    echo "ÉCHEC : $*" >&2
    # What the program said is the first thing to read when it never showed up.
    [ -s "${TRAVAIL:-}/programme.log" ] && tail -40 "$TRAVAIL/programme.log" >&2
    [ -n "${DISPLAY:-}" ] && import -window root "$SORTIES/echec.png" 2> /dev/null
    exit 1
}

source "$ICI/octets_attendus.sh"

for outil in Xvfb xdotool cmp iconv "$LANCEUR_DU_BUS" "$PYTHON"; do
    command -v "$outil" > /dev/null || echoue "outil absent : $outil (bash setup/paquets.sh tests l'installe)"
done
"$PYTHON" -c 'import pyatspi' 2> /dev/null || echoue "python3-pyatspi absent (bash setup/paquets.sh tests l'installe)"
[ -r "$BIBLIOTHEQUE_FAKETIME" ] || echoue "libfaketime absente : $BIBLIOTHEQUE_FAKETIME"

rm -rf "$SORTIES"
mkdir -p "$SORTIES"
TRAVAIL=$(mktemp -d /tmp/tav-a11y.XXXXXX)
DONNEES="$TRAVAIL/donnees"
mkdir -p "$DONNEES"
termine() {
    arrete_tout
    cp "$TRAVAIL"/*.log "$SORTIES"/ 2> /dev/null
    rm -rf "$TRAVAIL"
}
trap termine EXIT

demarre_xvfb
demarre_bus_d_accessibilite

env -u QT_QPA_PLATFORM TZ=UTC QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    FAKETIME="@$FAUX_DEPART" FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$BIBLIOTHEQUE_FAKETIME" \
    "$LANCEUR" "$DONNEES" > "$TRAVAIL/programme.log" 2>&1 &
PROGRAMME=$!
pids_a_arreter+=($PROGRAMME)

# The screen reader's part: everything by name and role, nothing by place.
"$PYTHON" - > "$TRAVAIL/lecteur.log" 2>&1 << 'FIN' || echoue "lecture par le bus : $(cat "$TRAVAIL/lecteur.log")"
import os
import sys
import time

import pyatspi


def echoue(message):
    sys.exit(message)


def attends(trouve, quoi, delai=20):
    fin = time.monotonic() + delai
    while time.monotonic() < fin:
        resultat = trouve()
        if resultat:
            return resultat
        time.sleep(0.2)
    echoue(quoi + " jamais vu sur le bus")


def bureau():
    for application in pyatspi.Registry.getDesktop(0):
        for fenetre in application or []:
            if fenetre is not None and fenetre.name == "TAVELORN 2.32":
                return fenetre
    return None


def controle(racine, nom, role):
    return pyatspi.utils.findDescendant(racine, lambda n: n is not None and n.name == nom and n.getRole() == role)


def bouton(racine, nom):
    trouve = controle(racine, nom, pyatspi.ROLE_PUSH_BUTTON)
    if trouve is None:
        echoue("bouton « %s » absent" % nom)
    if trouve.queryAction().nActions < 1:
        echoue("« %s » ne s'actionne pas" % nom)
    return trouve


fenetre = attends(bureau, "le bureau")
for nom in ["Jour précédent", "Jour suivant", "sept", "plus", "égal", "effacer", "Bloc-Notes", "Menu Général"]:
    bouton(fenetre, nom)
creneaux = []
for heure in range(8, 21):
    nom = "Agenda %02dh00" % heure
    creneau = pyatspi.utils.findDescendant(fenetre, lambda n: n is not None and n.name == nom)
    if creneau is None or not creneau.getState().contains(pyatspi.STATE_EDITABLE):
        echoue("créneau « %s » absent ou non modifiable" % nom)
    creneaux.append(creneau)

horloge = controle(fenetre, "Horloge", pyatspi.ROLE_LABEL)
if horloge is None or not horloge.description.startswith("10:0"):
    echoue("l'horloge ne dit pas l'heure : %s" % (horloge.description if horloge else "absente"))

creneaux[0].queryEditableText().setTextContents("Dentiste")
bouton(fenetre, "Jour suivant").queryAction().doAction(0)
attends(lambda: controle(fenetre, "Mardi ", pyatspi.ROLE_LABEL), "le nom du mardi")
# The day's square is a button: it opens the month calendar.
carre = attends(lambda: controle(fenetre, "15", pyatspi.ROLE_PUSH_BUTTON), "la date du 15")
if carre.queryAction().getName(0) != "Aller à une date" and carre.description != "Aller à une date":
    echoue("le carré du jour ne dit pas qu'il mène à une date")
if creneaux[0].queryText().getText(0, -1) != "":
    echoue("le créneau de 08h00 du 15 n'est pas vide")

# A press that opens a modal window gives the reader its hand back at once,
# and the window stays open until the user closes it.
programme = fenetre.getApplication()


def menu_ouvert():
    annuler = controle(programme, "Annuler", pyatspi.ROLE_PUSH_BUTTON)
    return annuler if annuler is not None and annuler.getState().contains(pyatspi.STATE_SHOWING) else None


debut = time.monotonic()
try:
    bouton(fenetre, "Menu Général").queryAction().doAction(0)
except Exception as erreur:
    echoue("la pression de « Menu Général » est restée sans réponse : %s" % erreur)
duree = time.monotonic() - debut
if duree > int(os.environ.get("TAVELORN_LENTEUR", "1")):
    echoue("la pression de « Menu Général » a retenu le lecteur %.1f s" % duree)
attends(menu_ouvert, "le menu général")
time.sleep(1.5)
annuler = menu_ouvert()
if annuler is None:
    echoue("le menu général s'est refermé de lui-même")
annuler.queryAction().doAction(0)
attends(lambda: not menu_ouvert(), "le menu général refermé")
FIN

# The page left was saved before the next one came, and the next one read.
cmp <(fiche_agenda "Dentiste" "" "" "" "" "" "" "" "" "" "" "" "" 0 0 0 0 0 0 0 0 0 0 0 0 0) "$DONNEES/14_12_26.ENG" ||
    echoue "14_12_26.ENG ne porte pas le créneau écrit par le bus"
cmp <(fichier_texte "") "$DONNEES/14_12_26.TAV" || echoue "14_12_26.TAV n'est pas le mémo vide enregistré"
cmp <(agenda_vide) "$DONNEES/15_12_26.ENG" || echoue "15_12_26.ENG n'est pas l'agenda vide du jour suivant"
echo "accessibilité : bureau, créneaux et touches trouvés par leur nom, « Jour suivant » et « Menu Général » actionnés"
