// Two copies of the program on one data directory. The files are opened only
// during each action, so the second copy (here the driver, a process of its
// own) changes them between two actions of the first. What the second copy
// wrote must not disappear without a word.

#include "tests/support/soutien_fenetres.h"

#include "alarms/alarme_horloge.h"
#include "alarms/message_alarme.h"
#include "alarms/saisie_alarme.h"
#include "main/form1.h"
#include "systeme/cp1252.h"
#include "controles/geometrie.h"
#include "systeme/temps.h"
#include "storage/enregistrements.h"
#include "storage/fichiers.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QProcess>

#include <memory>

namespace {

int autre_copie(const QStringList& arguments)
{
    QProcess pilote;
    pilote.setWorkingDirectory(QDir::currentPath());
    pilote.start(QStringLiteral(PILOTE), arguments);
    pilote.waitForFinished();
    return pilote.exitCode();
}

// The texts of the alarms of the file, in order.
QStringList textes_des_alarmes()
{
    const QByteArray octets = lit_fichier("ALARME");
    QStringList textes;
    for (qsizetype k = 0; k + qsizetype(alarme::taille) <= octets.size(); k += qsizetype(alarme::taille))
        textes << QString::fromLatin1(octets.mid(k + qsizetype(alarme::texte.debut)).constData());
    return textes;
}

int scenarios = 0;
int pertes_silencieuses = 0;

void compte(bool garde)
{
    ++scenarios;
    if (!garde)
        ++pertes_silencieuses;
}

} // namespace

class TestDeuxCopies : public QObject
{
    Q_OBJECT

    LecteurEnregistreur lecteur;

    void ouvre_liste_sur(int ligne)
    {
        alarme_horloge->show();
        QApplication::setActiveWindow(alarme_horloge);
        QTRY_COMPARE(QApplication::activeWindow(), alarme_horloge);
        enfant<QListWidget>(alarme_horloge, "liste")->setCurrentRow(ligne);
    }

private slots:
    void initTestCase()
    {
        fixe_repertoire_donnees();
        installe_lecteur_son(&lecteur);
        fixe_maintenant(QDateTime(QDate(1996, 12, 14), QTime(11, 0)));
        geometrie_main = geometrie_du_bureau(100, 40);
        saisie_alarme = new Tsaisie_alarme;
        alarme_horloge = new Talarme_horloge;
        message_alarme = new Tmessage_alarme;
    }

    void init()
    {
        for (const QString& nom : QDir::current().entryList(QDir::Files | QDir::Hidden))
            QFile::remove(nom);
    }

    void cleanup()
    {
        saisie_alarme->hide();
        alarme_horloge->hide();
    }

    void cleanupTestCase()
    {
        delete message_alarme;
        delete alarme_horloge;
        delete saisie_alarme;
        installe_lecteur_son(nullptr);
        libere_maintenant();
        qInfo("fiabilité deux copies: scénarios %d, pertes silencieuses %d", scenarios,
              pertes_silencieuses);
    }

    // The list shows versions 1, 2, 3; the user deletes version 2 while the
    // other copy deletes version 1.
    void suppression_pendant_celle_d_une_autre_copie()
    {
        QCOMPARE(autre_copie({"prepare", "alarme"}), 0);
        ouvre_liste_sur(1);
        auto vu = agit_sur_modal("QMessageBox", [](QWidget* boite) {
            QCOMPARE(autre_copie({"sauve", "alarme_suppression", "2"}), 0);
            auto boite_message = static_cast<QMessageBox*>(boite);
            for (QAbstractButton* bouton : boite_message->buttons()) {
                if (bouton->text() == QLatin1String("OK"))
                    bouton->click();
            }
        });
        clique(alarme_horloge, "supprimer1");
        QVERIFY(*vu);
        const bool garde = textes_des_alarmes() == QStringList{"Alarme version 3"};
        compte(garde);
        QVERIFY(garde);
    }

    // The user changes version 2 while the other copy deletes version 1.
    void modification_pendant_une_suppression_d_une_autre_copie()
    {
        QCOMPARE(autre_copie({"prepare", "alarme"}), 0);
        ouvre_liste_sur(1);
        auto vu = agit_sur_modal("Tsaisie_alarme", [](QWidget* saisie) {
            QCOMPARE(autre_copie({"sauve", "alarme_suppression", "2"}), 0);
            clique(saisie, "ok1");
        });
        clique(alarme_horloge, "modifier1");
        QVERIFY(*vu);
        const bool garde = textes_des_alarmes() == QStringList{"Alarme version 2", "Alarme version 3"};
        compte(garde);
        QVERIFY(garde);
    }

    // A day page left untouched in this copy while the other saves its memo:
    // turning the page writes the old text back.
    void page_du_jour_sauvee_par_l_autre_copie()
    {
        QCOMPARE(autre_copie({"prepare", "memo"}), 0);
        TForm1 bureau;
        bureau.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bureau));
        QCOMPARE(autre_copie({"sauve", "memo", "2"}), 0);
        const QByteArray de_l_autre = lit_fichier("14_12_96.TAV");
        clique(&bureau, "corne_droite");
        const bool garde = lit_fichier("14_12_96.TAV") == de_l_autre;
        compte(garde);
        QVERIFY(garde);
    }

    // Both copies changed the same alarm: this one says so and writes nothing.
    void alarme_changee_par_les_deux_copies()
    {
        QCOMPARE(autre_copie({"prepare", "alarme"}), 0);
        ouvre_liste_sur(0);
        const auto boite = std::make_shared<QString>();
        auto vu = agit_sur_modal("Tsaisie_alarme", [boite](QWidget* saisie) {
            QCOMPARE(autre_copie({"sauve", "alarme", "9"}), 0);
            *boite = QStringLiteral("(aucune)");
            agit_sur_modal("QMessageBox", [boite](QWidget* message) {
                *boite = texte_boite(message);
                static_cast<QMessageBox*>(message)->accept();
            });
            clique(saisie, "ok1");
        });
        clique(alarme_horloge, "modifier1");
        QVERIFY(*vu);
        QTRY_VERIFY(boite->startsWith(QStringLiteral("Une autre copie de TAVELORN")));
        const QStringList attendu{"Alarme version 9", "Alarme version 2", "Alarme version 3"};
        compte(textes_des_alarmes() == attendu);
        QCOMPARE(textes_des_alarmes(), attendu);
        QVERIFY(enfant<QListWidget>(alarme_horloge, "liste")->item(0)->text().endsWith(QStringLiteral("Alarme version 9")));
    }

    // Both copies changed the day page: the page is not turned and the user
    // is told once; turning it again writes the user's page.
    void page_changee_par_les_deux_copies()
    {
        QCOMPARE(autre_copie({"prepare", "memo"}), 0);
        TForm1 bureau;
        bureau.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bureau));
        auto memo = enfant<QPlainTextEdit>(&bureau, "edit_bloc_calendrier");
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("Ajout"));
        QCOMPARE(autre_copie({"sauve", "memo", "2"}), 0);
        const QByteArray de_l_autre = lit_fichier("14_12_96.TAV");
        const auto boite = std::make_shared<QString>();
        auto vu = agit_sur_modal("QMessageBox", [boite](QWidget* message) {
            *boite = texte_boite(message);
            static_cast<QMessageBox*>(message)->accept();
        });
        clique(&bureau, "corne_droite");
        QTRY_VERIFY(*vu);
        QVERIFY(boite->startsWith(QStringLiteral("Une autre copie de TAVELORN")));
        compte(lit_fichier("14_12_96.TAV") == de_l_autre);
        QCOMPARE(lit_fichier("14_12_96.TAV"), de_l_autre);
        QVERIFY(memo->toPlainText().contains(QStringLiteral("Ajout")));

        const std::string de_l_utilisateur = texte_stocke(memo->toPlainText()) + '\0';
        clique(&bureau, "corne_droite");
        QCOMPARE(lit_fichier("14_12_96.TAV"), QByteArray::fromStdString(de_l_utilisateur));
    }
};

TAV_TEST_MAIN(TestDeuxCopies)

#include "test_deux_copies.moc"
