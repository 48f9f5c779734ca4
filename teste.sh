#!/usr/bin/env bash
# Builds the organiser and runs every test, then prints how long each stage
# took, also when one fails.
set -euo pipefail
racine="$(cd "$(dirname "$0")" && pwd)"
fiabilite="$racine/tests/reliability/fiabilite.sh"

durees=()
en_minutes() {
    echo "$(($1 / 60)) min $(($1 % 60)) s"
}

# etape NOM COMMANDE...: one stage, its duration kept whatever its outcome.
etape() {
    local nom=$1 debut=$SECONDS statut=0
    shift
    "$@" || statut=$?
    durees+=("$nom $(en_minutes $((SECONDS - debut)))$([ $statut -eq 0 ] || echo " (échec)")")
    return $statut
}

fond=
termine() {
    [ -n "$fond" ] && kill -- -"$fond" 2>/dev/null
    local duree
    for duree in "${durees[@]}"; do
        echo "durée : $duree"
    done
    echo "durée : totale $(en_minutes $SECONDS)"
}
trap termine EXIT

lance_ctest() (
    cd "$racine/build" && ctest --output-on-failure -j"$(nproc)"
)

# The builds of the reliability suite run during the tests, in the idle
# scheduling class: they only take the time the tests leave, most of it
# while end-to-end runs wait on their clocks, and never a test's core.
construit_fiabilite() {
    local debut=$SECONDS statut=0
    chrt --idle 0 bash "$fiabilite" construit >"$racine/build/construction_fiabilite.log" 2>&1 || statut=$?
    echo "$((SECONDS - debut))" >"$racine/build/duree_construction_fiabilite"
    return $statut
}

attends_construction_fiabilite() {
    local statut=0
    wait "$fond" || statut=$?
    fond=
    durees+=("constructions fuzz et sanitiseurs, en fond pendant les tests $(en_minutes "$(cat "$racine/build/duree_construction_fiabilite")")")
    [ $statut -eq 0 ] || tail -40 "$racine/build/construction_fiabilite.log"
    return $statut
}

etape "paquets" bash "$racine/setup/paquets.sh" execution tests
etape "construction" bash "$racine/setup/construit.sh" tests
# Its own process group, so that a failed run stops the whole build.
set -m
construit_fiabilite &
fond=$!
set +m
etape "tests" lance_ctest
etape "attente de ces constructions après les tests" attends_construction_fiabilite
etape "fuzzing" bash "$fiabilite" fuzz
etape "tests sous sanitiseurs" bash "$fiabilite" sanitiseurs
