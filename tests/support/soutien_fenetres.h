#pragma once

// Shared by the QTest programs of the windows: the application object the
// real program uses, real mouse and key events, and ways to read the windows.

#include "session/application.h"
#include "controles/geometrie.h"
#include "tests/support/soutien_noyau.h"

#include <QAbstractButton>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// The child of a window by its object name; a missing one ends the test run.
template <typename T>
T* enfant(QWidget* fenetre, const char* nom)
{
    T* trouve = fenetre->findChild<T*>(QString::fromLatin1(nom));
    if (!trouve)
        qFatal("contrôle introuvable : %s", nom);
    return trouve;
}

// Calls `action` on the first modal widget inheriting `classe` that appears within
// `delai_ms` (a message box, a dialog), from a timer in the nested event loop,
// once that widget's window is active.
// Returns a flag the test can check once the modal call has returned.
std::shared_ptr<bool> agit_sur_modal(const char* classe, std::function<void(QWidget*)> action,
                                     int delai_ms = 5000);

// The text shown by a message box.
QString texte_boite(QWidget* boite);

// The desk's place as position_main records it, its frame at (gauche, haut):
// a window shown for the purpose tells the frame this platform gives windows.
TGeometrie geometrie_du_bureau(int gauche, int haut);

// Where a button draws its picture: the top-left corner of the first place
// in its image where every opaque pixel of the picture is found, or (-1, -1).
QPoint coin_du_glyphe(QAbstractButton* bouton);

// A user's click, double click and typing: they go to the widget's window as
// the window system sends them (press, release, press, release for a double
// click), and Qt routes them to the widget under the pointer or in focus.
void clic_reel(QWidget* widget, QPoint point = {});
void double_clic_reel(QWidget* widget, QPoint point = {});
// A double click whose first click goes to `premier`, and whose second, at the
// same place on the screen, to `fenetre_du_second`: the first window closed
// or moved on the first click, and the window system sends the second to
// the window beneath.
void double_clic_a_cheval(QWidget* premier, QWidget* fenetre_du_second);
void frappe_reelle(QWidget* fenetre, const QString& texte);
void touche_reelle(QWidget* fenetre, Qt::Key touche, Qt::KeyboardModifiers modificateurs = Qt::NoModifier);

// Answers the next file dialog with this path, as if typed whole into its
// name field (typed key by key, its completer may take the Return). The flag
// says the dialog closed on it; a dialog that stays open is cancelled.
std::shared_ptr<bool> choisit_le_fichier(const QString& chemin);

// A click of the left button in the middle of a window's child.
void clique(QWidget* fenetre, const char* nom);
QString texte_label(QWidget* fenetre, const char* nom);
// The colour a label or an edit draws its text with.
QColor couleur_texte(QWidget* widget);

// A picture of the program's resources, and the mean difference of the
// colour channels of two pictures of the same size.
QImage image_de(const QString& nom);
double ecart_moyen(const QImage& a, const QImage& b);

// One real tick of a running timer, brought forward; its interval is kept.
// Returns false when no tick came.
bool tic_reel(QTimer* minuterie);

#define TAV_TEST_MAIN(Classe)                          \
    int main(int argc, char** argv)                    \
    {                                                  \
        ApplicationTavelorn application(argc, argv);   \
        application.setAttribute(Qt::AA_Use96Dpi, true); \
        Classe test;                                   \
        QTEST_SET_MAIN_SOURCE_PATH                     \
        return QTest::qExec(&test, argc, argv);        \
    }
