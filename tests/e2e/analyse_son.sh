# Sourced by bout_en_bout.sh: what the recording of the null sink holds.
# Levels are RMS amplitudes (full scale = 1) of 50 ms slices.

FREQUENCE_ENREGISTREMENT=8000

# Slice levels of a sound read by sox, one "seconds level" line per slice.
niveaux_par_tranche() {
    sox "$@" -t dat -r $FREQUENCE_ENREGISTREMENT -c 1 - 2> /dev/null |
        awk '/^;/ { next }
             { t = int($1 / 0.05); somme[t] += $2 * $2; nombre[t]++; if (t > dernier) dernier = t }
             END { for (t = 0; t <= dernier; t++)
                       if (nombre[t]) printf "%.2f %.5f\n", t * 0.05, sqrt(somme[t] / nombre[t]) }'
}

niveau_max_du_wav() {
    niveaux_par_tranche "$1" | awk '$2 > max { max = $2 } END { printf "%.5f\n", max }'
}

niveaux_enregistres() {
    niveaux_par_tranche -t raw -r $FREQUENCE_ENREGISTREMENT -e signed -b 16 -c 1 "$ENREGISTREMENT"
}

# Sounds of the recording as "start end peak" lines, in seconds of the run's
# clock (t0 = program start): slices above the threshold, joined across
# gaps shorter than half a second.
sons_entendus() {
    local seuil=$1 decalage
    decalage=$(awk -v a="$DEBUT_ENREGISTREMENT" -v b="$T0" 'BEGIN { printf "%.3f", a - b }')
    niveaux_enregistres | awk -v seuil="$seuil" -v decalage="$decalage" '
        $2 >= seuil {
            t = $1 + decalage
            if (!en_cours || t - fin > 0.5) {
                if (en_cours) printf "%.2f %.2f %.5f\n", debut, fin, pic
                en_cours = 1; debut = t; pic = 0
            }
            fin = t + 0.05
            if ($2 > pic) pic = $2
        }
        END { if (en_cours) printf "%.2f %.2f %.5f\n", debut, fin, pic }'
}
