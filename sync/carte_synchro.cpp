/*
 * Turns the sync map into checksummed text records and back, keeping the records that survive
 * damage. On the way out texte_carte escapes the fields, joins them with tabs and has
 * ligne_controlee append the check. On the way in lit_texte_carte cuts the lines, champs_controles
 * verifies and unescapes them, and lit_place rebuilds the place. Both directions must change
 * together, since a form the reader does not know counts as damage.
 */
#include "sync/carte_synchro.h"

#include "systeme/fichier_atomique.h"

#include <QCryptographicHash>

#include <charconv>

namespace {

const std::string en_tete = "TAVELORN SYNCHRO 1";

// Escapes the separators so that a field cannot split its record. "%" is escaped too: a field
// already holding "%09" is written "%2509" and comes back as it was.
std::string echappe(const std::string& champ)
{
    std::string resultat;
    for (char c : champ) {
        switch (c) {
        case '%': resultat += "%25"; break;
        case '\t': resultat += "%09"; break;
        case '\n': resultat += "%0A"; break;
        case '\r': resultat += "%0D"; break;
        default: resultat += c;
        }
    }
    return resultat;
}

// Accepts just the four codes echappe writes, in capitals: "%0a" or a cut "%2" gives none, and
// champs_controles then rejects the whole line.
std::optional<std::string> retablit(const std::string& champ)
{
    std::string resultat;
    for (std::size_t k = 0; k < champ.size(); ++k) {
        if (champ[k] != '%') {
            resultat += champ[k];
            continue;
        }
        // At a final "%", k + 1 equals the size, where substr gives an empty string rather than
        // throwing.
        const std::string code = champ.substr(k + 1, 2);
        if (code == "25") resultat += '%';
        else if (code == "09") resultat += '\t';
        else if (code == "0A") resultat += '\n';
        else if (code == "0D") resultat += '\r';
        else return std::nullopt;
        k += 2;
    }
    return resultat;
}

std::string controle(const std::string& ligne)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(ligne), QCryptographicHash::Sha1)
        .toHex()
        .left(8)
        .toStdString();
}

std::vector<std::string> champs(const std::string& ligne)
{
    // Starts with one field, so the count is the number of tabs plus one and empty fields keep
    // their place; lit_texte_carte relies on that count.
    std::vector<std::string> resultat(1);
    for (char c : ligne) {
        if (c == '\t')
            resultat.emplace_back();
        else
            resultat.back() += c;
    }
    return resultat;
}

std::string texte_date(QDate jour)
{
    return jour.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

std::string texte_place(const PlaceSynchro& place)
{
    switch (place.sorte) {
    case PlaceSynchro::Sorte::creneau: return "creneau " + texte_date(place.jour) + " " + std::to_string(place.creneau + 1);
    case PlaceSynchro::Sorte::memo: return "memo " + texte_date(place.jour);
    case PlaceSynchro::Sorte::ligne_de_memo: return "ligne " + texte_date(place.jour);
    case PlaceSynchro::Sorte::alarme: return "alarme " + std::to_string(place.alarme);
    }
    return {};
}

std::optional<int> entier(const std::string& texte)
{
    int valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    // from_chars stops at the first foreign character, so "12x" fails the test on fin; "-1" parses
    // and falls to the sign test.
    if (erreur != std::errc() || fin != texte.data() + texte.size() || valeur < 0)
        return std::nullopt;
    return valeur;
}

// "creneau 05/03/2024 3" splits at the first space, gives 5 March 2024 and n = 3, and is stored as
// creneau 2; texte_place adds the 1 back.
std::optional<PlaceSynchro> lit_place(const std::string& texte)
{
    const auto espace = texte.find(' ');
    if (espace == std::string::npos)
        return std::nullopt;
    const std::string sorte = texte.substr(0, espace);
    const std::string reste = texte.substr(espace + 1);
    PlaceSynchro place;
    if (sorte == "alarme") {
        const std::optional<int> k = entier(reste);
        if (!k)
            return std::nullopt;
        place.sorte = PlaceSynchro::Sorte::alarme;
        place.alarme = *k;
        return place;
    }
    place.jour = QDate::fromString(QString::fromStdString(reste.substr(0, 10)), QStringLiteral("dd/MM/yyyy"));
    if (!place.jour.isValid())
        return std::nullopt;
    if (sorte == "memo" || sorte == "ligne") {
        place.sorte = sorte == "memo" ? PlaceSynchro::Sorte::memo : PlaceSynchro::Sorte::ligne_de_memo;
        return reste.size() == 10 ? std::optional(place) : std::nullopt;
    }
    // Ten characters of date, a space and a digit make 12, the shortest slot. The length test
    // comes first and keeps reste[10] in range.
    if (sorte != "creneau" || reste.size() < 12 || reste[10] != ' ')
        return std::nullopt;
    const int n = entier(reste.substr(11)).value_or(0);
    if (n < 1 || n > 13)
        return std::nullopt;
    place.sorte = PlaceSynchro::Sorte::creneau;
    place.creneau = n - 1;
    return place;
}

std::string ligne_controlee(const std::string& ligne)
{
    return ligne + "\t" + controle(ligne) + "\n";
}

// One line, its check removed; none when the check fails.
std::optional<std::vector<std::string>> champs_controles(const std::string& ligne)
{
    const auto tab = ligne.rfind('\t');
    if (tab == std::string::npos || controle(ligne.substr(0, tab)) != ligne.substr(tab + 1))
        return std::nullopt;
    // Splits before unescaping: a restored tab would otherwise pass for a separator.
    std::vector<std::string> resultat = champs(ligne.substr(0, tab));
    for (std::string& champ : resultat) {
        std::optional<std::string> clair = retablit(champ);
        if (!clair)
            return std::nullopt;
        champ = *clair;
    }
    return resultat;
}

} // namespace

std::string empreinte_de(const std::string& contenu)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(contenu), QCryptographicHash::Sha1)
        .toHex()
        .left(16)
        .toStdString();
}

// An empty token or state writes no line and reads back as empty. Both must stay ahead of the
// items, because lit_en_tete_carte looks no further than the first "E" line.
std::string texte_carte(const CarteSynchro& carte)
{
    std::string texte = en_tete + "\n";
    if (!carte.jeton.empty())
        texte += ligne_controlee("J\t" + echappe(carte.jeton));
    if (!carte.etat_dossier.empty())
        texte += ligne_controlee("D\t" + echappe(carte.etat_dossier));
    for (const ElementSynchro& e : carte.elements)
        texte += ligne_controlee("E\t" + echappe(e.uid) + "\t" + echappe(e.href) + "\t" + echappe(e.etag) + "\t"
                                 + texte_place(e.place) + "\t" + echappe(e.empreinte));
    return texte;
}

LectureCarte lit_texte_carte(const std::string& texte)
{
    LectureCarte lecture;
    std::size_t debut = 0;
    bool premiere = true;
    while (debut < texte.size()) {
        const std::size_t fin = texte.find('\n', debut);
        // A last line with no end was cut by a write that never finished.
        const bool entiere = fin != std::string::npos;
        const std::string ligne = texte.substr(debut, entiere ? fin - debut : std::string::npos);
        debut = entiere ? fin + 1 : texte.size();
        if (premiere) {
            premiere = false;
            if (ligne == en_tete && entiere)
                continue;
            // A wrong first line marks the damage but is still tried as a record, so a map that
            // lost its heading keeps its items.
            lecture.endommagee = true;
        }
        const std::optional<std::vector<std::string>> c = entiere ? champs_controles(ligne) : std::nullopt;
        std::optional<PlaceSynchro> place;
        if (c && c->size() == 2 && (*c)[0] == "J") {
            lecture.carte.jeton = (*c)[1];
        } else if (c && c->size() == 2 && (*c)[0] == "D") {
            lecture.carte.etat_dossier = (*c)[1];
        } else if (c && c->size() == 6 && (*c)[0] == "E" && !(*c)[1].empty() && (place = lit_place((*c)[4]))) {
            lecture.carte.elements.push_back({(*c)[1], (*c)[2], (*c)[3], *place, (*c)[5]});
        } else {
            lecture.endommagee = true;
            ++lecture.lignes_illisibles;
        }
    }
    if (premiere && !texte.empty())
        lecture.endommagee = true;
    return lecture;
}

// fin stays on the LF of the last line kept. With "J" and "D" present both turns advance it; with
// "J" alone the second turn meets "E" and stops.
CarteSynchro lit_en_tete_carte(const std::string& texte)
{
    std::size_t fin = texte.find('\n');
    if (fin == std::string::npos || texte.substr(0, fin) != en_tete)
        return {};
    for (int ligne = 0; ligne < 2; ++ligne) {
        const std::size_t suivante = texte.find('\n', fin + 1);
        if (suivante == std::string::npos || texte.compare(fin + 1, 2, "E\t") == 0)
            break;
        fin = suivante;
    }
    // The LF is kept, or the last line would pass for one cut short.
    return lit_texte_carte(texte.substr(0, fin + 1)).carte;
}

void ecrit_carte(const std::string& chemin, const CarteSynchro& carte)
{
    ecrit_entier(chemin, texte_carte(carte));
}

// Empty text gives an undamaged empty map in lit_texte_carte, which is how a missing file reads as
// never synced.
std::string lit_fichier_carte(const std::string& chemin)
{
    Fichier fichier;
    fichier.chemin = chemin;
    if (!ouvre_existant(fichier))
        return {};
    std::string texte = lit_tout(fichier);
    ferme(fichier);
    return texte;
}

LectureCarte lit_carte(const std::string& chemin)
{
    return lit_texte_carte(lit_fichier_carte(chemin));
}
