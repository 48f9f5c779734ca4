/*
 * Gives the system time unless an instant has been fixed; an invalid QDateTime stands for "not
 * fixed", so fixing an invalid one also returns to the real clock.
 */
#include "systeme/temps.h"

namespace {
QDateTime instant_fixe;
}

QDateTime maintenant()
{
    return instant_fixe.isValid() ? instant_fixe : QDateTime::currentDateTime();
}

void fixe_maintenant(const QDateTime& instant)
{
    instant_fixe = instant;
}

void libere_maintenant()
{
    instant_fixe = QDateTime();
}

std::string heure_courante_texte()
{
    return maintenant().time().toString(QStringLiteral("HH:mm:ss")).toStdString();
}

std::string date_courante_texte()
{
    return maintenant().date().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

int heure_courante()
{
    return maintenant().time().hour();
}
