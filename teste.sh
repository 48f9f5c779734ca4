#!/usr/bin/env bash
# Builds the organiser and runs every test.
set -euo pipefail
racine="$(cd "$(dirname "$0")" && pwd)"
bash "$racine/setup/construit.sh" tests
cd "$racine/build"
ctest --output-on-failure -j"$(nproc)"
bash "$racine/tests/reliability/fiabilite.sh"
