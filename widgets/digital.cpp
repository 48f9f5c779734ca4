/*
 * A one-second QTimer, owned by the label and so destroyed with it, calls affiche_heure, which
 * puts the current time text into the caption.
 */
#include "widgets/digital.h"

#include "systeme/temps.h"

#include <QTimer>

THORLOGE_DIGITAL::THORLOGE_DIGITAL(QWidget* parent)
    : QLabel(parent)
    , minuterie(new QTimer(this))
{
    connect(minuterie, &QTimer::timeout, this, &THORLOGE_DIGITAL::affiche_heure);
    minuterie->start(1000);
    setGeometry(560, 417, 80, 25);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setContentsMargins(1, 1, 1, 1);
}

void THORLOGE_DIGITAL::affiche_heure()
{
    setText(QString::fromLatin1(heure_courante_texte()));
}
