#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

// Pictures of the program by name; the lookup ignores case ("l1" finds "L1").
// An unknown name gives a null pixmap.
QPixmap bitmap_ressource(const QString& nom);
// The same, not kept once its last user is gone: for a picture shown once.
QPixmap bitmap_a_usage_unique(const QString& nom);

// Gives a widget its picture when the widget is first shown. Decoding every
// picture of every window at start-up would delay the desk, and keep pictures
// of windows, or of a display mode, that may never be shown.
void au_premier_affichage(QWidget* widget, std::function<void()> pose_image);
void image_au_premier_affichage(QLabel* image, const QString& nom);

// "main_gauche", "main_droite", "main_haut", with their hot spots.
QCursor curseur_ressource(const QString& nom);

QIcon icone_programme();

// Every picture read so far lives on in its pixmap: the pages the embedded
// bytes were read through go back, or each would count twice in the
// program's memory. A later read brings its pages back from the file.
void rend_les_pages_des_ressources();

// Bytes of a sound shipped with the program: "coucou.wav", "papier.wav".
QByteArray son_ressource(const QString& nom);
