/*
 * Opens the general menu, the dialogs it leads to, the about box and the help window, and checks
 * how they open, close and share the screen. The dialogs are made once and kept in the program's
 * globals, while init() puts back the help file, the video mode and the remembered help topic
 * before each test. A modal window blocks the call that opens it, so agit_sur_modal() is given its
 * actions before the click or exec(), and the flag it returns tells afterwards whether the window
 * came.
 */
#include "tests/support/soutien_fenetres.h"

#include "alarms/alarme_horloge.h"
#include "alarms/message_alarme.h"
#include "alarms/saisie_alarme.h"
#include "config/configuration.h"
#include "info/a_propos.h"
#include "info/menu_general.h"
#include "controles/aide.h"
#include "controles/geometrie.h"
#include "saints/saints.h"
#include "storage/fichiers.h"
#include "widgets/label3d.h"
#include "widgets/logo.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>

namespace {

const QString aide_source = QStringLiteral(TAV_SOURCE_TESTS "/../info/DOC.HLP");

// The name must be one of the menu's labels: a null result would be dereferenced by clique().
LabelCliquable* mot(const char* nom)
{
    return menu_general->findChild<LabelCliquable*>(QString::fromLatin1(nom));
}

// The topic title at the top of the help window.
QString haut_de_l_aide()
{
    QTextBrowser* aide = fenetre_aide();
    // The block under the viewport's top left corner is the one the help has scrolled to, so this
    // tells where a topic landed and not just that its text exists.
    return aide->cursorForPosition(QPoint(4, 4)).block().text().trimmed();
}

// Reads the topic number kept as a property on the help window. 0 means that there is no window
// yet, or that none was asked for since oublie_contexte().
int contexte_affiche()
{
    return fenetre_aide() ? fenetre_aide()->property("contexte_affiche").toInt() : 0;
}

// The help window can outlast a test; without this reset, a topic opened earlier could satisfy the
// next check.
void oublie_contexte()
{
    if (fenetre_aide()) {
        fenetre_aide()->setProperty("contexte_affiche", 0);
        fenetre_aide()->hide();
    }
}

void clique(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

// Tests share the dialogs, so each one must leave them closed and put back any global that init()
// does not reset.
class TestInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        lit_la_configuration();
        // No desk window exists in this program, so the geometry the dialogs are placed by is set
        // by hand.
        geometrie_main = geometrie_du_bureau(100, 100);
        qApp->installEventFilter(new FiltreAide(qApp));
        // Made first because it is handed to the other dialogs as their parent: deleting it in
        // cleanupTestCase() releases them all.
        a_propos = new Ta_propos;
        configuration = new Tconfiguration(a_propos);
        alarme_horloge = new Talarme_horloge(a_propos);
        saints = new Tsaints(a_propos);
        menu_general = new Tmenu_general(a_propos);
        saisie_alarme = new Tsaisie_alarme(a_propos);
        message_alarme = new Tmessage_alarme(a_propos);
    }

    void init()
    {
        // QFile::copy() refuses to overwrite, so a copy left by the test before has to go first.
        QFile::remove(QStringLiteral("DOC.HLP"));
        QVERIFY(QFile::copy(aide_source, QStringLiteral("DOC.HLP")));
        fiche_config.mode_video = 1;
        oublie_contexte();
    }

    // Runs after a failed check too, so an open menu does not reach the next test.
    void cleanup()
    {
        menu_general->hide();
    }

    void cleanupTestCase() { delete a_propos; }

    void les_dialogues_laissent_le_menu_ouvert()
    {
        menu_general->show();
        for (auto [nom, classe] : {std::pair{"m1", "Tsaints"}, {"m2", "Talarme_horloge"}, {"m3", "Tconfiguration"}}) {
            // The click on the menu's word returns once the dialog has closed, so the press on
            // "ok1" has to be arranged beforehand.
            auto fait = agit_sur_modal(classe, [](QWidget* w) {
                clique(w->findChild<QPushButton*>(QStringLiteral("ok1")));
            });
            clique(mot(nom));
            QVERIFY2(*fait, classe);
            QVERIFY2(menu_general->isVisible(), nom);
        }
        clique(mot("m6"));
        QVERIFY(!menu_general->isVisible());
        QCOMPARE(menu_general->result(), int(QDialog::Accepted));
    }

    // A QDialog rejects itself on Escape by default; the menu must swallow the key and stay until
    // one of its own words closes it.
    void echap_ne_ferme_pas_le_menu()
    {
        menu_general->show();
        QTest::keyClick(menu_general, Qt::Key_Escape);
        QVERIFY(menu_general->isVisible());
    }

    void le_fond_suit_le_mode_a_chaque_ouverture()
    {
        auto fond1 = menu_general->findChild<QLabel*>(QStringLiteral("fond1"));
        auto fond2 = menu_general->findChild<QLabel*>(QStringLiteral("fond2"));
        menu_general->show();
        QVERIFY(fond1->isVisible() && !fond2->isVisible());
        fiche_config.mode_video = 2;
        // Changing the mode while the menu is open has no effect yet: the background is chosen
        // when the menu is shown, hence the hide and show that follow.
        QVERIFY(fond1->isVisible());
        menu_general->hide();
        menu_general->show();
        QVERIFY(!fond1->isVisible() && fond2->isVisible());
    }

    void a_propos_se_ferme_d_un_clic_data()
    {
        QTest::addColumn<QString>("cible");
        QTest::newRow("image") << QStringLiteral("Image1");
        QTest::newRow("logo") << QStringLiteral("LOGO1");
        QTest::newRow("nom") << QStringLiteral("Label3D2");
        QTest::newRow("année") << QStringLiteral("Label4");
    }

    // Each row opens the about box from the menu and closes it by a click on another part. The
    // picture number is read twice while the box is open, to see the logo move, and twice after,
    // to see it stopped.
    void a_propos_se_ferme_d_un_clic()
    {
        QFETCH(QString, cible);
        menu_general->show();
        int image_au_debut = -1;
        int image_plus_tard = -1;
        QPoint place;
        auto fait = agit_sur_modal("Ta_propos", [&](QWidget* w) {
            place = w->pos();
            image_au_debut = a_propos->LOGO1->numero_image;
            // Longer than one step of the animation, so the number read next must differ from the
            // first.
            QTest::qWait(450);
            image_plus_tard = a_propos->LOGO1->numero_image;
            auto label = w->findChild<QWidget*>(cible);
            // Away from the lines drawn over the picture.
            const QPoint point = cible == QStringLiteral("Image1") ? QPoint(300, 20) : label->rect().center();
            QTest::mouseClick(label, Qt::LeftButton, {}, point);
        });
        clique(mot("m5"));
        QVERIFY(*fait);
        QVERIFY(!a_propos->isVisible());
        QVERIFY(menu_general->isVisible());
        QCOMPARE(place, centre_sur_main(QSize(324, 215)));
        QVERIFY(image_plus_tard != image_au_debut);
        const int arretee = a_propos->LOGO1->numero_image;
        QTest::qWait(350);
        QCOMPARE(a_propos->LOGO1->numero_image, arretee);
    }

    // The box is closed by accept() at the end because the two clicks must not have done it;
    // encore_ouvert records its state just before.
    void les_lignes_d_auteur_ne_ferment_pas()
    {
        bool encore_ouvert = false;
        auto fait = agit_sur_modal("Ta_propos", [&](QWidget* w) {
            // Both author lines lie at the foot of the picture.
            QTest::mouseClick(w->childAt(160, 189), Qt::LeftButton);
            // The author lines start at y 182 and 196 and are 14 high, so their middles are 189
            // and 203; x 160 lies within both.
            QTest::mouseClick(w->childAt(160, 203), Qt::LeftButton);
            encore_ouvert = w->isVisible();
            static_cast<QDialog*>(w)->accept();
        });
        a_propos->exec();
        QVERIFY(*fait);
        QVERIFY(encore_ouvert);
    }

    // The three shadowed lines at the table's places, their text from the
    // left edge (a label's default; only the menu's words are centred).
    void lignes_ombrees_a_leur_place()
    {
        QList<QRect> places;
        for (TLabel3D* ligne : a_propos->findChildren<TLabel3D*>()) {
            QCOMPARE(ligne->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
            places << ligne->geometry();
        }
        // findChildren() does not sort by position. The tops 99, 182 and 196 differ, so sorting by
        // them gives one definite order to compare.
        std::sort(places.begin(), places.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
        QCOMPARE(places, (QList<QRect>{QRect(20, 99, 284, 66), QRect(87, 182, 149, 14), QRect(11, 196, 303, 14)}));
    }

    void aide_du_menu_sur_le_bureau()
    {
        menu_general->show();
        // No agit_sur_modal() here: the help is not modal, and the click returns with both windows
        // open.
        clique(mot("m4"));
        QVERIFY(fenetre_aide() && fenetre_aide()->isVisible());
        QCOMPARE(contexte_affiche(), 1);
        QVERIFY(menu_general->isVisible());
        QCOMPARE(haut_de_l_aide(), QStringLiteral("Le bureau de TAVELORN"));
        QVERIFY(fenetre_aide()->toPlainText().contains(QStringLiteral("Menu Général")));
    }

    void f1_ouvre_la_rubrique_de_la_fenetre_data()
    {
        QTest::addColumn<QString>("classe");
        QTest::addColumn<int>("contexte");
        QTest::addColumn<QString>("titre");
        QTest::newRow("saints") << QStringLiteral("Tsaints") << 6 << QStringLiteral("Les saints");
        QTest::newRow("liste des alarmes") << QStringLiteral("Talarme_horloge") << 7 << QStringLiteral("Les alarmes");
        QTest::newRow("saisie d'une alarme") << QStringLiteral("Tsaisie_alarme") << 7 << QStringLiteral("Les alarmes");
        QTest::newRow("configuration") << QStringLiteral("Tconfiguration") << 8 << QStringLiteral("La configuration");
    }

    void f1_ouvre_la_rubrique_de_la_fenetre()
    {
        QFETCH(QString, classe);
        QFETCH(int, contexte);
        QFETCH(QString, titre);
        // Any class name other than the first three falls through to the configuration dialog, so
        // a new row needs its own case here.
        QDialog* fenetre = classe == QStringLiteral("Tsaints")          ? static_cast<QDialog*>(saints)
                           : classe == QStringLiteral("Talarme_horloge") ? static_cast<QDialog*>(alarme_horloge)
                           : classe == QStringLiteral("Tsaisie_alarme")  ? static_cast<QDialog*>(saisie_alarme)
                                                                         : static_cast<QDialog*>(configuration);
        QWidget* focalise = nullptr;
        bool aide_visible = false;
        QString haut;
        const QByteArray nom_classe = classe.toLatin1(); // agit_sur_modal keeps the pointer
        auto fait = agit_sur_modal(nom_classe.constData(), [&](QWidget* w) {
            // The key goes to the widget that has the focus, as a keyboard would send it; the
            // check after exec() then demands that this widget belongs to the dialog under test.
            focalise = QApplication::focusWidget();
            QTest::keyClick(focalise ? focalise : w, Qt::Key_F1);
            // Results are only noted here and checked after exec(): a QVERIFY failing inside the
            // lambda would return before close() and leave the dialog waiting.
            aide_visible = fenetre_aide() && fenetre_aide()->isVisible();
            if (aide_visible)
                haut = haut_de_l_aide();
            w->close();
        });
        fenetre->exec();
        QVERIFY(*fait);
        QVERIFY(focalise && focalise->window() == fenetre);
        QVERIFY(aide_visible);
        QCOMPARE(contexte_affiche(), contexte);
        QCOMPARE(haut, titre);
    }

    void f1_ne_fait_rien_dans_le_menu()
    {
        menu_general->show();
        menu_general->activateWindow();
        QTest::keyClick(menu_general, Qt::Key_F1);
        // Still the 0 set by oublie_contexte() in init(), so no topic was asked for.
        QCOMPARE(contexte_affiche(), 0);
        QVERIFY(!fenetre_aide() || !fenetre_aide()->isVisible());
    }

    // The help opened with F1 before a modal window opens stays usable: the
    // keys reach it while the menu, and a dialog of the menu, are open.
    void aide_utilisable_sous_le_menu()
    {
        a_propos->show();
        QApplication::setActiveWindow(a_propos);
        ouvre_aide(1);
        QTextBrowser* aide = fenetre_aide();
        QVERIFY(QTest::qWaitForWindowExposed(aide));
        // Scrolls to the top, sends Page Down and tells whether the view moved. The key goes to
        // the window handle and not to the widget, so a modal window that blocks the help would
        // stop it.
        auto descend_d_une_page = [aide] {
            aide->verticalScrollBar()->setValue(0);
            QTest::keyClick(aide->windowHandle(), Qt::Key_PageDown);
            return aide->verticalScrollBar()->value() > 0;
        };
        auto dans_le_menu = std::make_shared<bool>(false);
        auto dans_les_saints = std::make_shared<bool>(false);
        auto fait = agit_sur_modal("Tmenu_general", [&](QWidget* menu) {
            QTest::qWait(50);
            *dans_le_menu = aide->isVisible() && descend_d_une_page();
            // Nested on purpose: the saints editor opens on top of the menu, so its actions are
            // registered from inside the menu's own, before the click that blocks.
            auto saints_vus = agit_sur_modal("Tsaints", [&](QWidget* editeur) {
                QTest::qWait(50);
                *dans_les_saints = aide->isVisible() && descend_d_une_page();
                static_cast<QDialog*>(editeur)->reject();
            });
            clique(mot("m1"));
            static_cast<QDialog*>(menu)->reject();
        });
        menu_general->exec();
        QVERIFY(*fait);
        QVERIFY(*dans_le_menu);
        QVERIFY(*dans_les_saints);
        QVERIFY(aide->isVisible());
        QVERIFY(descend_d_une_page());
        aide->hide();
        a_propos->hide();
    }

    // A box that comes and goes over the help (an illegal hour) leaves the
    // help open where it was.
    void l_aide_survit_a_une_boite()
    {
        fiche_alarme = TFicheAlarme{};
        // A valid hour to begin with, so that the box can come only from the "25:00" typed over
        // it.
        fiche_alarme.heure = "06:00";
        bool aide_ouverte = false;
        bool saisie_revenue = false;
        bool boite_venue = false;
        bool aide_restee = false;
        QRect place_avant, place_apres;
        auto fait = agit_sur_modal("Tsaisie_alarme", [&](QWidget* saisie) {
            touche_reelle(saisie, Qt::Key_F1);
            aide_ouverte = fenetre_aide() && QTest::qWaitForWindowExposed(fenetre_aide());
            if (aide_ouverte)
                place_avant = fenetre_aide()->geometry();
            // Back to the dialog, as a click on it would bring it.
            saisie->activateWindow();
            saisie_revenue = QTest::qWaitForWindowActive(saisie);
            // Ctrl+A selects the old hour so that the typed text replaces it; leaving the field
            // with Tab is what brings the box.
            touche_reelle(saisie, Qt::Key_A, Qt::ControlModifier);
            frappe_reelle(saisie, QStringLiteral("25:00"));
            auto boite = agit_sur_modal("QMessageBox", [](QWidget* b) {
                for (QAbstractButton* bouton : b->findChildren<QAbstractButton*>())
                    if (bouton->text() == QStringLiteral("OK"))
                        clic_reel(bouton);
            });
            touche_reelle(saisie, Qt::Key_Tab);
            // Waits for the box to be answered and then for the entry dialog to be the active
            // modal window again; only then is the help's state worth reading.
            boite_venue = QTest::qWaitFor([&] { return *boite; }) && QTest::qWaitFor([] {
                return QApplication::activeModalWidget() == saisie_alarme;
            });
            QTest::qWait(50);
            aide_restee = fenetre_aide() && fenetre_aide()->isVisible();
            if (aide_restee)
                place_apres = fenetre_aide()->geometry();
            saisie->close();
        });
        saisie_alarme->exec();
        QVERIFY(*fait);
        QVERIFY(aide_ouverte);
        QVERIFY(saisie_revenue);
        QVERIFY(boite_venue);
        QVERIFY(aide_restee);
        QCOMPARE(place_apres, place_avant);
        QCOMPARE(contexte_affiche(), 7);
    }

    void aide_absente_dit_pourquoi()
    {
        QFile::remove(QStringLiteral("DOC.HLP"));
        // With no file to read the window still opens, and its text gives the reason.
        ouvre_aide(6);
        QVERIFY(fenetre_aide()->isVisible());
        QVERIFY(fenetre_aide()->toPlainText().contains(QStringLiteral("introuvable ou illisible")));
    }

    // An alarm's message that comes while the help is open does not take the
    // help along: shown again, the help would stand over the message's "OK".
    void l_aide_reste_sous_un_message_d_alarme()
    {
        a_propos->show();
        QVERIFY(QTest::qWaitForWindowExposed(a_propos));
        ouvre_aide(1);
        QTextBrowser* aide = fenetre_aide();
        QVERIFY(QTest::qWaitForWindowExposed(aide));
        // Changing a window's parent hides it, and it has to be shown again, so an unchanged
        // parent proves that the help stayed in its place below the message.
        QWidget* proprietaire = aide->parentWidget();
        auto vu = agit_sur_modal("Tmessage_alarme", [aide, proprietaire](QWidget* message) {
            QTest::qWait(50);
            QCOMPARE(aide->parentWidget(), proprietaire);
            clic_reel(enfant<QWidget>(message, "ok"));
        });
        message_alarme->montre_texte("Appeler Paul");
        QTRY_VERIFY(*vu);
        QTRY_VERIFY(!message_alarme->isVisible());
        QCOMPARE(aide->parentWidget(), proprietaire);
        QVERIFY(aide->isVisible());
        aide->hide();
        a_propos->hide();
    }

    // A folder without its own copy (one the launcher could not write) shows
    // the copy installed with the program; the folder's own copy comes first.
    void aide_installee_faute_de_copie_dans_le_dossier()
    {
        QFile::remove(QStringLiteral("DOC.HLP"));
        qputenv("TAVELORN_PARTAGE", QFileInfo(aide_source).absolutePath().toLocal8Bit());
        // Clears the variable on every way out, a failed check included, so later tests do not
        // find the installed copy by accident.
        auto retour = qScopeGuard([] { qunsetenv("TAVELORN_PARTAGE"); });
        ouvre_aide(6);
        QVERIFY(fenetre_aide()->toPlainText().contains(QStringLiteral("Les fichiers en lecture seule")));

        ecrit_fichier(QStringLiteral("DOC.HLP"), "<h1>Aide du dossier</h1>");
        // The same topic is asked for again, so this also shows that the file is looked up at each
        // opening and not kept from the first.
        ouvre_aide(6);
        QVERIFY(fenetre_aide()->toPlainText().contains(QStringLiteral("Aide du dossier")));
        QFile::remove(QStringLiteral("DOC.HLP"));
    }
};

TAV_TEST_MAIN(TestInfo)
#include "test_info.moc"
