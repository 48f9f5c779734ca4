/*
 * Drives the desk window with real clicks and keys to check the month calendar it opens: which
 * date gets chosen, what is saved, what is shown in bold, where the window sits and what assistive
 * tools read. A modal calendar holds up the call that opens it, so a test first hands
 * agit_sur_modal the actions to run inside, then opens the calendar, then checks the returned flag
 * and the page. Qt Test runs init before a row and cleanup after it, which gives each row an
 * emptied folder, a fixed clock and a new desk. Rows share the recording sound player, whose list
 * is cleared in between.
 */
#include "tests/support/soutien_fenetres.h"

#include "info/menu_general.h"
#include "main/form1.h"
#include "controles/label_cliquable.h"
#include "systeme/son.h"
#include "systeme/temps.h"
#include "storage/fichiers.h"

#include <QAccessible>
#include <QCalendarWidget>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>
#include <QTextCharFormat>
#include <QtTest/qtestkeyboard.h>
#include <memory>

// The month calendar of the day page, worked by the mouse and the keys.

namespace {

// A Saturday in the last month of a year, so that moving forward also crosses into 1997 and
// weekday names can be checked.
const QDateTime quatorze_decembre(QDate(1996, 12, 14), QTime(11, 0));

// Builds the bytes of a day's agenda file: 13 slots of 61 bytes (0 to 792), then one bell byte per
// slot (793 to 805). creneau runs from 0 to 12, and a text longer than 61 bytes would spill into
// the next slot.
QByteArray agenda_avec(int creneau, const QByteArray& texte, char cloche = 0)
{
    QByteArray octets(806, '\0');
    // Replaces as many zeros as the text has bytes, so the total stays 806. Slot 12 starts at 732,
    // and "Train" fills 732 to 736.
    octets.replace(61 * creneau, texte.size(), texte);
    octets[793 + creneau] = cloche;
    return octets;
}

QCalendarWidget* grille(QWidget* calendrier)
{
    return enfant<QCalendarWidget>(calendrier, "grille");
}

// The cell of a day of the shown month; the days 13 to 22 appear once in any grid.
QPoint case_du_jour(QWidget* calendrier, int jour, QTableView** vue)
{
    *vue = grille(calendrier)->findChild<QTableView*>();
    const QAbstractItemModel* modele = (*vue)->model();
    // Row 0 of the calendar's model holds the weekday names, so the search begins at row 1.
    for (int ligne = 1; ligne < modele->rowCount(); ++ligne)
        for (int colonne = 0; colonne < modele->columnCount(); ++colonne) {
            // visualRect gives viewport coordinates, which is why the caller must click on the
            // viewport of the view returned through vue, not on the view itself.
            const QModelIndex index = modele->index(ligne, colonne);
            if (modele->data(index).toInt() == jour)
                return (*vue)->visualRect(index).center();
        }
    // qFatal aborts the run, so no return value is needed after it.
    qFatal("jour introuvable : %d", jour);
}

// geste is either the literal "Ctrl+G" or the object name of a widget to click. Arm agit_sur_modal
// before calling this, because the callers check its flag as soon as it returns.
void ouvre_par(TForm1* f, const QString& geste)
{
    if (geste == QLatin1String("Ctrl+G"))
        touche_reelle(f, Qt::Key_G, Qt::ControlModifier);
    else
        clic_reel(enfant<QWidget>(f, geste.toLatin1().constData()));
}

} // namespace

class TestCalendrierMois : public QObject
{
    Q_OBJECT

    LecteurEnregistreur lecteur;
    // A member rather than a local, so that cleanup destroys the desk even when a failed check
    // returns early from a test.
    std::unique_ptr<TForm1> bureau;

    TForm1* ouvre_bureau_actif()
    {
        // The clock is fixed before the desk is built, so that the desk opens on 14 December 1996
        // and not on the real date.
        fixe_maintenant(quatorze_decembre);
        bureau = std::make_unique<TForm1>();
        bureau->show();
        QApplication::setActiveWindow(bureau.get());
        // Key presses need an active window. Stopping here avoids a string of misleading failures
        // further on.
        if (!QTest::qWaitForWindowActive(bureau.get()))
            qFatal("desk not active");
        return bureau.get();
    }

    // Typed on the page, so that a turn has something to save.
    TForm1* bureau_avec_memo()
    {
        TForm1* f = ouvre_bureau_actif();
        // The click puts the focus in the memo, so the typed letters land there.
        clic_reel(enfant<QWidget>(f, "edit_bloc_calendrier"));
        frappe_reelle(f, QStringLiteral("Quatorze"));
        return f;
    }

private slots:
    void initTestCase()
    {
        installe_lecteur_son(&lecteur);
    }

    void init()
    {
        // Page files are named relative to the current directory, so one left by an earlier row
        // would be loaded as this row's page.
        vide_le_dossier(QDir::currentPath());
        lecteur.joues.clear();
    }

    void cleanup()
    {
        // The desk goes first, while the clock is still fixed, so nothing it does on closing sees
        // the real date.
        bureau.reset();
        libere_maintenant();
    }

    // Each way to the calendar, then a date chosen: the page left is saved
    // as a corner saves it, and the chosen day's page shows with its weekday.
    void date_choisie_data()
    {
        QTest::addColumn<QString>("geste");
        QTest::addColumn<QList<Qt::Key>>("touches");
        QTest::addColumn<int>("double_clic_sur");
        QTest::addColumn<QString>("date_jour");
        QTest::addColumn<QString>("jour");
        QTest::addColumn<QString>("mois");
        QTest::addColumn<QString>("annee");
        // From 14 December, three months forward gives 14 March 1997, a Friday.
        const QList<Qt::Key> trois_mois{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Return};
        QTest::newRow("carré, trois PageSuiv, Entrée")
            << "date_jour" << trois_mois << 0 << "14" << "Vendredi " << "Mars " << "1997";
        // Right moves to the 15th, then Down adds a week: Sunday the 22nd.
        QTest::newRow("mois, flèches, Entrée")
            << "mois" << QList<Qt::Key>{Qt::Key_Right, Qt::Key_Down, Qt::Key_Enter} << 0 << "22" << "Dimanche "
            << "Décembre " << "1996";
        // PageUp gives 14 November, then Left the 13th, a Wednesday.
        QTest::newRow("année, PagePréc, Entrée")
            << "annee" << QList<Qt::Key>{Qt::Key_PageUp, Qt::Key_Left, Qt::Key_Return} << 0 << "13"
            << "Mercredi " << "Novembre " << "1996";
        QTest::newRow("Ctrl+G, trois PageSuiv, Entrée")
            << "Ctrl+G" << trois_mois << 0 << "14" << "Vendredi " << "Mars " << "1997";
        QTest::newRow("carré, double clic sur le 20")
            << "date_jour" << QList<Qt::Key>{} << 20 << "20" << "Vendredi " << "Décembre " << "1996";
    }

    void date_choisie()
    {
        QFETCH(QString, geste);
        QFETCH(QList<Qt::Key>, touches);
        QFETCH(int, double_clic_sur);
        TForm1* f = bureau_avec_memo();
        // Capturing by reference works because the locals are still alive while ouvre_par waits
        // for the calendar to close.
        auto vu = agit_sur_modal("Tcalendrier_mois", [&](QWidget* calendrier) {
            for (Qt::Key touche : touches)
                touche_reelle(calendrier, touche);
            // Zero means the row chooses by keys alone, as no day has that number.
            if (double_clic_sur != 0) {
                QTableView* vue = nullptr;
                const QPoint place = case_du_jour(calendrier, double_clic_sur, &vue);
                double_clic_reel(vue->viewport(), place);
            }
        });
        ouvre_par(f, geste);
        QVERIFY(*vu);
        QTEST(texte_label(f, "date_jour"), "date_jour");
        QTEST(texte_label(f, "jour"), "jour");
        QTEST(texte_label(f, "mois"), "mois");
        QTEST(texte_label(f, "annee"), "annee");
        // Eight letters and the closing zero. The explicit length of 9 keeps that zero, which a
        // plain string literal would lose.
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray("Quatorze\0", 9));
        // Comparing the whole list also proves that the page sound was played just once.
        QCOMPARE(lecteur.joues, std::vector<std::string>{repertoire_donnees + "papier.wav"});
        QVERIFY(enfant<QPlainTextEdit>(f, "edit_bloc_calendrier")->toPlainText().isEmpty());
    }

    // Escape, a click outside (on a corner, which must not turn the page),
    // or the page's own date chosen: nothing saved, played or turned.
    void rien_ne_change_data()
    {
        QTest::addColumn<QString>("fermeture");
        QTest::newRow("Échap") << "Échap";
        QTest::newRow("clic sur le coin droit") << "corne_droite";
        QTest::newRow("clic sur le mémo") << "edit_bloc_calendrier";
        QTest::newRow("Entrée sur la date de la page") << "Entrée";
    }

    void rien_ne_change()
    {
        QFETCH(QString, fermeture);
        TForm1* f = bureau_avec_memo();
        // Read after typing but before the calendar opens, so that a save made on closing would
        // show up as a difference.
        const QByteArray avant = lit_fichier("14_12_96.TAV");
        auto vu = agit_sur_modal("Tcalendrier_mois", [&](QWidget* calendrier) {
            // Moves to 14 January first, so that closing has a different date to discard.
            touche_reelle(calendrier, Qt::Key_PageDown);
            if (fermeture == QStringLiteral("Échap"))
                touche_reelle(calendrier, Qt::Key_Escape);
            else if (fermeture == QStringLiteral("Entrée")) {
                // Returns to 14 December, making Enter choose the date the page already shows.
                touche_reelle(calendrier, Qt::Key_PageUp);
                touche_reelle(calendrier, Qt::Key_Return);
            } else
                clic_reel(enfant<QWidget>(f, fermeture.toLatin1().constData()));
        });
        clic_reel(enfant<QWidget>(f, "date_jour"));
        QVERIFY(*vu);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("14"));
        QCOMPARE(texte_label(f, "mois"), QStringLiteral("Décembre "));
        QCOMPARE(enfant<QPlainTextEdit>(f, "edit_bloc_calendrier")->toPlainText(), QStringLiteral("Quatorze"));
        QCOMPARE(lit_fichier("14_12_96.TAV"), avant);
        QVERIFY(lecteur.joues.empty());
    }

    // Ctrl+G is a key of the day page: silent on the note page and under
    // the general menu.
    void ctrl_g_seulement_sur_la_page_du_jour()
    {
        TForm1* f = ouvre_bureau_actif();
        // Armed for the whole test. Should a calendar appear by mistake, it is rejected at once,
        // so the test fails at the end instead of hanging in a modal window.
        auto calendrier_vu = agit_sur_modal(
            "Tcalendrier_mois", [](QWidget* calendrier) { static_cast<QDialog*>(calendrier)->reject(); }, 1500);
        touche_reelle(f, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(enfant<QWidget>(f, "edit_bloc_note")->isVisible());
        touche_reelle(f, Qt::Key_G, Qt::ControlModifier);
        // Leaves the note page, so that the next presses of Ctrl+G are stopped by the menu and not
        // by the page.
        touche_reelle(f, Qt::Key_N, Qt::ControlModifier);

        menu_general = new Tmenu_general(f);
        auto menu_vu = agit_sur_modal("Tmenu_general", [f](QWidget* menu) {
            // Sent to both windows, since the shortcut must stay silent whichever one receives it.
            touche_reelle(f, Qt::Key_G, Qt::ControlModifier);
            touche_reelle(menu, Qt::Key_G, Qt::ControlModifier);
            static_cast<QDialog*>(menu)->reject();
        });
        touche_reelle(f, Qt::Key_M, Qt::AltModifier);
        QVERIFY(*menu_vu);
        // Cleared before cleanup destroys the desk, so the global does not point at a menu from
        // this test.
        menu_general = nullptr;
        // Outlasts the 1500 given to agit_sur_modal above, so a calendar that opens late is still
        // caught.
        QTest::qWait(1600);
        QVERIFY(!*calendrier_vu);
    }

    // Bold are the days whose files hold something: a memo, a slot text or
    // a bell; files of zeros do not count, nor do other days.
    void jours_remplis_en_gras_data()
    {
        QTest::addColumn<QByteArray>("memo");
        QTest::addColumn<QByteArray>("agenda");
        QTest::addColumn<bool>("gras");
        QTest::newRow("fichiers vides") << QByteArray(1, '\0') << QByteArray(806, '\0') << false;
        QTest::newRow("fichiers de longueur nulle") << QByteArray() << QByteArray() << false;
        QTest::newRow("mémo seul") << QByteArray("Dentiste\0", 9) << QByteArray(806, '\0') << true;
        // Two zeros come before the letter, so a check that stopped at the first byte would
        // wrongly find the memo empty.
        QTest::newRow("mémo après des zéros") << QByteArray("\0\0x\0", 4) << QByteArray() << true;
        QTest::newRow("un créneau") << QByteArray(1, '\0') << agenda_avec(12, "Train") << true;
        // No text at all: the one non-zero byte is 797, the bell of slot 4.
        QTest::newRow("une cloche seule") << QByteArray(1, '\0') << agenda_avec(4, "", 1) << true;
        // "<absent>" is a marker, not file content: the test then writes no memo file, leaving the
        // agenda alone to make the day bold.
        QTest::newRow("agenda sans mémo") << QByteArray("<absent>") << agenda_avec(0, "Poste") << true;
    }

    void jours_remplis_en_gras()
    {
        QFETCH(QByteArray, memo);
        QFETCH(QByteArray, agenda);
        // 20 January 1997: a month away, read when the calendar turns to it.
        for (const QString& jour : {QStringLiteral("20_01_97"), QStringLiteral("20_12_96")}) {
            if (memo != "<absent>")
                ecrit_fichier(jour + ".TAV", memo);
            ecrit_fichier(jour + ".ENG", agenda);
        }
        TForm1* f = ouvre_bureau_actif();
        auto gras_vus = std::make_shared<QList<bool>>();
        auto vu = agit_sur_modal("Tcalendrier_mois", [gras_vus](QWidget* calendrier) {
            auto en_gras = [calendrier](QDate date) {
                return grille(calendrier)->dateTextFormat(date).fontWeight() == QFont::Bold;
            };
            *gras_vus << en_gras(QDate(1996, 12, 20)) << en_gras(QDate(1996, 12, 14));
            // The January days are read after this turn, once their month is on display.
            touche_reelle(calendrier, Qt::Key_PageDown);
            *gras_vus << en_gras(QDate(1997, 1, 20)) << en_gras(QDate(1997, 1, 21));
            touche_reelle(calendrier, Qt::Key_Escape);
        });
        clic_reel(enfant<QWidget>(f, "date_jour"));
        QVERIFY(*vu);
        QFETCH(bool, gras);
        // Today's page, created empty by the load, is never bold.
        QCOMPARE(*gras_vus, (QList<bool>{gras, false, gras, false}));
    }

    // Dates outside the years the file names can tell apart are not offered.
    void bornes_de_la_plage_data()
    {
        QTest::addColumn<Qt::Key>("touche");
        QTest::addColumn<int>("appuis");
        QTest::addColumn<QString>("date_jour");
        QTest::addColumn<QString>("mois");
        QTest::addColumn<QString>("annee");
        // More presses than needed: 23 months back is 14 January 1995, and the next press would
        // leave the range, so the date stops at its first day.
        QTest::newRow("premier janvier de l'an dernier") << Qt::Key_PageUp << 40 << "01" << "Janvier " << "1995";
        // 240 presses reach 14 December 2016. The rest push against the limit and end on the 31st.
        QTest::newRow("31 décembre dans vingt ans") << Qt::Key_PageDown << 260 << "31" << "Décembre " << "2016";
    }

    void bornes_de_la_plage()
    {
        QFETCH(Qt::Key, touche);
        QFETCH(int, appuis);
        TForm1* f = ouvre_bureau_actif();
        auto vu = agit_sur_modal("Tcalendrier_mois", [&](QWidget* calendrier) {
            for (int k = 0; k < appuis; ++k)
                touche_reelle(calendrier, touche);
            touche_reelle(calendrier, Qt::Key_Return);
        });
        clic_reel(enfant<QWidget>(f, "date_jour"));
        QVERIFY(*vu);
        QTEST(texte_label(f, "date_jour"), "date_jour");
        QTEST(texte_label(f, "mois"), "mois");
        QTEST(texte_label(f, "annee"), "annee");
    }

    // A page that cannot be saved stays, with its error, as at a corner.
    void echec_de_sauvegarde_garde_la_page()
    {
        TForm1* f = bureau_avec_memo();
        QVERIFY(QFile::remove("14_12_96.TAV"));
        // A folder with the page's file name makes opening that file for writing fail.
        QVERIFY(QDir().mkdir("14_12_96.TAV"));
        // Shared with the lambda, so the string stays valid even if the box is handled after this
        // method has returned early.
        auto message = std::make_shared<QString>();
        // Armed before the calendar, because the save, and so the error box, follows directly from
        // choosing a date.
        auto boite_vue = agit_sur_modal("QMessageBox", [message](QWidget* boite) {
            *message = texte_boite(boite);
            static_cast<QMessageBox*>(boite)->accept();
        });
        auto vu = agit_sur_modal("Tcalendrier_mois", [](QWidget* calendrier) {
            touche_reelle(calendrier, Qt::Key_PageDown);
            touche_reelle(calendrier, Qt::Key_Return);
        });
        clic_reel(enfant<QWidget>(f, "date_jour"));
        QVERIFY(*vu);
        // Polled, as the box may be handled after the click has returned.
        QTRY_VERIFY(*boite_vue);
        QCOMPARE(*message, QStringLiteral("Accès au fichier refusé."));
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("14"));
        QCOMPARE(texte_label(f, "mois"), QStringLiteral("Décembre "));
        QCOMPARE(enfant<QPlainTextEdit>(f, "edit_bloc_calendrier")->toPlainText(), QStringLiteral("Quatorze"));
        QVERIFY(lecteur.joues.empty());
    }

    // Against the page, its corner under the square's, whole on the screen.
    void place_sous_le_carre()
    {
        TForm1* f = ouvre_bureau_actif();
        QWidget* carre = enfant<QWidget>(f, "fond_date");
        auto place = std::make_shared<QRect>();
        auto vu = agit_sur_modal("Tcalendrier_mois", [place](QWidget* calendrier) {
            *place = calendrier->geometry();
            touche_reelle(calendrier, Qt::Key_Escape);
        });
        clic_reel(enfant<QWidget>(f, "date_jour"));
        QVERIFY(*vu);
        const QRect ecran = carre->screen()->availableGeometry();
        QVERIFY(ecran.contains(*place));
        const QPoint sous_le_carre = carre->mapToGlobal(QPoint(0, carre->height()));
        // The exact corner is required just when the calendar fits there. Near a screen edge it
        // may move, and being wholly on screen is enough.
        if (ecran.contains(QRect(sous_le_carre, place->size())))
            QCOMPARE(place->topLeft(), sous_le_carre);
    }

    // The hint, and what a screen reader learns of the three ways in.
    void indications_et_lecteur_d_ecran_data()
    {
        QTest::addColumn<QString>("controle");
        QTest::newRow("carré") << "date_jour";
        QTest::newRow("mois") << "mois";
        QTest::newRow("année") << "annee";
    }

    void indications_et_lecteur_d_ecran()
    {
        QFETCH(QString, controle);
        TForm1* f = ouvre_bureau_actif();
        auto label = enfant<LabelCliquable>(f, controle.toLatin1().constData());
        QCOMPARE(label->toolTip(), QStringLiteral("Cliquez pour aller à une date"));
        // Asks Qt for the same interface a screen reader would use, so no reader has to be
        // running.
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(interface->role(), QAccessible::Button);
        QCOMPARE(interface->text(QAccessible::Name), label->text());
        QCOMPARE(interface->text(QAccessible::Description), QStringLiteral("Aller à une date"));
        QCOMPARE(interface->actionInterface()->localizedActionDescription(QAccessibleActionInterface::pressAction()),
                 QStringLiteral("Aller à une date"));

        auto noms = std::make_shared<QStringList>();
        auto vu = agit_sur_modal("Tcalendrier_mois", [noms](QWidget* calendrier) {
            QAccessibleInterface* fenetre = QAccessible::queryAccessibleInterface(calendrier);
            QAccessibleInterface* jours = QAccessible::queryAccessibleInterface(
                grille(calendrier)->findChild<QTableView*>());
            *noms << fenetre->text(QAccessible::Name) << jours->text(QAccessible::Name)
                  << jours->text(QAccessible::Description);
            touche_reelle(calendrier, Qt::Key_Escape);
        });
        // Opens the calendar through the accessible press action, without mouse or keys. The flag
        // is then polled because the action may return before the calendar has been handled.
        interface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(*vu);
        QCOMPARE(*noms, (QStringList{QStringLiteral("Calendrier du mois"), QStringLiteral("Jours de décembre 1996"),
                                     QStringLiteral("samedi 14 décembre 1996")}));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included here, after
// the class, for the test slots to be found.
TAV_TEST_MAIN(TestCalendrierMois)
#include "test_calendrier_mois.moc"
