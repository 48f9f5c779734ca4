#!/usr/bin/env bash
# Builds the organiser and starts it through its launcher, in a ready data
# directory: the folder given, or ${XDG_DATA_HOME:-$HOME/.local/share}/tavelorn.
set -euo pipefail
racine="$(cd "$(dirname "$0")" && pwd)"
bash "$racine/setup/construit.sh"
exec "$racine/build/lanceur/tavelorn" "$@"
