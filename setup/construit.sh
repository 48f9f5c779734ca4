#!/usr/bin/env bash
# Installs what is missing and builds into build/.
#   bash setup/construit.sh           the organiser alone
#   bash setup/construit.sh tests     with what the tests need, benchmarks included
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
options=()
if [ "${1:-}" = tests ]; then
    bash "$racine/setup/paquets.sh" execution tests
    options=(-DTAVELORN_MESURES=ON)
else
    bash "$racine/setup/paquets.sh" execution
fi
cmake -S "$racine" -B "$racine/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$racine/build" -j"$(nproc)"
