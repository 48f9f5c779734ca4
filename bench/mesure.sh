#!/usr/bin/env bash
# Builds in Release and prints one table: each figure of the organiser, its
# floor measured in the same run (interleaved, or side by side), the ratio of
# their medians and the target ratio. The machine may be busy: only the
# ratios mean something.
#   bash bench/mesure.sh            the full run (several minutes)
#   bash bench/mesure.sh --rapide   a quick look: 10 s of idle, 1,000 page turns, fewer runs,
#                                   one year synced instead of ten
# The floor of the private memory after many page turns is the same after 100.
# Build directory: $TAV_MESURE_BUILD, by default build-mesure/.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
construction="${TAV_MESURE_BUILD:-$racine/build-mesure}"

repos=60 tours=10000 demarrages=15 repetitions=9 annees_synchro=10 synchros=1
if [ "${1:-}" = --rapide ]; then
    repos=10 tours=1000 demarrages=5 repetitions=3 annees_synchro=1 synchros=1
fi

bash "$racine/setup/paquets.sh" execution mesure
cmake -S "$racine" -B "$construction" -DCMAKE_BUILD_TYPE=Release -DTAVELORN_MESURES=ON >/dev/null
cmake --build "$construction" -j"$(nproc)" --target tavelorn bench_bureau donnees_annee fenetre_minimale sonde \
    premier_son_bureau premier_son_minimal bench_images accueil_minimal donnees_synchro >/dev/null
bin="$construction/bench"
travail="$(mktemp -d "$construction/mesure-XXXXXX")"
journal="$travail/journal"
trap 'kill ${xvfb:-} ${pulse:-} ${bureau_ouvert:-} 2>/dev/null || true; rm -rf "$travail"' EXIT

mediane() {
    sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ---- In process: page turn, alarm check, purge ------------------------------

echo "Mesures en processus..." >&2
(cd "$travail" && "$bin/bench_bureau" --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>>"$journal") >"$travail/bench.csv"
en_processus() { # median real time, in ms, of a benchmark
    awk -F, -v nom="\"$1/real_time_median\"" '$1 == nom { print $3 }' "$travail/bench.csv"
}

echo "$tours tours de page..." >&2
read -r rss_avant rss_apres < <(cd "$travail" && "$bin/bench_bureau" --memoire "$tours" 2>>"$journal")

# ---- Whole processes under Xvfb: start-up, memory, idle CPU -------------------

exec 3>"$travail/affichage"
# -noreset: each program leaving would otherwise reset the server under the next.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 2>>"$journal" &
xvfb=$!
exec 3>&-
until [ -s "$travail/affichage" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$travail/affichage")" QT_QPA_PLATFORM=xcb

mkdir "$travail/modele_annee"
(cd "$travail/modele_annee" && "$bin/donnees_annee")

# One run: prints "start-up_ms idle_KiB peak_KiB cpu_ms". $1: minimale, accueil, vide or annee.
lance() {
    local dossier="$travail/donnees"
    rm -rf "$dossier"
    case "$1" in
        annee) cp -a "$travail/modele_annee" "$dossier" ;;
        synchro) # set up to sync, its server down
            cp -a "$travail/modele_annee" "$dossier"
            printf 'TAVELORN SYNCHRONISATION 1\nadresse\thttp://127.0.0.1:9/\nutilisateur\talice\nagenda\t/alice/agenda/\n' \
                >"$dossier/SYNCHRO.CFG" ;;
        *) mkdir "$dossier" ;;
    esac
    local programme="$construction/tavelorn" fenetre=Form1
    case "$1" in
        minimale) programme="$bin/fenetre_minimale" fenetre=fenetre_minimale ;;
        accueil) programme="$bin/accueil_minimal" fenetre=fenetre_minimale ;;
    esac
    (cd "$dossier" && TAV_SONDE_FENETRE=$fenetre TAV_SONDE_REPOS=${2:-0} LD_PRELOAD="$bin/libsonde.so" \
        TAV_SONDE_DEBUT=$EPOCHREALTIME exec "$programme" 2>>"$journal")
}

echo "$demarrages démarrages de chaque sorte..." >&2
for sorte in minimale accueil vide annee synchro; do lance "$sorte" >/dev/null; done # caches warm
for ((i = 0; i < demarrages; ++i)); do
    for sorte in minimale accueil vide annee synchro; do lance "$sorte" >>"$travail/demarrage_$sorte"; done
done
colonne() { awk -v c="$2" '{ print $c }' "$travail/demarrage_$1" | mediane; }

echo "Repos de $repos s, bureau et fenêtre minimale côte à côte..." >&2
lance minimale "$repos" >"$travail/repos_minimale" &
minimale=$!
# Its own data directory: the one of lance() belongs to the minimal window meanwhile.
cp -a "$travail/modele_annee" "$travail/repos_annee"
(cd "$travail/repos_annee" && TAV_SONDE_FENETRE=Form1 TAV_SONDE_REPOS=$repos LD_PRELOAD="$bin/libsonde.so" \
    TAV_SONDE_DEBUT=$EPOCHREALTIME exec "$construction/tavelorn" 2>>"$journal") >"$travail/repos_bureau"
wait "$minimale"

# ---- A launch on a folder whose desk is open: exec to the hand-over done -----------
# Against the same program exec'd only to say its version.

echo "$demarrages seconds lancements..." >&2
mkdir -m 700 "$travail/execution"
rm -rf "$travail/donnees"
mkdir "$travail/donnees"
(cd "$travail/donnees" && XDG_RUNTIME_DIR="$travail/execution" exec "$construction/tavelorn" 2>>"$journal") &
bureau_ouvert=$!
# Listening before the first launch is timed; a desk that died ends the run here
# rather than let that launch become the desk and never end.
until compgen -G "$travail/execution/*.socle" >/dev/null; do
    kill -0 "$bureau_ouvert"
    sleep 0.05
done
# Prints the milliseconds from the exec to the end of the program run with $@.
chronometre() {
    local debut=$EPOCHREALTIME
    (cd "$travail/donnees" && XDG_RUNTIME_DIR="$travail/execution" exec "$construction/tavelorn" "$@" \
        >/dev/null 2>>"$journal")
    awk -v d="$debut" -v f="$EPOCHREALTIME" 'BEGIN { print (f - d) * 1000 }'
}
chronometre >/dev/null # caches warm
for ((i = 0; i < 2 * demarrages; ++i)); do
    chronometre >>"$travail/second_lancement"
    chronometre --version >>"$travail/version"
done
kill "$bureau_ouvert"
wait "$bureau_ouvert" || true
bureau_ouvert=

# ---- First sound, under a private PulseAudio with a null sink ---------------------

echo "$demarrages premiers sons de chaque sorte..." >&2
mkdir "$travail/pulse"
HOME="$travail/pulse" XDG_RUNTIME_DIR="$travail/pulse" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$travail/pulse/native" \
    -L "module-null-sink sink_name=mesure" 2>>"$journal" &
pulse=$!
export PULSE_SERVER="unix:$travail/pulse/native" PULSE_RUNTIME_PATH="$travail/pulse"
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink mesure

# One process, one first sound of the page turn's file, in a fresh data directory.
# Prints its delay in ms. $1: minimal or bureau.
premier_son() {
    local dossier="$travail/donnees_son"
    rm -rf "$dossier"
    mkdir "$dossier"
    cp "$construction/donnees/papier.wav" "$dossier"
    case "$1" in
        minimal) (cd "$dossier" && exec "$bin/premier_son_minimal" papier.wav 2>>"$journal") ;;
        bureau) (cd "$dossier" && exec "$bin/premier_son_bureau" "$construction/tavelorn_son.so" 2>>"$journal") ;;
    esac
}
for sorte in minimal bureau; do premier_son "$sorte" >/dev/null; done # caches warm
for ((i = 0; i < demarrages; ++i)); do
    for sorte in minimal bureau; do premier_son "$sorte" >>"$travail/son_$sorte"; done
done

# ---- Sync with a real Radicale ------------------------------------------------------
# The first sync against vdirsyncer pushing the same events as files; a sync
# with nothing changed, its CPU and the requests the server logged. Radicale
# checks each new item's UID against every item the calendar already holds,
# so a first sync grows with the square of its size: ten years are synced
# once only, and still take the better part of an hour for each client.

echo "$synchros premières synchronisations de $annees_synchro an(s), et vdirsyncer..." >&2
mkdir "$travail/modele_synchro"
(cd "$travail/modele_synchro" && "$bin/donnees_synchro" "$annees_synchro")
read -r premiere_synchro premiere_vdirsyncer cpu_synchro cpu_vdirsyncer requetes_synchro requetes_vdirsyncer < <(
    /usr/bin/python3 "$racine/bench/mesure_synchro.py" "$construction/tavelorn" "$racine/tests/sync" \
        "$travail/modele_synchro" "$travail/synchro" "$synchros" 2>>"$journal")
[ "$annees_synchro" -eq 10 ] && periode="dix ans" || periode="$annees_synchro an(s)"

# ---- Table ------------------------------------------------------------------------

ligne() { # figure, unit, measure, floor, target ratio (or -)
    awk -v f="$1" -v u="$2" -v m="$3" -v p="$4" -v c="$5" 'BEGIN {
        r = m / p
        verdict = c == "-" ? "" : (r <= c ? "ok" : "au-dessus")
        printf "%-42s %10.3f %10.3f %-3s %7.2f %7s  %s\n", f, m, p, u, r, c == "-" ? "-" : "<= " c, verdict
    }'
}
ecart() { # figure, unit, measure, reference, largest difference allowed
    awk -v f="$1" -v u="$2" -v m="$3" -v p="$4" -v c="$5" 'BEGIN {
        d = m - p
        printf "%-42s %10.3f %10.3f %-3s %+7.2f %7s  %s\n", f, m, p, u, d, "<= +" c, d <= c ? "ok" : "au-dessus"
    }'
}
ko_en_mo() { awk -v k="$1" 'BEGIN { print k / 1024 }'; }

demarrage_min=$(colonne minimale 1)
printf '%-42s %10s %10s %-3s %7s %7s\n' figure mesure plancher "" rapport cible
ligne "démarrage, dossier neuf" ms "$(colonne vide 1)" "$demarrage_min" 1.3
ligne "démarrage, un an de données" ms "$(colonne annee 1)" "$demarrage_min" 1.3
ecart "  synchro réglée, serveur arrêté (écart)" ms "$(colonne synchro 1)" "$(colonne annee 1)" 2
ligne "  borne : écran d'accueil + fenêtre" ms "$(colonne accueil 1)" "$demarrage_min" -
ligne "tour de page (corne_droiteClick)" ms "$(en_processus BM_tour_de_page)" "$(en_processus BM_tour_de_page_plancher)" 1.5
ligne "  (contre écriture verrouillée, dossier synchronisé)" ms "$(en_processus BM_tour_de_page)" \
    "$(en_processus BM_tour_de_page_plancher_verrouille)" -
# What no safe desk can go below: the locked save, plus Qt showing the same page.
borne_page=$(awk -v v="$(en_processus BM_tour_de_page_plancher_verrouille)" \
    -v a="$(en_processus BM_affichage_page_plancher)" 'BEGIN { print v + a }')
ligne "  (contre verrouillée + affichage Qt nu)" ms "$(en_processus BM_tour_de_page)" "$borne_page" -
ligne "  borne : verrouillée + affichage Qt nu" ms "$borne_page" "$(en_processus BM_tour_de_page_plancher)" -
ligne "tour de page après saisie (mémo, créneau)" ms "$(en_processus BM_tour_de_page_apres_saisie)" "$borne_page" 1.15
ecart "  synchro réglée, serveur arrêté (écart)" ms "$(en_processus BM_tour_de_page_apres_saisie_synchro)" \
    "$(en_processus BM_tour_de_page_apres_saisie)" 2
ligne "vérification de 10 000 alarmes (Timer2)" ms "$(en_processus BM_verification_alarmes)" \
    "$(en_processus BM_verification_alarmes_plancher)" 2
ligne "vérification après 24 h de veille" ms "$(en_processus BM_verification_alarmes_apres_un_jour)" \
    "$(en_processus BM_verification_alarmes_plancher)" -
ligne "  (contre la vérification de la minute)" ms "$(en_processus BM_verification_alarmes_apres_un_jour)" \
    "$(en_processus BM_verification_alarmes)" 2
ligne "purge de 175 dates, fichiers présents" ms "$(en_processus BM_purge/presents:1)" \
    "$(en_processus BM_purge_plancher_verrouille/presents:1)" 2
ligne "  (contre unlink nu)" ms "$(en_processus BM_purge/presents:1)" \
    "$(en_processus BM_purge_plancher/presents:1)" -
ligne "purge de 175 dates, aucun fichier" ms "$(en_processus BM_purge/presents:0)" \
    "$(en_processus BM_purge_plancher_verrouille/presents:0)" 2
# The calendar's own targets are times (30 ms to open, 10 ms a month over ten
# years of pages): the floor, the same calendar over an empty folder, shows
# what the machine gives at that moment.
ligne "calendrier ouvert, dix ans de pages" ms "$(en_processus BM_calendrier_ouverture/dix_ans:1)" \
    "$(en_processus BM_calendrier_ouverture/dix_ans:0)" -
ligne "calendrier, mois suivant, dix ans de pages" ms "$(en_processus BM_calendrier_mois_suivant/dix_ans:1)" \
    "$(en_processus BM_calendrier_mois_suivant/dix_ans:0)" -
ligne "mémoire au repos après démarrage" Mo "$(ko_en_mo "$(colonne annee 2)")" "$(ko_en_mo "$(colonne minimale 2)")" 1.3
ligne "mémoire de pointe au démarrage" Mo "$(ko_en_mo "$(colonne annee 3)")" "$(ko_en_mo "$(colonne minimale 3)")" -
ligne "mémoire privée après $tours tours" Mo "$(ko_en_mo "$rss_apres")" "$(ko_en_mo "$rss_avant")" 1.02
ligne "CPU en $repos s de repos" ms "$(awk '{ print $4 }' "$travail/repos_bureau")" \
    "$(awk '{ print $4 }' "$travail/repos_minimale")" 1.5
ligne "second lancement, jusqu'à la passation" ms "$(mediane <"$travail/second_lancement")" \
    "$(mediane <"$travail/version")" -
ligne "premier son, de l'appel à PulseAudio" ms "$(mediane <"$travail/son_bureau")" \
    "$(mediane <"$travail/son_minimal")" 1.5
ligne "première synchronisation, $periode + 1000 alarmes" ms "$premiere_synchro" "$premiere_vdirsyncer" 1
# Its own target is 50 ms of CPU, with one request when the server has sync-tokens.
ligne "synchronisation sans changement, CPU" ms "$cpu_synchro" "$cpu_vdirsyncer" -
ligne "  requêtes (contre celles de vdirsyncer)" req "$requetes_synchro" "$requetes_vdirsyncer" -
ligne "  requêtes (contre une seule)" req "$requetes_synchro" 1 1
