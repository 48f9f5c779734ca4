#include "systeme/cp1252.h"

#include <array>

namespace {

// Bytes 0x80 to 0x9F of the code page. The five it leaves undefined stand for
// the C1 controls of the same numbers, as in the system's converters, so that
// every byte reads and writes back unchanged.
constexpr std::array<char16_t, 32> zone_80_9f = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// ASCII's substitute, written for a character the code page cannot hold.
constexpr char octet_substitut = 0x1A;

// -1 when the code page has no byte for it.
int octet_de(QChar caractere)
{
    const char16_t code = caractere.unicode();
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return code;
    for (std::size_t k = 0; k < zone_80_9f.size(); ++k)
        if (zone_80_9f[k] == code)
            return int(0x80 + k);
    return -1;
}

} // namespace

// By table: a page turn converts every text of the page, and the system's
// converter costs more to open than to use.
QString depuis_cp1252(const std::string& octets)
{
    QString texte(qsizetype(octets.size()), Qt::Uninitialized);
    for (std::size_t k = 0; k < octets.size(); ++k) {
        const auto octet = static_cast<unsigned char>(octets[k]);
        texte[qsizetype(k)] = QChar(octet >= 0x80 && octet < 0xA0 ? zone_80_9f[octet - 0x80] : char16_t(octet));
    }
    return texte;
}

std::string vers_cp1252(const QString& texte)
{
    std::string octets;
    octets.reserve(std::size_t(texte.size()));
    for (qsizetype k = 0; k < texte.size(); ++k) {
        const int octet = octet_de(texte[k]);
        if (octet >= 0) {
            octets.push_back(char(octet));
            continue;
        }
        // A character beyond the first plane is one character, in two halves.
        if (texte[k].isHighSurrogate() && k + 1 < texte.size() && texte[k + 1].isLowSurrogate())
            ++k;
        octets.push_back(octet_substitut);
    }
    return octets;
}

bool representable_cp1252(const QString& texte)
{
    for (QChar caractere : texte)
        if (octet_de(caractere) < 0)
            return false;
    return true;
}

QString texte_affiche(const std::string& octets)
{
    QString texte = depuis_cp1252(octets);
    texte.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return texte;
}

std::string texte_stocke(const QString& texte)
{
    QString avec_crlf = texte;
    avec_crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return vers_cp1252(avec_crlf);
}

qsizetype longueur_stockee(const QString& texte)
{
    return texte.size() + texte.count(QLatin1Char('\n'));
}
