#pragma once

#include <QString>
#include <string>

// The data files hold Windows-1252 bytes; widgets hold QString. These are the
// only crossings between the two.

QString depuis_cp1252(const std::string& octets);
std::string vers_cp1252(const QString& texte);

// True when every character of the text has a byte in the code page.
bool representable_cp1252(const QString& texte);

// Stored texts separate lines with CR LF, widgets with '\n'.
QString texte_affiche(const std::string& octets);
std::string texte_stocke(const QString& texte);

// Length of a widget text as stored: a line break counts two.
qsizetype longueur_stockee(const QString& texte);
