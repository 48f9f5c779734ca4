#!/usr/bin/env bash
# The parts of the reliability suite that need builds of their own:
#  - the libFuzzer targets of the record readers and of the sync's parsers
#    (clang, ASan + UBSan), each run 14 s, or 10 min with TAVELORN_NOCTURNE=1;
#  - every test of the project built with AddressSanitizer and
#    UndefinedBehaviorSanitizer and run by CTest (test_coupures nightly only,
#    the end-to-end run not at all).
# Prints one line of figures per area; fails on any crash, report or failure.
#   bash fiabilite.sh              everything
#   bash fiabilite.sh construit    the two builds alone, run nothing
#   bash fiabilite.sh fuzz         the figures of the ordinary run, then the
#                                  fuzzing (built first if need be)
#   bash fiabilite.sh sanitiseurs  the sanitizer run (built first if need be)
set -euo pipefail
racine="$(cd "$(dirname "$0")/../.." && pwd)"
fuzz="$racine/build-fuzz"
asan="$racine/build-asan"
duree=14
[ "${TAVELORN_NOCTURNE:-0}" = 1 ] && duree=600
coeurs="$(nproc)"
sanitiseurs="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
lecteurs=(agenda saint alarme config multistatus evenements carte)

# The figures of the reliability tests that the ordinary run just passed.
figures_du_ctest() {
    local journal_ctest="$racine/build/Testing/Temporary/LastTest.log"
    [ -f "$journal_ctest" ] && grep -o "fiabilité [^:]*:.*" "$journal_ctest" | sort -u
    return 0
}

construit_fuzz() {
    cmake -S "$racine" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELORN_FUZZ=ON -DTAVELORN_DURCISSEMENT=OFF \
        -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_CXX_FLAGS="$sanitiseurs -fsanitize=fuzzer-no-link" >/dev/null
    cmake --build "$fuzz" -j"$coeurs" --target "${lecteurs[@]/#/fuzz_}" graines_synchro >/dev/null
}

construit_sanitiseurs() {
    cmake -S "$racine" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DTAVELORN_DURCISSEMENT=OFF \
        -DCMAKE_CXX_FLAGS="-O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" >/dev/null
    cmake --build "$asan" -j"$coeurs" >/dev/null
}

# One reader after the other: two at once would share the cores and each
# run fewer inputs in its time.
lance_fuzz() {
    local lecteur corpus journal n executions=0
    "$fuzz/tests/reliability/graines_synchro" "$fuzz/corpus"
    for lecteur in "${lecteurs[@]}"; do
        corpus="$fuzz/corpus/$lecteur"
        mkdir -p "$corpus"
        journal="$fuzz/fuzz_$lecteur.log"
        if ! "$fuzz/tests/reliability/fuzz_$lecteur" -max_total_time="$duree" -max_len=4096 \
                -artifact_prefix="$fuzz/plantage_$lecteur-" "$corpus" >"$journal" 2>&1; then
            tail -40 "$journal"
            echo "fiabilité fuzz: $lecteur a planté, voir $journal"
            exit 1
        fi
        n="$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$journal")"
        executions=$((executions + ${n:-0}))
    done
    echo "fiabilité fuzz: exécutions $executions"
}

lance_sanitiseurs() {
    # Slow unwinding: a stack through a library without frame pointers would
    # otherwise end in an unknown frame, out of reach of the suppressions.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:verify_asan_link_order=0:fast_unwind_on_malloc=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$racine/tests/reliability/lsan.supp:print_suppressions=0"
    cd "$asan"
    # An instrumented program starts some ten times slower: the end-to-end scripts
    # widen their time limits by this factor.
    export TAVELORN_LENTEUR=10
    # The strace runs start some 700 sanitized processes, the killed syncs
    # some 60: nightly only. The end-to-end run keeps its own timings for an
    # uninstrumented program.
    local exclus="bout_en_bout|test_coupures|coupures_synchro"
    [ "${TAVELORN_NOCTURNE:-0}" = 1 ] && exclus="bout_en_bout"
    if ctest --output-on-failure -j"$coeurs" -E "^($exclus)\$" >"$asan/ctest.log" 2>&1; then
        echo "fiabilité sanitiseurs: $(grep -c 'Test *#' "$asan/ctest.log") programmes de test, rapports ASan/UBSan 0"
    else
        grep -E 'ERROR: |runtime error|FAIL!|Failed|ÉCHEC' "$asan/ctest.log" | head -40
        echo "fiabilité sanitiseurs: échec, voir $asan/ctest.log"
        exit 1
    fi
}

case "${1:-tout}" in
    construit) construit_fuzz; construit_sanitiseurs ;;
    fuzz) figures_du_ctest; construit_fuzz; lance_fuzz ;;
    sanitiseurs) construit_sanitiseurs; lance_sanitiseurs ;;
    tout) figures_du_ctest; construit_fuzz; lance_fuzz; construit_sanitiseurs; lance_sanitiseurs ;;
    *) echo "usage : fiabilite.sh [construit|fuzz|sanitiseurs]" >&2; exit 2 ;;
esac
