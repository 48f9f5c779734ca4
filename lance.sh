#!/usr/bin/env bash
# Builds the organiser and starts it in a ready data directory:
# the folder given, or ${XDG_DATA_HOME:-$HOME/.local/share}/tavelorn.
set -euo pipefail
racine="$(cd "$(dirname "$0")" && pwd)"
bash "$racine/setup/construit.sh"

donnees="${1:-${XDG_DATA_HOME:-$HOME/.local/share}/tavelorn}"
mkdir -p "$donnees"
for fichier in DOC.HLP coucou.wav papier.wav; do
    [ -e "$donnees/$fichier" ] || cp "$racine/build/donnees/$fichier" "$donnees/$fichier"
done
cd "$donnees"
exec "$racine/build/tavelorn"
