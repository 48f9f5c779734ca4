/*
 * Converts text both ways between Qt strings and Windows-1252 bytes, and between the LF of the
 * screen and the CR LF of the stored form. texte_affiche decodes, then shortens the line breaks;
 * texte_stocke lengthens them, then encodes.
 */
#include "platform/cp1252.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString depuis_cp1252(const std::string& octets)
{
    QStringDecoder decodeur("windows-1252");
    return decodeur(QByteArrayView(octets.data(), qsizetype(octets.size())));
}

std::string vers_cp1252(const QString& texte)
{
    QStringEncoder encodeur("windows-1252");
    const QByteArray octets = encodeur(texte);
    return std::string(octets.constData(), size_t(octets.size()));
}

// The encoded bytes are dropped: only the encoder's error flag, raised by a character the code
// page lacks, gives the answer.
bool representable_cp1252(const QString& texte)
{
    QStringEncoder encodeur("windows-1252");
    const QByteArray octets = encodeur(texte);
    return !encodeur.hasError();
}

QString texte_affiche(const std::string& octets)
{
    QString texte = depuis_cp1252(octets);
    texte.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return texte;
}

// Expects bare LF: a CR LF already in the text would come out as CR CR LF.
std::string texte_stocke(const QString& texte)
{
    QString avec_crlf = texte;
    avec_crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return vers_cp1252(avec_crlf);
}

// One byte per character and one more per LF: "a\nb" has size 3 and one break, so 4, the length of
// "a\r\nb".
qsizetype longueur_stockee(const QString& texte)
{
    return texte.size() + texte.count(QLatin1Char('\n'));
}
