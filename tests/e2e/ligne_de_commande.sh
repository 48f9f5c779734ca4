#!/usr/bin/env bash
# The command line a new user tries first, on the launcher and on the program
# alike: the help and the version on standard output with status 0, an
# unknown option refused in one French line with status 2, and none of them
# creating anything; a data folder whose name begins with "-" opens.
#
# Usage: ligne_de_commande.sh <launcher> <program>
set -uo pipefail
export LC_ALL=C.UTF-8

LANCEUR=$(readlink -f "$1")
PROGRAMME=$(readlink -f "$2")

echoue() {
    echo "ÉCHEC : $*" >&2
    exit 1
}

TRAVAIL=$(mktemp -d /tmp/tav-commande.XXXXXX)
trap 'rm -rf "$TRAVAIL"' EXIT
export HOME="$TRAVAIL/maison"
export XDG_DATA_HOME="$HOME/donnees"
export XDG_CONFIG_HOME="$HOME/config"
export XDG_RUNTIME_DIR="$TRAVAIL/execution"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME/ici" && mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$HOME/ici"

inventaire() {
    find "$HOME" "$XDG_RUNTIME_DIR" | sort
}

# Runs a command from an empty folder; its status, output and errors are kept.
lance() {
    local avant
    avant=$(inventaire)
    timeout 20 "$@" > "$TRAVAIL/sortie" 2> "$TRAVAIL/erreurs"
    STATUT=$?
    [ "$(inventaire)" = "$avant" ] || echoue "« $* » a créé : $(comm -13 <(echo "$avant") <(inventaire) | tr '\n' ' ')"
}

for commande in "$LANCEUR" "$PROGRAMME"; do
    lance "$commande" --help
    [ $STATUT -eq 0 ] || echoue "$commande --help finit avec le statut $STATUT : $(cat "$TRAVAIL/erreurs")"
    [ ! -s "$TRAVAIL/erreurs" ] || echoue "$commande --help écrit sur l'erreur : $(cat "$TRAVAIL/erreurs")"
    grep -q "^Usage : tavelorn" "$TRAVAIL/sortie" || echoue "$commande --help : $(head -3 "$TRAVAIL/sortie")"
    for option in --exporter-ics --demarrage-automatique --synchronisation --synchroniser --help --version; do
        grep -q -- "$option" "$TRAVAIL/sortie" || echoue "$commande --help ne dit rien de $option"
    done

    lance "$commande" --version
    [ $STATUT -eq 0 ] || echoue "$commande --version finit avec le statut $STATUT"
    [ "$(cat "$TRAVAIL/sortie")" = "TAVELORN 2.32" ] || echoue "$commande --version : $(cat "$TRAVAIL/sortie")"

    for option in --bogus -x --help=oui; do
        lance "$commande" "$option"
        [ $STATUT -eq 2 ] || echoue "$commande $option finit avec le statut $STATUT"
        [ ! -s "$TRAVAIL/sortie" ] || echoue "$commande $option écrit : $(cat "$TRAVAIL/sortie")"
        [ "$(wc -l < "$TRAVAIL/erreurs")" -eq 1 ] && grep -q "^TAVELORN : option inconnue « $option »" "$TRAVAIL/erreurs" ||
            echoue "$commande $option dit : $(cat "$TRAVAIL/erreurs")"
    done
done

# The sync's malformed commands: status 2, one reason and the usage, nothing made.
for commande in "--synchronisation" "--synchronisation http://127.0.0.1:9/" "--synchronisation ftp://127.0.0.1/ alice" \
                "--synchronisation http://127.0.0.1:9/ alice . de-trop" "--synchroniser --bogus" \
                "--synchroniser --renvoyer --accepter-suppressions" "--synchroniser un deux"; do
    # shellcheck disable=SC2086
    lance "$PROGRAMME" $commande < /dev/null
    [ $STATUT -eq 2 ] || echoue "tavelorn $commande finit avec le statut $STATUT : $(cat "$TRAVAIL/erreurs")"
    grep -q "^tavelorn : " "$TRAVAIL/erreurs" && grep -q "^usage : tavelorn --synchronis" "$TRAVAIL/erreurs" ||
        echoue "tavelorn $commande dit : $(cat "$TRAVAIL/erreurs")"
done

# A desk open on the folder: the command line's sync is the desk's, which
# knows no password yet and says so.
"$PROGRAMME" > "$TRAVAIL/bureau.log" 2>&1 &
bureau=$!
for _ in $(seq 200); do
    [ -e "$HOME/ici/TAV.CFG" ] && break
    sleep 0.1
done
printf 'TAVELORN SYNCHRONISATION 1\nadresse\thttp://127.0.0.1:9/\nutilisateur\talice\nagenda\t/alice/agenda/\n' > SYNCHRO.CFG
echo "secret" | timeout 20 "$PROGRAMME" --synchroniser > "$TRAVAIL/sortie" 2> "$TRAVAIL/erreurs"
STATUT=$?
kill -TERM $bureau
wait $bureau
[ $STATUT -eq 1 ] && grep -q "^tavelorn : le bureau attend le mot de passe de la synchronisation" "$TRAVAIL/erreurs" ||
    echoue "--synchroniser sur un bureau ouvert : statut $STATUT, $(cat "$TRAVAIL/erreurs")"
rm -f SYNCHRO.CFG

# Folders named like options, given after "--": each opens, and is filled.
for nom in -journal - -- --help --exporter-ics; do
    "$LANCEUR" -- "$nom" > "$TRAVAIL/bureau.log" 2>&1 &
    bureau=$!
    for _ in $(seq 200); do
        [ -e "$HOME/ici/$nom/TAV.CFG" ] && break
        kill -0 $bureau 2> /dev/null || break
        sleep 0.1
    done
    [ -e "$HOME/ici/$nom/TAV.CFG" ] || echoue "le dossier « $nom » ne s'ouvre pas : $(cat "$TRAVAIL/bureau.log")"
    kill -TERM $bureau
    wait $bureau || echoue "le bureau du dossier « $nom » finit avec le statut $?"
done
echo "ligne de commande : réussi"
