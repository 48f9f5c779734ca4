#include "familles.h"
#include "textures.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const int frequence_echantillons = 22050;

void ajoute_32(QByteArray& octets, quint32 valeur)
{
    char tampon[4];
    qToLittleEndian(valeur, tampon);
    octets.append(tampon, 4);
}

void ajoute_16(QByteArray& octets, quint16 valeur)
{
    char tampon[2];
    qToLittleEndian(valeur, tampon);
    octets.append(tampon, 2);
}

// 16-bit PCM mono; samples are scaled so that the loudest reaches `crete`.
QByteArray wav(std::vector<double> echantillons, double crete)
{
    double maximum = 1e-9;
    for (double e : echantillons)
        maximum = std::max(maximum, std::abs(e));
    const quint32 donnees = quint32(echantillons.size() * 2);
    QByteArray octets("RIFF");
    ajoute_32(octets, 36 + donnees);
    octets.append("WAVEfmt ");
    ajoute_32(octets, 16);
    ajoute_16(octets, 1);
    ajoute_16(octets, 1);
    ajoute_32(octets, frequence_echantillons);
    ajoute_32(octets, frequence_echantillons * 2);
    ajoute_16(octets, 2);
    ajoute_16(octets, 16);
    octets.append("data");
    ajoute_32(octets, donnees);
    for (double e : echantillons)
        ajoute_16(octets, quint16(qint16(std::lround(e / maximum * crete * 32767))));
    return octets;
}

// A little pipe: a sine with a breath of harmonics that settles onto its
// pitch, a quick attack and a soft end.
void note_sifflet(std::vector<double>& sortie, double debut, double duree, double frequence)
{
    const Bruit souffle(17);
    double phase = 0;
    const int premier = int(debut * frequence_echantillons);
    const int nombre = int(duree * frequence_echantillons);
    for (int i = 0; i < nombre; ++i) {
        const double t = double(i) / frequence_echantillons;
        const double glisse = 1 + 0.03 * std::exp(-t / 0.02);
        phase += 2 * M_PI * frequence * glisse / frequence_echantillons;
        const double attaque = std::min(1.0, t / 0.015);
        const double fin = std::min(1.0, (duree - t) / 0.07);
        const double enveloppe = attaque * std::max(0.0, fin) * std::exp(-t * 2.5);
        const double bruit = (souffle.valeur(i * 0.7, 0.5) - 0.5) * 0.06;
        sortie[premier + i] += enveloppe * (std::sin(phase) + 0.22 * std::sin(2 * phase) + 0.07 * std::sin(3 * phase) + bruit);
    }
}

} // namespace

// The cuckoo calls twice, a major third down.
QByteArray son_coucou()
{
    std::vector<double> sortie(size_t(0.78 * frequence_echantillons), 0.0);
    note_sifflet(sortie, 0.02, 0.24, 740.0);
    note_sifflet(sortie, 0.36, 0.40, 587.3);
    return wav(sortie, 0.7);
}

// A page turned over: a swish of band-passed noise whose pitch rises with the
// speed of the sheet, a few crackles of paper and the soft flap as it lands.
QByteArray son_papier()
{
    const double duree = 0.42;
    std::vector<double> sortie(size_t(duree * frequence_echantillons), 0.0);
    Hasard hasard(12345);
    auto aleatoire = [&hasard] { return hasard.suivant() * 2 - 1; };
    double bas = 0, bande = 0;
    for (size_t i = 0; i < sortie.size(); ++i) {
        const double t = double(i) / frequence_echantillons;
        const double elan = std::sin(M_PI * std::min(1.0, t / 0.34));
        const double centre = 700 + 3200 * elan;
        const double f = 2 * std::sin(M_PI * centre / frequence_echantillons);
        const double entree = aleatoire();
        bas += f * bande;
        const double haut = entree - bas - 0.9 * bande;
        bande += f * haut;
        double echantillon = bande * std::pow(std::max(0.0, elan), 1.5);
        if (aleatoire() > 0.9965)
            echantillon += aleatoire() * 1.2 * elan;
        if (t > 0.33) {
            const double u = t - 0.33;
            echantillon += 0.5 * std::sin(2 * M_PI * 110 * u) * std::exp(-u / 0.018);
        }
        const double fin = std::min(1.0, (duree - t) / 0.03);
        sortie[i] = echantillon * fin;
    }
    return wav(sortie, 0.6);
}
