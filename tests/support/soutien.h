#pragma once

// Shared by the QTest programs: the application object the real program uses,
// a sound player that records, and a way to answer modal boxes.

#include "platform/application.h"
#include "platform/geometrie.h"
#include "platform/son.h"

#include <QString>
#include <QTest>
#include <QAbstractButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

// Records every sound asked for instead of playing it.
class LecteurEnregistreur : public LecteurSon
{
public:
    void joue(const std::string& chemin) override { joues.push_back(chemin); }
    std::vector<std::string> joues;
};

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
// `delai_ms` (a message box, a dialog), from a timer in the nested event loop.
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
void frappe_reelle(QWidget* fenetre, const QString& texte);
void touche_reelle(QWidget* fenetre, Qt::Key touche, Qt::KeyboardModifiers modificateurs = Qt::NoModifier);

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
