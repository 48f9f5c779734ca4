#include "tests/support/soutien_fenetres.h"

#include "alarms/message_alarme.h"
#include "info/menu_general.h"
#include "main/form1.h"
#include "systeme/temps.h"

#include <QAccessible>
#include <QApplication>
#include <memory>

namespace {

const QDateTime quatorze_decembre(QDate(1996, 12, 14), QTime(11, 0));

QAccessibleActionInterface* actions_de(QWidget* fenetre, const char* nom)
{
    return QAccessible::queryAccessibleInterface(enfant<QWidget>(fenetre, nom))->actionInterface();
}

// A screen reader's press, as the accessibility bus hands it over.
void presse(QWidget* fenetre, const char* nom)
{
    actions_de(fenetre, nom)->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

// A screen reader presses the desk's words and corners through the
// accessibility interface: the press must give the reader its hand back at
// once, and reach only what the mouse could click.
class TestAccessibilite : public QObject
{
    Q_OBJECT

    LecteurEnregistreur lecteur;
    std::unique_ptr<TForm1> bureau;

private slots:
    void initTestCase() { installe_lecteur_son(&lecteur); }

    void init()
    {
        fixe_maintenant(quatorze_decembre);
        bureau = std::make_unique<TForm1>();
        message_alarme = new Tmessage_alarme(bureau.get());
        menu_general = new Tmenu_general(bureau.get());
        bureau->show();
        QVERIFY(QTest::qWaitForWindowExposed(bureau.get()));
    }

    void cleanup()
    {
        bureau->close();
        bureau.reset();
        libere_maintenant();
    }

    // The menu is modal: shown inside the press, it would hold the reader
    // until the user closes it.
    void la_pression_du_menu_rend_la_main_aussitot()
    {
        auto menu_vu = agit_sur_modal("Tmenu_general", [](QWidget* menu) { clic_reel(enfant<QWidget>(menu, "m6")); });
        presse(bureau.get(), "menu");
        QVERIFY2(!*menu_vu, "le menu s'est ouvert et fermé pendant la pression");
        QTRY_VERIFY(*menu_vu);
        QVERIFY(!menu_general->isVisible());
    }

    void un_coin_cache_ne_s_actionne_pas_data()
    {
        QTest::addColumn<bool>("cache_avant_la_pression");
        QTest::newRow("page de notes déjà affichée") << true;
        QTest::newRow("page de notes affichée avant que la pression agisse") << false;
    }

    // While the note page is shown, the day page's corners are out of sight:
    // the day stays the same.
    void un_coin_cache_ne_s_actionne_pas()
    {
        QFETCH(bool, cache_avant_la_pression);
        QCOMPARE(texte_label(bureau.get(), "date_jour"), QStringLiteral("14"));
        if (cache_avant_la_pression) {
            clic_reel(enfant<QWidget>(bureau.get(), "bloc"));
            QCOMPARE(actions_de(bureau.get(), "corne_droite")->actionNames(), QStringList());
        }
        presse(bureau.get(), "corne_droite");
        if (!cache_avant_la_pression)
            clic_reel(enfant<QWidget>(bureau.get(), "bloc"));
        QVERIFY(!enfant<QWidget>(bureau.get(), "corne_droite")->isVisible());
        QTest::qWait(100);
        clic_reel(enfant<QWidget>(bureau.get(), "bloc"));
        QCOMPARE(texte_label(bureau.get(), "date_jour"), QStringLiteral("14"));
        QCOMPARE(actions_de(bureau.get(), "corne_droite")->actionNames(),
                 QStringList{QAccessibleActionInterface::pressAction()});
    }

    void un_coin_desactive_ne_s_actionne_pas()
    {
        QWidget* coin = enfant<QWidget>(bureau.get(), "corne_gauche");
        coin->setEnabled(false);
        QCOMPARE(actions_de(bureau.get(), "corne_gauche")->actionNames(), QStringList());
        presse(bureau.get(), "corne_gauche");
        QTest::qWait(100);
        coin->setEnabled(true);
        QCOMPARE(texte_label(bureau.get(), "date_jour"), QStringLiteral("14"));
    }
};

TAV_TEST_MAIN(TestAccessibilite)
#include "test_accessibilite.moc"
