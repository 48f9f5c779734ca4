#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Pictures of the program by name; the lookup ignores case ("l1" finds "L1").
// An unknown name gives a null pixmap.
QPixmap bitmap_ressource(const QString& nom);

// "main_gauche", "main_droite", "main_haut", with their hot spots.
QCursor curseur_ressource(const QString& nom);

QIcon icone_programme();

// Bytes of a sound shipped with the program: "coucou.wav", "papier.wav".
QByteArray son_ressource(const QString& nom);
