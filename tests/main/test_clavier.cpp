/*
 * Drives the desk with key events, clicks and screen-reader actions, then checks what it shows,
 * plays and writes. Each test opens a new TForm1 on 14 December 1996 at 11:00 through
 * ouvre_bureau_actif, which returns only once the window is active. The results are read back from
 * the labels, from the sounds kept by lecteur and from the bytes of the files in the current
 * folder. The folder and the sound list are emptied before each test or data row, and the desk is
 * destroyed after it.
 */
#include "tests/support/soutien_fenetres.h"

#include "info/menu_general.h"
#include "main/form1.h"
#include "systeme/son.h"
#include "systeme/temps.h"
#include "storage/fichiers.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QtTest/qtestkeyboard.h>
#include <memory>

// The desk worked from the keyboard, and read by a screen reader.

namespace {

const QDateTime quatorze_decembre(QDate(1996, 12, 14), QTime(11, 0));

// Builds the expected bytes of an agenda file: 13 slots of 61 bytes (13 * 61 = 793), then 13 bell
// bytes, 806 in all. The slot counts from 0 while the widgets count from 1, so champ3 is slot 2:
// its text starts at byte 122 and its bell is byte 795.
QByteArray agenda_avec(int creneau, const QByteArray& texte, char cloche = 0)
{
    QByteArray octets(806, '\0');
    // Replacing as many bytes as the text holds keeps the array at 806 bytes and leaves zeros
    // after the text. A text over 61 bytes would run into the next slot.
    octets.replace(61 * creneau, texte.size(), texte);
    octets[793 + creneau] = cloche;
    return octets;
}

// Alt and a key held down: one press, then the window system's repeated
// presses, one release.
void alt_tenue(QWidget* fenetre, Qt::Key touche, int repetitions)
{
    // The native window exists only once the widget has been shown, so the desk must be open
    // before this is called.
    QWindow* fenetre_systeme = fenetre->window()->windowHandle();
    qt_handleKeyEvent(fenetre_systeme, QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier);
    qt_handleKeyEvent(fenetre_systeme, QEvent::KeyPress, touche, Qt::AltModifier);
    // The last argument marks the press as an automatic repeat. With two repetitions the window
    // gets three presses of the key and a single release.
    for (int k = 0; k < repetitions; ++k)
        qt_handleKeyEvent(fenetre_systeme, QEvent::KeyPress, touche, Qt::AltModifier, QString(), true);
    qt_handleKeyEvent(fenetre_systeme, QEvent::KeyRelease, touche, Qt::AltModifier);
    qt_handleKeyEvent(fenetre_systeme, QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::processEvents();
}

// Qt keeps ownership of the interface returned, so callers must not delete it.
QAccessibleInterface* accessible(QWidget* fenetre, const char* nom)
{
    return QAccessible::queryAccessibleInterface(enfant<QWidget>(fenetre, nom));
}

} // namespace

class TestClavier : public QObject
{
    Q_OBJECT

    LecteurEnregistreur lecteur;
    std::unique_ptr<TForm1> bureau;

    // The clock is fixed before the constructor runs, so that the desk opens on the wanted day. A
    // QVERIFY that fails returns without a value, which a function returning a pointer cannot do,
    // hence qFatal, which ends the whole run.
    TForm1* ouvre_bureau_actif(const QDateTime& instant)
    {
        fixe_maintenant(instant);
        bureau = std::make_unique<TForm1>();
        bureau->show();
        QApplication::setActiveWindow(bureau.get());
        if (!QTest::qWaitForWindowActive(bureau.get()))
            qFatal("desk not active");
        return bureau.get();
    }

private slots:
    void initTestCase()
    {
        installe_lecteur_son(&lecteur);
    }

    void init()
    {
        vide_le_dossier(QDir::currentPath());
        lecteur.joues.clear();
    }

    void cleanup()
    {
        // The desk goes first, while the clock is still fixed, so that nothing it does on closing
        // sees the real date.
        bureau.reset();
        libere_maintenant();
    }

    // Typed into the memo or a slot, then a page turned by keys: the page
    // left is saved first, with the paper sound of each turn.
    void pages_tournees_au_clavier_data()
    {
        // The file named by "fichier" belongs to a page that was left, except in the last row,
        // where no page is turned.
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QKeySequence>("touches");
        QTest::addColumn<int>("repetitions");
        QTest::addColumn<QString>("date_jour");
        QTest::addColumn<int>("sons");
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QByteArray>("octets");
        // Eight letters and the closing zero make 9 bytes; the length is given so that the zero is
        // counted.
        QTest::newRow("Alt+Droite depuis le mémo") << "edit_bloc_calendrier" << QKeySequence("Alt+Right") << 0
                                                   << "15" << 1 << "14_12_96.TAV" << QByteArray("Quatorze\0", 9);
        QTest::newRow("Alt+Gauche depuis un créneau") << "champ3" << QKeySequence("Alt+Left") << 0 << "13" << 1
                                                      << "14_12_96.ENG" << agenda_avec(2, "Quatorze");
        // The 15th is only passed through, yet it is saved as well: an empty memo is a single zero
        // byte.
        QTest::newRow("Alt+Droite deux fois") << "edit_bloc_calendrier" << QKeySequence("Alt+Right, Alt+Right") << 0
                                              << "16" << 2 << "15_12_96.TAV" << QByteArray(1, '\0');
        // One press and two repeats turn three pages, from 14 to 17, with three sounds.
        QTest::newRow("Alt+Droite tenue, deux répétitions") << "champ1" << QKeySequence("Alt+Right") << 2 << "17"
                                                            << 3 << "14_12_96.ENG" << agenda_avec(0, "Quatorze");
        // Left goes to the 13th and Home comes back to the 14th, so two turns are heard and the
        // empty 13th is saved.
        QTest::newRow("Alt+Gauche puis Alt+Début") << "edit_bloc_calendrier" << QKeySequence("Alt+Left, Alt+Home")
                                                   << 0 << "14" << 2 << "13_12_96.TAV" << QByteArray(1, '\0');
        // Home on today's page turns nothing: there is no sound, and the text just typed is not
        // yet in the file, hence the empty bytes.
        QTest::newRow("Alt+Début sur la page du jour") << "edit_bloc_calendrier" << QKeySequence("Alt+Home") << 0
                                                       << "14" << 0 << "14_12_96.TAV" << QByteArray();
    }

    void pages_tournees_au_clavier()
    {
        QFETCH(QString, zone);
        QFETCH(QKeySequence, touches);
        QFETCH(int, repetitions);
        QFETCH(int, sons);
        QFETCH(QString, fichier);
        TForm1* f = ouvre_bureau_actif(quatorze_decembre);
        clic_reel(enfant<QWidget>(f, zone.toLatin1().constData()));
        frappe_reelle(f, QStringLiteral("Quatorze"));
        // A QKeySequence may hold several chords: "Alt+Left, Alt+Home" gives two passes. alt_tenue
        // receives the key without its modifiers, since it presses Alt itself.
        for (int k = 0; k < touches.count(); ++k) {
            const QKeyCombination combinaison = touches[k];
            if (repetitions > 0)
                alt_tenue(f, combinaison.key(), repetitions);
            else
                touche_reelle(f, combinaison.key(), combinaison.keyboardModifiers());
        }
        // QTEST fetches the expected column by its name, which is why date_jour and octets have no
        // QFETCH above.
        QTEST(texte_label(f, "date_jour"), "date_jour");
        QCOMPARE(lecteur.joues.size(), size_t(sons));
        QTEST(lit_fichier(fichier), "octets");
        // The turn must leave the focus in the field where the user was typing.
        QVERIFY(enfant<QWidget>(f, zone.toLatin1().constData())->hasFocus());
    }

    // Ctrl+N goes to the note page and back, saving each page as "Bloc-Notes" does;
    // the day's keys stay silent on the note page, as its hidden corners.
    void bloc_notes_au_clavier()
    {
        TForm1* f = ouvre_bureau_actif(quatorze_decembre);
        auto memo = enfant<QPlainTextEdit>(f, "edit_bloc_calendrier");
        auto note = enfant<QPlainTextEdit>(f, "edit_bloc_note");
        clic_reel(memo);
        frappe_reelle(f, QStringLiteral("Courses"));
        touche_reelle(f, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(note->isVisible());
        QVERIFY(note->hasFocus());
        // The label names the page a click would lead to, not the one shown: "Bloc-Calendrier" on
        // the note page, "Bloc-Notes" on the day's page.
        QCOMPARE(texte_label(f, "bloc"), QStringLiteral("Bloc-Calendrier"));
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray("Courses\0", 8));

        frappe_reelle(f, QStringLiteral("Pain"));
        // These keys are struck with the focus in the note, so its text is checked too: they must
        // neither turn the day nor alter what was typed.
        for (Qt::Key touche : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Home})
            touche_reelle(f, touche, Qt::AltModifier);
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("14"));
        QVERIFY(lecteur.joues.empty());
        QCOMPARE(note->toPlainText(), QStringLiteral("Pain"));

        touche_reelle(f, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(memo->isVisible());
        QVERIFY(memo->hasFocus());
        QCOMPARE(texte_label(f, "bloc"), QStringLiteral("Bloc-Notes"));
        // The note page has its own file, "TAV", which belongs to no date; four letters and the
        // closing zero make 5 bytes.
        QCOMPARE(lit_fichier("TAV"), QByteArray("Pain\0", 5));
        QCOMPARE(memo->toPlainText(), QStringLiteral("Courses"));
    }

    // Alt+M opens the general menu; while it is open, the desk's keys do nothing.
    void menu_general_au_clavier_et_raccourcis_sous_la_fenetre_modale()
    {
        TForm1* f = ouvre_bureau_actif(quatorze_decembre);
        clic_reel(enfant<QWidget>(f, "edit_bloc_calendrier"));
        menu_general = new Tmenu_general(f);
        QString date_sous_le_menu;
        // Starts at true, the failing value, so that the check below passes only if the function
        // run under the menu has really set it.
        bool note_sous_le_menu = true;
        // Prepared before Alt+M, because it must act while the menu is open. The values are
        // carried out and compared later: a QCOMPARE failing in the lambda would leave only the
        // lambda, before the menu is closed.
        auto vu = agit_sur_modal("Tmenu_general", [&](QWidget* menu) {
            // The keys go to the desk and then to the menu, since neither window may pass them on
            // to the desk's shortcuts.
            touche_reelle(f, Qt::Key_Right, Qt::AltModifier);
            touche_reelle(f, Qt::Key_N, Qt::ControlModifier);
            touche_reelle(menu, Qt::Key_Right, Qt::AltModifier);
            touche_reelle(menu, Qt::Key_N, Qt::ControlModifier);
            date_sous_le_menu = texte_label(f, "date_jour");
            note_sous_le_menu = enfant<QWidget>(f, "edit_bloc_note")->isVisible();
            static_cast<QDialog*>(menu)->reject();
        });
        touche_reelle(f, Qt::Key_M, Qt::AltModifier);
        QVERIFY(*vu);
        QCOMPARE(date_sous_le_menu, QStringLiteral("14"));
        QVERIFY(!note_sous_le_menu);
        QVERIFY(lecteur.joues.empty());
        // The menu is a child of the desk and is destroyed with it in cleanup; clearing the global
        // now keeps it from pointing at a dead object.
        menu_general = nullptr;

        // The window system gives the desk back its activation.
        QApplication::setActiveWindow(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        touche_reelle(f, Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(texte_label(f, "date_jour"), QStringLiteral("15"));
    }

    void noms_accessibles_data()
    {
        // Hours and slots are checked at both ends: number n stands for the hour 7 + n, so h1 is
        // 08h00 and h13 is 20h00.
        QTest::addColumn<QString>("controle");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::newRow("coin gauche") << "corne_gauche" << "Jour précédent" << QAccessible::Button;
        QTest::newRow("coin droit") << "corne_droite" << "Jour suivant" << QAccessible::Button;
        QTest::newRow("heure de 08h00") << "h1" << "08h00" << QAccessible::Button;
        QTest::newRow("heure de 20h00") << "h13" << "20h00" << QAccessible::Button;
        QTest::newRow("créneau de 08h00") << "champ1" << "Agenda 08h00" << QAccessible::EditableText;
        QTest::newRow("créneau de 20h00") << "champ13" << "Agenda 20h00" << QAccessible::EditableText;
        QTest::newRow("mémo") << "edit_bloc_calendrier" << "Mémo du jour" << QAccessible::EditableText;
        QTest::newRow("bloc-notes") << "edit_bloc_note" << "Bloc-notes" << QAccessible::EditableText;
        QTest::newRow("mot Bloc-Notes") << "bloc" << "Bloc-Notes" << QAccessible::Button;
        QTest::newRow("mot Menu Général") << "menu" << "Menu Général" << QAccessible::Button;
        QTest::newRow("mot Quitter") << "quitter" << "Quitter" << QAccessible::Button;
        QTest::newRow("horloge") << "HORLOGE1" << "Horloge" << QAccessible::StaticText;
        QTest::newRow("touche sept") << "calculette1" << "sept" << QAccessible::Button;
    }

    void noms_accessibles()
    {
        QFETCH(QString, controle);
        QFETCH(QString, nom);
        TForm1* f = ouvre_bureau_actif(quatorze_decembre);
        QWidget* widget = enfant<QWidget>(f, controle.toLatin1().constData());
        // The calculator's key is looked up by position inside its parent widget; if no child lay
        // there, the interface would be null and the QVERIFY below would stop the test.
        if (controle.startsWith(QLatin1String("calculette")))
            widget = widget->childAt(22, 50);
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(interface);
        QCOMPARE(interface->text(QAccessible::Name), nom);
        QTEST(interface->role(), "role");
    }

    // A screen reader's press on a corner turns the page as a click does.
    void coin_actionne_par_un_lecteur_d_ecran_data()
    {
        QTest::addColumn<QString>("coin");
        QTest::addColumn<QString>("date_jour");
        QTest::newRow("Jour suivant") << "corne_droite" << "15";
        QTest::newRow("Jour précédent") << "corne_gauche" << "13";
    }

    void coin_actionne_par_un_lecteur_d_ecran()
    {
        QFETCH(QString, coin);
        TForm1* f = ouvre_bureau_actif(quatorze_decembre);
        clic_reel(enfant<QWidget>(f, "edit_bloc_calendrier"));
        frappe_reelle(f, QStringLiteral("Quatorze"));
        QAccessibleActionInterface* actions = accessible(f, coin.toLatin1().constData())->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        actions->doAction(QAccessibleActionInterface::pressAction());
        QFETCH(QString, date_jour);
        // Polls with the event loop running, so the page may turn after doAction has returned.
        QTRY_COMPARE(texte_label(f, "date_jour"), date_jour);
        QCOMPARE(lecteur.joues, std::vector<std::string>{repertoire_donnees + "papier.wav"});
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray("Quatorze\0", 9));
    }

    // The bell mark is named only while the bell is on; pressing the hour
    // through the screen reader sets and clears it as a double click does.
    void cloche_nommee_seulement_posee()
    {
        TForm1* f = ouvre_bureau_actif(quatorze_decembre);
        // The third hour is 10h00 and slot 2 of the file. The same interface is asked again after
        // each change, so its name has to follow the bell's present state.
        QAccessibleInterface* marque = accessible(f, "a3");
        QCOMPARE(marque->text(QAccessible::Name), QString());
        double_clic_reel(enfant<QWidget>(f, "h3"));
        QCOMPARE(marque->text(QAccessible::Name), QStringLiteral("Cloche de 10h00 active"));
        QCOMPARE(marque->role(), QAccessible::Graphic);
        QCOMPARE(lit_fichier("14_12_96.ENG"), agenda_avec(2, "", 1));

        accessible(f, "h3")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(marque->text(QAccessible::Name), QString());
        // Clearing the bell rewrites the file as 806 zeros; it is not removed.
        QCOMPARE(lit_fichier("14_12_96.ENG"), agenda_avec(2, ""));
    }

    void horloge_donne_l_heure()
    {
        TForm1* f = ouvre_bureau_actif(quatorze_decembre);
        // The clock moves after the desk has opened and no timer tick is awaited, so the text must
        // be worked out when it is asked for. The single digits of 9:05:07 check the padding with
        // zeros.
        fixe_maintenant(QDateTime(quatorze_decembre.date(), QTime(9, 5, 7)));
        QAccessibleInterface* horloge = accessible(f, "HORLOGE1");
        QCOMPARE(horloge->text(QAccessible::Value), QStringLiteral("09:05:07"));
        QCOMPARE(horloge->text(QAccessible::Description), QStringLiteral("09:05:07"));
    }
};

TAV_TEST_MAIN(TestClavier)
#include "test_clavier.moc"
