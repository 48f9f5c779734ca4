# Sourced by bout_en_bout.sh: the bytes each data file must hold, built from
# the record layouts alone (never by the program's own code). Every function
# writes to standard output; texts are given in UTF-8 and stored in
# Windows-1252. Unused bytes of a field are expected to be zeros.

octets_texte() {
    printf '%s' "$1" | iconv -f UTF-8 -t CP1252
}

zeros() {
    # A text longer than its field would ask for a negative count, which head
    # takes as "all but": zeros without end, until the disk is full.
    [ "$1" -ge 0 ] || { echo "texte plus long que son champ de ${1#-} octets" >&2; return 1; }
    head -c "$1" /dev/zero
}

octet() {
    printf "\\$(printf %03o $(($1 & 0xFF)))"
}

entier16() {
    octet "$1"
    octet $(($1 >> 8))
}

entier32() {
    entier16 "$1"
    entier16 $(($1 >> 16))
}

longueur_cp1252() {
    octets_texte "$1" | wc -c
}

# Characters, a zero byte, zeros up to the width.
texte_zero() {
    local n
    n=$(longueur_cp1252 "$1")
    octets_texte "$1"
    zeros $(($2 - n))
}

# Length byte, characters, zeros up to the width.
texte_compte() {
    local n
    n=$(longueur_cp1252 "$1")
    octet "$n"
    octets_texte "$1"
    zeros $(($2 - 1 - n))
}

# A memo or the note page: the text, then one zero byte.
fichier_texte() {
    octets_texte "$1"
    zeros 1
}

# fiche_agenda: 13 slot texts of 61 bytes, then 13 bell bytes.
# Arguments: the 13 texts, then the 13 bells.
fiche_agenda() {
    local i
    for i in $(seq 1 13); do
        texte_zero "${!i}" 61
    done
    for i in $(seq 14 26); do
        octet "${!i}"
    done
}

agenda_vide() {
    fiche_agenda "" "" "" "" "" "" "" "" "" "" "" "" "" 0 0 0 0 0 0 0 0 0 0 0 0 0
}

# fiche_alarme: heure texte affiche_texte repete date frequence son.
fiche_alarme() {
    texte_zero "$1" 6
    texte_zero "$2" 201
    octet "$3"
    octet "$4"
    texte_zero "$5" 11
    entier16 "$6"
    texte_compte "$7" 61
}

# fiche_saint: date_saint nom_saint.
fiche_saint() {
    texte_zero "$1" 6
    texte_zero "$2" 31
}

police_par_defaut() {
    entier32 0
    entier16 1
    entier16 "$1"
    texte_compte "Times New Roman" 41
}

# fiche_config with its defaults, for a data directory given with its slash.
config_par_defaut() {
    texte_zero "TAVELORN" 21
    zeros 22
    police_par_defaut 8
    police_par_defaut 12
    entier32 0x000000   # mois et année
    entier32 0x800000   # jour
    entier32 0x808000   # saint
    entier32 0x000000   # semaine
    entier32 0x000000   # horaires
    entier32 0x000000   # actions
    entier32 0x0000FF   # action courante
    entier32 0x0000FF   # fond de la date
    entier32 0x000000   # aiguilles
    texte_compte "$(printf '%s' "$1coucou.wav" | cut -c1-60)" 61
    octet 1
    entier16 1
}
