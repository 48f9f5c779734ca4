#pragma once

#include <QColor>
#include <QFont>
#include <cstdint>

class QWidget;
struct TFichePolice;

// Colours and fonts as the configuration stores them, and as Qt draws them.

// A stored colour is 0x00BBGGRR: red in the low byte.
QColor couleur_qt(std::int32_t valeur);
std::int32_t valeur_couleur(const QColor& couleur);

// The stored font over `base`: its face, its size in points (base's when
// the stored size is 0) and its style code (code_en_style).
QFont police_qt(const TFichePolice& police, QFont base = QFont());

// A widget's text (and edit text) colour, its background, or its stored font
// with that font's colour.
void colore_texte(QWidget* widget, const QColor& couleur);
void colore_fond(QWidget* widget, const QColor& couleur);
void applique_police(QWidget* widget, const TFichePolice& police);
