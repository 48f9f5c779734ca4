/*
 * Drives the alarm list, the entry dialog and the message window with simulated keys and clicks.
 * The windows are globals built once in initTestCase and shared by the slots, as are fiche_alarme,
 * fiche_config and the ALARME file of the current directory; init resets the file and the video
 * mode. Where a click starts a modal loop, agit_sur_modal is armed first: its action runs inside
 * that loop, and the flag it returns tells whether it ran. Results are read from the widgets, from
 * fiche_alarme and from the raw bytes of the file.
 */
#include "alarms/alarme_horloge.h"
#include "alarms/message_alarme.h"
#include "alarms/saisie_alarme.h"
#include "controles/choix_son.h"
#include "controles/geometrie.h"
#include "systeme/temps.h"
#include "storage/fichiers.h"
#include "tests/support/soutien_fenetres.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstring>

namespace {

// Bytes in one record. The sound path starts at 223, after its length byte, and has room for 60:
// 223 + 60 = 283.
constexpr int taille_enregistrement = 283;

// The tests fill this by position, so the order of the members matters; those left out at the end
// keep these defaults, a daily alarm whose text is not displayed.
struct Alarme
{
    std::string heure;
    std::string texte;
    int affiche_texte = 0;
    int repete = 1;
    std::string date = "15/12/2026";
    int frequence = 0;
    std::string son = "/sons/coucou.wav";
};

// Writes no closing zero and checks no length: the text must fit its field, and the zero bytes
// already there end it.
void place(QByteArray& octets, int debut, const std::string& texte)
{
    std::memcpy(octets.data() + debut, texte.data(), texte.size());
}

// The record as the alarm file holds it, written out field by field.
QByteArray enregistrement(const Alarme& a)
{
    // Tests compare whole records, so the bytes after each text have to be zero as well.
    QByteArray octets(taille_enregistrement, '\0');
    place(octets, 0, a.heure);
    // The text field runs from 6 to 206, which is 201 bytes: 200 characters and a closing zero.
    place(octets, 6, a.texte);
    octets[207] = char(a.affiche_texte);
    octets[208] = char(a.repete);
    place(octets, 209, a.date);
    // The frequency takes two bytes, low byte first, whatever the order of the machine: 5 is
    // written 05 00.
    octets[220] = char(a.frequence & 0xFF);
    octets[221] = char((a.frequence >> 8) & 0xFF);
    // The sound carries its length in front: "/sons/coucou.wav" gives 16. A path of more than 60
    // bytes would be copied past the end of the record.
    octets[222] = char(a.son.size());
    place(octets, 223, a.son);
    return octets;
}

QByteArray contenu_alarmes()
{
    QFile fichier(QStringLiteral("ALARME"));
    // A missing file reads as an empty one, which is why liste_vide checks separately that it
    // exists.
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    return fichier.readAll();
}

// The local QFile flushes and closes on return, so a window shown afterwards reads the complete
// records. A failed check here returns from this helper, not from the test that called it.
void ecrit_fichier_alarmes(const QByteArray& octets)
{
    QFile fichier(QStringLiteral("ALARME"));
    QVERIFY(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(fichier.write(octets), octets.size());
}

// Clicks the box's button with this caption.
void repond(QWidget* boite, const QString& bouton)
{
    // The box must be a QMessageBox, as it is in the calls armed with that class name. When no
    // button has the caption nothing is clicked and the box stays open.
    for (QAbstractButton* b : qobject_cast<QMessageBox*>(boite)->buttons())
        if (b->text() == bouton)
            b->click();
}

// The sound field holds 60 bytes, so the expected path is cut in the same way when the data
// directory is a deep one.
QString son_attendu()
{
    return QString::fromStdString((repertoire_donnees + "coucou.wav").substr(0, 60));
}

// The minute and day fixed by initTestCase. A new alarm starts with them, and a refused entry
// falls back to them.
const QString heure_fixe = QStringLiteral("09:05");
const QString date_fixe = QStringLiteral("15/12/2026");

} // namespace

class TestFenetresAlarmes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void liste_vide();
    void lignes_de_la_liste();
    void liste_au_centre_et_glyphes_du_mode_2();
    void ajout();
    void ajout_ferme_par_la_case();
    void modification();
    void suppression_data();
    void suppression();
    void suppression_refusee();

    void saisie_nouvelle_alarme();
    void saisie_bascule_date_repete();
    void saisie_heure_data();
    void saisie_heure();
    void saisie_date_data();
    void saisie_date();
    void saisie_texte_data();
    void saisie_texte();
    void saisie_fermee_par_la_case();
    void saisie_son_annule();
    void saisie_son_choisi_coupe_a_60();
    void saisie_essai_du_son();
    void saisie_son_au_chemin_hors_cp1252_refuse();
    void saisie_ok_ou_son_depuis_un_champ_faux_data();
    void saisie_ok_ou_son_depuis_un_champ_faux();
    void saisie_glyphe_et_hauteur_des_lignes();
    void system_en_gras_data();
    void system_en_gras();

    void message_texte_et_place();
    void message_fond_du_mode_2();
    void message_textes_en_attente_dans_l_ordre();

private:
    void montre_saisie();
    void ouvre_liste();
    QListWidget* liste() { return enfant<QListWidget>(alarme_horloge, "liste"); }

    LecteurEnregistreur lecteur;
};

void TestFenetresAlarmes::initTestCase()
{
    fixe_repertoire_donnees();
    installe_lecteur_son(&lecteur);
    // A fixed clock makes the default time and date predictable; the 20 seconds do not show in the
    // "HH:MM" of an alarm.
    fixe_maintenant(QDateTime(QDate(2026, 12, 15), QTime(9, 5, 20)));
    // The desk's corner. The expected window positions below start from (100, 40) and take 411 by
    // 455 as its size.
    geometrie_main = geometrie_du_bureau(100, 40);
    saisie_alarme = new Tsaisie_alarme;
    alarme_horloge = new Talarme_horloge;
    message_alarme = new Tmessage_alarme;
}

void TestFenetresAlarmes::init()
{
    // A file left by the preceding test would bring alarms into a list expected to be empty.
    QFile::remove(QStringLiteral("ALARME"));
    fiche_config.mode_video = 1;
}

void TestFenetresAlarmes::cleanup()
{
    // The message window is left out here, since its own tests click it away.
    saisie_alarme->hide();
    alarme_horloge->hide();
}

void TestFenetresAlarmes::cleanupTestCase()
{
    delete message_alarme;
    delete alarme_horloge;
    delete saisie_alarme;
    // The player is a member of this object, so the global pointer to it must be cleared before
    // the object goes.
    installe_lecteur_son(nullptr);
}

void TestFenetresAlarmes::ouvre_liste()
{
    alarme_horloge->show();
    QApplication::setActiveWindow(alarme_horloge);
    // Activation may take effect only once events have been processed; keys and focus checks
    // depend on it, so it is waited for.
    QTRY_COMPARE(QApplication::activeWindow(), alarme_horloge);
}

void TestFenetresAlarmes::montre_saisie()
{
    saisie_alarme->show();
    QApplication::setActiveWindow(saisie_alarme);
    QTRY_COMPARE(QApplication::activeWindow(), saisie_alarme);
}

// ---- Alarm list ---------------------------------------------------------

void TestFenetresAlarmes::liste_vide()
{
    ouvre_liste();
    QCOMPARE(liste()->count(), 0);
    // -1 is Qt's row number when no row is current, so there is nothing to modify or delete and
    // both buttons are disabled.
    QCOMPARE(liste()->currentRow(), -1);
    QVERIFY(!enfant<QPushButton>(alarme_horloge, "modifier1")->isEnabled());
    QVERIFY(!enfant<QPushButton>(alarme_horloge, "supprimer1")->isEnabled());
    QVERIFY(enfant<QPushButton>(alarme_horloge, "creer1")->isEnabled());
    QCOMPARE(contenu_alarmes().size(), 0); // the first open creates it empty
    QVERIFY(QFile::exists(QStringLiteral("ALARME")));
}

void TestFenetresAlarmes::lignes_de_la_liste()
{
    const std::string long_texte = "Prendre le train de 8h12 pour Lyon, quai 3, voiture 12";
    // The first and third records repeat, the third through a repete of 7, and their lines show no
    // date. The second is dated and shows it; its \xEB is "ë" in Windows-1252.
    ecrit_fichier_alarmes(enregistrement({"07:45", long_texte, 1, 1, "01/01/2000", 3})
                          + enregistrement({"18:00", "No\xEBl", 0, 0, "24/12/2026", 5})
                          + enregistrement({"08:00", "un\r\ndeux", 0, 7}));
    ouvre_liste();
    QCOMPARE(liste()->count(), 3);
    // The text has 54 characters and a list line takes 50 of them, so the last four are missing.
    QCOMPARE(liste()->item(0)->text(), QString::fromStdString("07:45 : " + long_texte.substr(0, 50)));
    QCOMPARE(liste()->item(1)->text(), QStringLiteral("24/12/2026 - 18:00 : Noël"));
    QCOMPARE(liste()->item(2)->text(), QStringLiteral("08:00 : un\r\ndeux"));
    QCOMPARE(liste()->visualItemRect(liste()->item(1)).height(), 16);
    // Opening a list that is not empty selects its first row, which is what enables the two
    // buttons below.
    QCOMPARE(liste()->currentRow(), 0);
    QVERIFY(enfant<QPushButton>(alarme_horloge, "modifier1")->isEnabled());
    QVERIFY(enfant<QPushButton>(alarme_horloge, "supprimer1")->isEnabled());
}

void TestFenetresAlarmes::liste_au_centre_et_glyphes_du_mode_2()
{
    fiche_config.mode_video = 2;
    auto fait = agit_sur_modal("Talarme_horloge", [](QWidget* dialogue) { clique(dialogue, "ok1"); });
    // exec() returns only when the dialog closes, so the action that clicks "ok1" has to be armed
    // before it.
    alarme_horloge->exec();
    QVERIFY(*fait);
    QVERIFY(!alarme_horloge->isVisible());
    // Centred on the desk: 100 + 136 / 2 = 168 across and 40 + 148 / 2 = 114 down.
    QCOMPARE(alarme_horloge->pos(), QPoint(100 + (411 - 275) / 2, 40 + (455 - 307) / 2));
    QCOMPARE(alarme_horloge->size(), QSize(275, 307));
    QCOMPARE(enfant<QPushButton>(alarme_horloge, "creer1")->iconSize(), QSize(40, 38));
    QCOMPARE(enfant<QPushButton>(alarme_horloge, "ok1")->iconSize(), QSize(40, 38));
}

void TestFenetresAlarmes::ajout()
{
    ouvre_liste();
    auto fait = agit_sur_modal("Tsaisie_alarme", [](QWidget* saisie) { clique(saisie, "ok1"); });
    // The click runs the entry dialog's loop and comes back once that is closed, so the file can
    // be read straight after.
    clique(alarme_horloge, "creer1");
    QVERIFY(*fait);
    // The defaults accepted as they stand: the fixed time and date, "Rappel", repeated daily, text
    // not displayed, and the default sound cut to its field.
    QCOMPARE(contenu_alarmes(), enregistrement({"09:05", "Rappel", 0, 1, "15/12/2026", 0, son_attendu().toStdString()}));
    QCOMPARE(contenu_alarmes().size(), 283);
    QCOMPARE(liste()->count(), 1);
    QCOMPARE(liste()->currentRow(), 0);
    QVERIFY(liste()->item(0)->isSelected());
    QCOMPARE(liste()->item(0)->text(), QStringLiteral("09:05 : Rappel"));
    QVERIFY(enfant<QPushButton>(alarme_horloge, "supprimer1")->isEnabled());
}

// Closing the dialog by its box still adds the alarm, with what had reached the record by then.
// The time, stored on leaving its field, is there; the typed text and the ticked box, which wait
// for "ok1", are not.
void TestFenetresAlarmes::ajout_ferme_par_la_case()
{
    const QByteArray premiere = enregistrement({"07:00", "Réveil", 0, 1});
    ecrit_fichier_alarmes(premiere);
    ouvre_liste();
    auto fait = agit_sur_modal("Tsaisie_alarme", [](QWidget* saisie) {
        auto champ1 = enfant<QLineEdit>(saisie, "champ1");
        champ1->selectAll();
        QTest::keyClicks(champ1, QStringLiteral("10:15"));
        QTest::keyClick(champ1, Qt::Key_Tab); // the time reaches the record on leaving its field
        // Runs the event loop for whatever the change of focus has queued, before the dialog is
        // filled further and closed.
        QTest::qWait(50);
        QTest::keyClicks(enfant<QPlainTextEdit>(saisie, "champ2"), QStringLiteral(" perdu"));
        enfant<QCheckBox>(saisie, "champ3")->click();
        saisie->close();
    });
    clique(alarme_horloge, "creer1");
    QVERIFY(*fait);
    // The first record must survive byte for byte, with the new one appended after it.
    QCOMPARE(contenu_alarmes(),
             premiere + enregistrement({"10:15", "Rappel", 0, 1, "15/12/2026", 0, son_attendu().toStdString()}));
    QCOMPARE(liste()->currentRow(), 1);
}

void TestFenetresAlarmes::modification()
{
    const QByteArray premiere = enregistrement({"07:00", "Réveil", 0, 1});
    ecrit_fichier_alarmes(premiere + enregistrement({"07:45", "Rendez-vous", 0, 0, "24/12/2026", 2}));
    ouvre_liste();
    liste()->setCurrentRow(1);
    QString heure_montree;
    auto fait = agit_sur_modal("Tsaisie_alarme", [&](QWidget* saisie) {
        // Read on opening, to show that the selected second alarm was loaded and not the first,
        // which is at 07:00.
        heure_montree = enfant<QLineEdit>(saisie, "champ1")->text();
        auto champ2 = enfant<QPlainTextEdit>(saisie, "champ2");
        champ2->selectAll();
        QTest::keyClicks(champ2, QStringLiteral("Dentiste"));
        enfant<QCheckBox>(saisie, "champ3")->click();
        clique(saisie, "ok1");
    });
    clique(alarme_horloge, "modifier1");
    QVERIFY(*fait);
    QCOMPARE(heure_montree, QStringLiteral("07:45"));
    // The second record is rewritten in place: its text and display mark change, while its time,
    // date, frequency and sound stay as they were.
    QCOMPARE(contenu_alarmes(), premiere + enregistrement({"07:45", "Dentiste", 1, 0, "24/12/2026", 2}));
    QCOMPARE(liste()->currentRow(), 1);
    QCOMPARE(liste()->item(1)->text(), QStringLiteral("24/12/2026 - 07:45 : Dentiste"));
}

void TestFenetresAlarmes::suppression_data()
{
    QTest::addColumn<int>("ligne");
    // Indexes of the two records that must remain, in file order.
    QTest::addColumn<QList<int>>("restent");

    QTest::newRow("la première de trois: les deux autres descendent") << 0 << QList<int>{1, 2};
    QTest::newRow("celle du milieu") << 1 << QList<int>{0, 2};
    QTest::newRow("la dernière: le fichier raccourcit") << 2 << QList<int>{0, 1};
}

void TestFenetresAlarmes::suppression()
{
    QFETCH(int, ligne);
    QFETCH(QList<int>, restent);

    const QByteArray alarmes[] = {enregistrement({"07:00", "A", 1, 1}),
                                  enregistrement({"08:00", "B", 0, 0, "24/12/2026"}),
                                  enregistrement({"09:00", "C", 0, 1, "01/01/2000", 6})};
    ecrit_fichier_alarmes(alarmes[0] + alarmes[1] + alarmes[2]);
    ouvre_liste();
    liste()->setCurrentRow(ligne);
    QString texte, titre;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    auto fait = agit_sur_modal("QMessageBox", [&](QWidget* boite) {
        // Copied out before the click, because the box closes with it; the comparisons wait until
        // the modal loop is over.
        texte = texte_boite(boite);
        titre = boite->windowTitle();
        icone = qobject_cast<QMessageBox*>(boite)->icon();
        repond(boite, QStringLiteral("OK"));
    });
    clique(alarme_horloge, "supprimer1");
    QVERIFY(*fait);
    QCOMPARE(texte, QStringLiteral("Désirez-vous supprimer cette alarme"));
    QCOMPARE(titre, QStringLiteral("Confirmation"));
    QCOMPARE(icone, QMessageBox::Question);
    // The comparison covers the length too: the file must shrink from 849 bytes to 566, with no
    // trace of a third record at its end.
    QCOMPARE(contenu_alarmes(), alarmes[restent[0]] + alarmes[restent[1]]);
    QCOMPARE(liste()->count(), 2);
    // The selection goes back to the first row, whichever alarm was deleted.
    QCOMPARE(liste()->currentRow(), 0);
}

void TestFenetresAlarmes::suppression_refusee()
{
    const QByteArray avant = enregistrement({"07:00", "A", 1, 1}) + enregistrement({"08:00", "B", 0, 1});
    ecrit_fichier_alarmes(avant);
    ouvre_liste();
    liste()->setCurrentRow(1);
    QStringList boutons;
    auto fait = agit_sur_modal("QMessageBox", [&](QWidget* boite) {
        for (QAbstractButton* b : qobject_cast<QMessageBox*>(boite)->buttons())
            boutons << b->text();
        repond(boite, QStringLiteral("Annuler"));
    });
    clique(alarme_horloge, "supprimer1");
    QVERIFY(*fait);
    // The order of buttons in a QMessageBox depends on the platform's style; sorting frees the
    // comparison from it.
    boutons.sort();
    QCOMPARE(boutons, (QStringList{"Annuler", "OK"}));
    QCOMPARE(contenu_alarmes(), avant);
    QCOMPARE(liste()->count(), 2);
}

// ---- Entry dialog -------------------------------------------------------

void TestFenetresAlarmes::saisie_nouvelle_alarme()
{
    // The dialog fills its fields from fiche_alarme when it is shown, so the record has to be
    // ready before montre_saisie.
    alarme_par_defaut();
    montre_saisie();
    // Integer division drops the half: (411 - 316) / 2 is 47, so x is 147; y is 40 + 28 = 68.
    QCOMPARE(saisie_alarme->pos(), QPoint(100 + (411 - 316) / 2, 40 + (455 - 399) / 2));
    QCOMPARE(saisie_alarme->size(), QSize(316, 399));
    QCOMPARE(enfant<QLineEdit>(saisie_alarme, "champ1")->text(), heure_fixe);
    QVERIFY(enfant<QLineEdit>(saisie_alarme, "champ1")->hasFocus());
    QCOMPARE(enfant<QPlainTextEdit>(saisie_alarme, "champ2")->toPlainText(), QStringLiteral("Rappel"));
    QVERIFY(!enfant<QCheckBox>(saisie_alarme, "champ3")->isChecked());
    // A new alarm repeats, so the frequency list is enabled, and the date field is disabled
    // although it already holds the current date.
    QVERIFY(enfant<QRadioButton>(saisie_alarme, "champ4")->isChecked());
    QVERIFY(!enfant<QRadioButton>(saisie_alarme, "champ6")->isChecked());
    QCOMPARE(enfant<QComboBox>(saisie_alarme, "champ5")->currentText(), QStringLiteral("Tous les jours"));
    QVERIFY(enfant<QComboBox>(saisie_alarme, "champ5")->isEnabled());
    QVERIFY(!enfant<QLineEdit>(saisie_alarme, "champ7")->isEnabled());
    QCOMPARE(enfant<QLineEdit>(saisie_alarme, "champ7")->text(), date_fixe);
    QCOMPARE(enfant<QPushButton>(saisie_alarme, "champ8")->text(), son_attendu());
    QCOMPARE(enfant<QPushButton>(saisie_alarme, "ok1")->iconSize(), QSize(25, 25));
}

void TestFenetresAlarmes::saisie_bascule_date_repete()
{
    alarme_par_defaut();
    // Entry 3 of the frequency list is Tuesday: 0 is every day and the weekdays follow from Sunday
    // as 1.
    fiche_alarme.frequence = 3;
    fiche_alarme.date = "24/12/2026";
    montre_saisie();
    auto champ5 = enfant<QComboBox>(saisie_alarme, "champ5");
    auto champ7 = enfant<QLineEdit>(saisie_alarme, "champ7");
    QCOMPARE(champ5->currentText(), QStringLiteral("Tous les Mardi"));

    // champ6 chooses a dated alarm and champ4 a repeated one. Each must release the other button,
    // enable its own field and disable the other's.
    clique(saisie_alarme, "champ6");
    QVERIFY(!enfant<QRadioButton>(saisie_alarme, "champ4")->isChecked());
    QVERIFY(champ7->isEnabled());
    QVERIFY(!champ5->isEnabled());

    clique(saisie_alarme, "champ4");
    QVERIFY(!enfant<QRadioButton>(saisie_alarme, "champ6")->isChecked());
    QVERIFY(!champ7->isEnabled());
    QVERIFY(champ5->isEnabled());

    clique(saisie_alarme, "champ6");
    clique(saisie_alarme, "ok1");
    // The choice changes repete alone: the frequency stays in the record although a dated alarm
    // does not use it.
    QCOMPARE(int(fiche_alarme.repete), 0);
    QCOMPARE(int(fiche_alarme.frequence), 3);
    QCOMPARE(fiche_alarme.date, std::string("24/12/2026"));
}

void TestFenetresAlarmes::saisie_heure_data()
{
    QTest::addColumn<QString>("tapee");
    QTest::addColumn<bool>("refusee");
    QTest::addColumn<QString>("gardee");

    // A refused time does not bring back the record's earlier value: the field and the record both
    // take the current time, 09:05.
    QTest::newRow("25:00 refusée") << "25:00" << true << heure_fixe;
    QTest::newRow("12:60 refusée") << "12:60" << true << heure_fixe;
    QTest::newRow("vide refusée") << "" << true << heure_fixe;
    QTest::newRow("23:59 acceptée") << "23:59" << false << "23:59";
    // Six characters are typed and the first five, "12:34", make a valid time, so no box is
    // expected.
    QTest::newRow("les cinq premiers caractères seuls") << "12:345" << false << "12:34";
}

void TestFenetresAlarmes::saisie_heure()
{
    QFETCH(QString, tapee);
    QFETCH(bool, refusee);
    QFETCH(QString, gardee);

    alarme_par_defaut();
    // Differs from the fixed 09:05, so that a fall-back to the current time cannot be mistaken for
    // an untouched record.
    fiche_alarme.heure = "06:00";
    montre_saisie();
    auto champ1 = enfant<QLineEdit>(saisie_alarme, "champ1");
    champ1->selectAll();
    // Emptied by a key of its own because the row with an empty string types nothing afterwards.
    QTest::keyClick(champ1, Qt::Key_Delete);
    QTest::keyClicks(champ1, tapee);
    QString texte, titre;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    auto boite_vue = agit_sur_modal("QMessageBox", [&](QWidget* boite) {
        texte = texte_boite(boite);
        titre = boite->windowTitle();
        icone = qobject_cast<QMessageBox*>(boite)->icon();
        repond(boite, QStringLiteral("OK"));
    }, 500);
    // Leaving the field is what triggers the check, so the answer to the box is armed before this
    // key.
    QTest::keyClick(champ1, Qt::Key_Tab);
    if (refusee) {
        QTRY_VERIFY(*boite_vue);
        QCOMPARE(texte, QStringLiteral("Heure illégale, respectez le format => HH:MM"));
        QCOMPARE(titre, QStringLiteral("Erreur"));
        QCOMPARE(icone, QMessageBox::Critical);
        // After the box the focus must be back in the refused field, ready for a correction.
        QTRY_COMPARE(saisie_alarme->focusWidget(), champ1);
    } else {
        // Longer than the 500 given to agit_sur_modal, so an unexpected box has had time to appear
        // before its absence is checked.
        QTest::qWait(600);
        QVERIFY(!*boite_vue);
    }
    QCOMPARE(QString::fromStdString(fiche_alarme.heure), gardee);
    if (refusee)
        QCOMPARE(champ1->text(), gardee);
}

void TestFenetresAlarmes::saisie_date_data()
{
    QTest::addColumn<QString>("tapee");
    QTest::addColumn<bool>("refusee");
    QTest::addColumn<QString>("gardee");

    // Day 31 passes even in February while day 32 does not: the check bounds the day without
    // looking at the length of the month, and the record keeps the date as typed.
    QTest::newRow("31/02/2000 acceptée telle quelle") << "31/02/2000" << false << "31/02/2000";
    QTest::newRow("01/01/1981 refusée") << "01/01/1981" << true << date_fixe;
    QTest::newRow("32/01/2000 refusée") << "32/01/2000" << true << date_fixe;
}

void TestFenetresAlarmes::saisie_date()
{
    QFETCH(QString, tapee);
    QFETCH(bool, refusee);
    QFETCH(QString, gardee);

    alarme_par_defaut();
    // The date field is enabled only for a dated alarm; with repete left at 1 it could not take
    // the focus or the keys.
    fiche_alarme.repete = 0;
    fiche_alarme.date = "24/12/2026";
    montre_saisie();
    auto champ7 = enfant<QLineEdit>(saisie_alarme, "champ7");
    // The dialog opens with the focus on the time, so the date field has to be given it
    // explicitly.
    champ7->setFocus();
    champ7->selectAll();
    QTest::keyClick(champ7, Qt::Key_Delete);
    QTest::keyClicks(champ7, tapee);
    QString texte;
    auto boite_vue = agit_sur_modal("QMessageBox", [&](QWidget* boite) {
        texte = texte_boite(boite);
        repond(boite, QStringLiteral("OK"));
    }, 500);
    QTest::keyClick(champ7, Qt::Key_Tab);
    if (refusee) {
        QTRY_VERIFY(*boite_vue);
        QCOMPARE(texte, QStringLiteral("date illégale, respectez le format => JJ/MM/AAAA"));
        QTRY_COMPARE(saisie_alarme->focusWidget(), champ7);
        QCOMPARE(champ7->text(), gardee);
    } else {
        QTest::qWait(600);
        QVERIFY(!*boite_vue);
    }
    QCOMPARE(QString::fromStdString(fiche_alarme.date), gardee);
}

void TestFenetresAlarmes::saisie_texte_data()
{
    QTest::addColumn<QString>("avant");
    QTest::addColumn<QList<int>>("touches"); // a key, or 0 for a line break
    QTest::addColumn<QByteArray>("stocke");

    const QString a199(199, QLatin1Char('a'));
    // The text takes 200 characters: after 199, "b" is the last to fit and "c" is refused.
    QTest::newRow("le 201e caractère refusé") << a199 << QList<int>{'b', 'c'} << QByteArray(199, 'a') + "b";
    QTest::newRow("un saut de ligne stocké CR LF") << "" << QList<int>{'a', 'b', 0, 'c', 'd'} << QByteArray("ab\r\ncd");
    // A break is stored as CR LF, so 199 + 2 would make 201: the key is refused although one place
    // is left.
    QTest::newRow("un saut de ligne compte deux") << a199 << QList<int>{0} << QByteArray(199, 'a');
}

void TestFenetresAlarmes::saisie_texte()
{
    QFETCH(QString, avant);
    QFETCH(QList<int>, touches);
    QFETCH(QByteArray, stocke);

    alarme_par_defaut();
    fiche_alarme.texte = avant.toStdString();
    montre_saisie();
    auto champ2 = enfant<QPlainTextEdit>(saisie_alarme, "champ2");
    // Makes the keys add to the preset text, wherever the cursor stood after loading.
    champ2->moveCursor(QTextCursor::End);
    for (int touche : touches) {
        if (touche == 0)
            QTest::keyClick(champ2, Qt::Key_Return);
        else
            QTest::keyClick(champ2, char(touche));
    }
    // The text reaches fiche_alarme on "ok1", not while it is typed, so the click comes before the
    // comparison.
    clique(saisie_alarme, "ok1");
    QCOMPARE(QByteArray::fromStdString(fiche_alarme.texte), stocke);
}

// Closed without "ok1", the dialog gives up both the typed text and the switch to a dated alarm:
// the record keeps "Rappel" and repete 1.
void TestFenetresAlarmes::saisie_fermee_par_la_case()
{
    alarme_par_defaut();
    montre_saisie();
    QTest::keyClicks(enfant<QPlainTextEdit>(saisie_alarme, "champ2"), QStringLiteral(" perdu"));
    clique(saisie_alarme, "champ6");
    saisie_alarme->close();
    QVERIFY(!saisie_alarme->isVisible());
    QCOMPARE(fiche_alarme.texte, std::string("Rappel"));
    QCOMPARE(int(fiche_alarme.repete), 1);
}

void TestFenetresAlarmes::saisie_son_annule()
{
    // A short path: the default sound of a deep data directory is cut to 60
    // characters and may name a directory.
    QTemporaryDir dossier;
    QFile fichier(dossier.filePath(QStringLiteral("cloche.wav")));
    QVERIFY(fichier.open(QIODevice::WriteOnly));
    alarme_par_defaut();
    fiche_alarme.son = fichier.fileName().toStdString();
    const std::string son = fiche_alarme.son;
    // Confirms that the temporary path fits the field, which the comparisons below rely on.
    QVERIFY(son.size() <= 60);
    montre_saisie();
    QString preselection;
    auto fait = agit_sur_modal("QFileDialog", [&](QWidget* dialogue) {
        auto choix = qobject_cast<QFileDialog*>(dialogue);
        // value(0) gives an empty string when nothing is selected, so that case ends as a failed
        // comparison below.
        preselection = choix->selectedFiles().value(0);
        QCOMPARE(choix->nameFilters(), QStringList{QStringLiteral("sons (*.wav)")});
        choix->reject();
    });
    clique(saisie_alarme, "champ8");
    QVERIFY(*fait);
    QCOMPARE(preselection, QString::fromStdString(son));
    QCOMPARE(fiche_alarme.son, son);
    QCOMPARE(enfant<QPushButton>(saisie_alarme, "champ8")->text(), QString::fromStdString(son));
}

void TestFenetresAlarmes::saisie_son_choisi_coupe_a_60()
{
    // The name alone has 62 characters, so the path exceeds 60 whatever the current directory is.
    const QString chemin = fichier_vide(QDir::currentPath(),
                                        QStringLiteral("un_son_dont_le_nom_depasse_de_loin_les_soixante_caracteres.wav"));
    alarme_par_defaut();
    montre_saisie();
    auto fait = choisit_le_fichier(chemin);
    clique(saisie_alarme, "champ8");
    QVERIFY(*fait);
    // The record and the caption get the same cut, so the button shows what is stored.
    QCOMPARE(QString::fromStdString(fiche_alarme.son), chemin.left(60));
    QCOMPARE(enfant<QPushButton>(saisie_alarme, "champ8")->text(), chemin.left(60));
}

// The same refusal as in the configuration: the sound and its caption kept.
void TestFenetresAlarmes::saisie_son_au_chemin_hors_cp1252_refuse()
{
    // "Ω" has no code in Windows-1252, the encoding of sound paths, so this one cannot be stored
    // in the record.
    const QString chemin = fichier_vide(QDir::currentPath() + QStringLiteral("/Ωmega"), QStringLiteral("reveil.wav"));
    alarme_par_defaut();
    fiche_alarme.son = "/sons/avant.wav";
    montre_saisie();
    auto choisi = choisit_le_fichier(chemin);
    QString message;
    auto refuse = agit_sur_modal("QMessageBox", [&](QWidget* boite) {
        message = texte_boite(boite);
        repond(boite, QStringLiteral("OK"));
    });
    clique(saisie_alarme, "champ8");
    QVERIFY(*choisi);
    // The refusal may come after the click has returned, so it is waited for; the file dialog is
    // already over by then.
    QTRY_VERIFY(*refuse);
    QCOMPARE(message, QString::fromUtf8(chemin_de_son_refuse));
    QCOMPARE(fiche_alarme.son, std::string("/sons/avant.wav"));
    QCOMPARE(enfant<QPushButton>(saisie_alarme, "champ8")->text(), QStringLiteral("/sons/avant.wav"));
}

void TestFenetresAlarmes::saisie_essai_du_son()
{
    alarme_par_defaut();
    fiche_alarme.son = "/sons/carillon.wav";
    montre_saisie();
    // The recorder serves the whole run, so sounds asked for earlier are cleared to leave just
    // this click's request.
    lecteur.joues.clear();
    clique(saisie_alarme, "BitBtn2");
    // Exactly one request is expected, with the path taken from the record as it stands.
    QCOMPARE(lecteur.joues, std::vector<std::string>{"/sons/carillon.wav"});
}

// A click on "OK" or on the sound straight from a field holding a wrong time
// or date: the check runs first, the dialog stays open, nothing wrong is kept
// and no file dialog opens under the error box.
void TestFenetresAlarmes::saisie_ok_ou_son_depuis_un_champ_faux_data()
{
    QTest::addColumn<QString>("champ");
    QTest::addColumn<QString>("tapee");
    QTest::addColumn<QString>("bouton");
    QTest::newRow("25:00 puis OK") << "champ1" << "25:00" << "ok1";
    QTest::newRow("25:00 puis le son") << "champ1" << "25:00" << "champ8";
    QTest::newRow("01/01/1981 puis OK") << "champ7" << "01/01/1981" << "ok1";
    QTest::newRow("01/01/1981 puis le son") << "champ7" << "01/01/1981" << "champ8";
}

void TestFenetresAlarmes::saisie_ok_ou_son_depuis_un_champ_faux()
{
    QFETCH(QString, champ);
    QFETCH(QString, tapee);
    QFETCH(QString, bouton);

    alarme_par_defaut();
    // Time and date both differ from the fixed instant. The field under test must end at 09:05 or
    // 15/12/2026, while the other keeps 06:00 or 24/12/2026.
    fiche_alarme.heure = "06:00";
    fiche_alarme.repete = 0;
    fiche_alarme.date = "24/12/2026";
    montre_saisie();
    auto edit = enfant<QLineEdit>(saisie_alarme, champ.toLatin1().constData());
    clic_reel(edit);
    edit->selectAll();
    frappe_reelle(saisie_alarme, tapee);
    QString message;
    auto boite_vue = agit_sur_modal("QMessageBox", [&](QWidget* boite) {
        message = texte_boite(boite);
        repond(boite, QStringLiteral("OK"));
    });
    // No file dialog should open. Should one do so, it is dismissed and its flag fails the test,
    // where otherwise its loop would hold the test up.
    auto dialogue_ouvert = agit_sur_modal("QFileDialog", [](QWidget* d) { static_cast<QDialog*>(d)->reject(); }, 1500);

    clic_reel(enfant<QWidget>(saisie_alarme, bouton.toLatin1().constData()));
    QTRY_VERIFY(*boite_vue);
    QVERIFY(message.contains(QStringLiteral("illégale")));
    QVERIFY(saisie_alarme->isVisible());
    // The clicked button must not keep the focus: it returns to the field that was refused.
    QTRY_COMPARE(saisie_alarme->focusWidget(), edit);
    QVERIFY(!*dialogue_ouvert);
    if (champ == QLatin1String("champ1"))
        QCOMPARE(QString::fromStdString(fiche_alarme.heure), heure_fixe);
    else
        QCOMPARE(QString::fromStdString(fiche_alarme.date), date_fixe);

    // The field now holds a valid value: "OK" closes and keeps it.
    clic_reel(enfant<QWidget>(saisie_alarme, "ok1"));
    QTRY_VERIFY(!saisie_alarme->isVisible());
    QCOMPARE(QString::fromStdString(fiche_alarme.heure), champ == QLatin1String("champ1") ? heure_fixe : "06:00");
    QCOMPARE(QString::fromStdString(fiche_alarme.date), champ == QLatin1String("champ7") ? date_fixe : "24/12/2026");
}

// The tick of "OK" 5 pixels from the button's left edge; the frequency list
// in rows of 16 pixels.
void TestFenetresAlarmes::saisie_glyphe_et_hauteur_des_lignes()
{
    alarme_par_defaut();
    montre_saisie();
    auto ok1 = enfant<QPushButton>(saisie_alarme, "ok1");
    QCOMPARE(ok1->geometry(), QRect(114, 338, 89, 47));
    QCOMPARE(coin_du_glyphe(ok1).x(), 5);
    auto champ5 = enfant<QComboBox>(saisie_alarme, "champ5");
    QCOMPARE(champ5->view()->sizeHintForRow(0), 16);
    // Row 7 is the last one, after "every day" and the other weekdays, so both ends of the list
    // are measured.
    QCOMPARE(champ5->view()->sizeHintForRow(7), 16);
}

// "System" is one bold face in every window of the program, named as the
// installed face that shares its metrics.
void TestFenetresAlarmes::system_en_gras_data()
{
    QTest::addColumn<QWidget*>("fenetre");
    // The type of a streamed value must match the column's declared QWidget*, hence the casts.
    // QTest runs initTestCase before the data slots, so the windows exist by now.
    QTest::newRow("liste") << static_cast<QWidget*>(alarme_horloge);
    QTest::newRow("saisie") << static_cast<QWidget*>(saisie_alarme);
    QTest::newRow("message") << static_cast<QWidget*>(message_alarme);
}

void TestFenetresAlarmes::system_en_gras()
{
    QFETCH(QWidget*, fenetre);
    QCOMPARE(fenetre->font().family(), QStringLiteral("Liberation Sans"));
    QVERIFY(fenetre->font().bold());
}

// ---- Message window -----------------------------------------------------

void TestFenetresAlarmes::message_texte_et_place()
{
    QString texte;
    QRect place;
    bool fond1_visible = false;
    // Place and visibility are read while the window is on screen, before the click on "ok" hides
    // it.
    auto fait = agit_sur_modal("Tmessage_alarme", [&](QWidget* fenetre) {
        texte = enfant<QLabel>(fenetre, "Label1")->text();
        place = QRect(fenetre->pos(), fenetre->size());
        fond1_visible = enfant<QLabel>(fenetre, "fond1")->isVisible();
        QTest::mouseClick(enfant<QLabel>(fenetre, "ok"), Qt::LeftButton);
    });
    // The text is in Windows-1252: byte \x80 must show as "€", and CR LF as a single line break.
    message_alarme->montre_texte("Ligne 1\r\nLigne \x80 2");
    // The alarm watch that calls it goes on at once; the message waits for "OK".
    QVERIFY(message_alarme->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), message_alarme);
    QTRY_VERIFY(*fait);
    QVERIFY(!message_alarme->isVisible());
    QCOMPARE(texte, QStringLiteral("Ligne 1\nLigne € 2"));
    // Centred across the desk but at a fixed height: x is 100 + 180 / 2 = 190 and y is 40 + 220 =
    // 260.
    QCOMPARE(place, QRect(100 + (411 - 231) / 2, 40 + 220, 231, 161));
    QVERIFY(fond1_visible);
}

void TestFenetresAlarmes::message_fond_du_mode_2()
{
    fiche_config.mode_video = 2;
    // The starting values are the opposite of the expected ones, so the checks cannot pass unless
    // the action has read the window.
    bool fond1_visible = true, fond2_visible = false;
    QString texte;
    auto fait = agit_sur_modal("Tmessage_alarme", [&](QWidget* fenetre) {
        fond1_visible = enfant<QLabel>(fenetre, "fond1")->isVisible();
        fond2_visible = enfant<QLabel>(fenetre, "fond2")->isVisible();
        texte = enfant<QLabel>(fenetre, "Label1")->text();
        QTest::mouseClick(enfant<QLabel>(fenetre, "ok"), Qt::LeftButton);
    });
    message_alarme->montre_texte(std::string(250, 'x'));
    QTRY_VERIFY(*fait);
    QVERIFY(!fond1_visible);
    QVERIFY(fond2_visible);
    // Of the 250 characters sent, the window shows the first 201.
    QCOMPARE(texte, QString(201, QLatin1Char('x')));
}

void TestFenetresAlarmes::message_textes_en_attente_dans_l_ordre()
{
    QStringList montres;
    QStringList autres_fenetres;
    // Polls the modal window every 20 ms, because the three texts follow one another in the same
    // window. Declared after the lists it fills, the timer is destroyed before them.
    QTimer sonde;
    sonde.setInterval(20);
    connect(&sonde, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Another modal window would stop the sequence: its class is noted and it is closed, and
        // the noted name then fails the test.
        if (modal != message_alarme) {
            autres_fenetres << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
            return;
        }
        montres << enfant<QLabel>(modal, "Label1")->text();
        // True for the first text alone, so the two others are queued once and not again at each
        // tick.
        if (montres.size() == 1) {
            // Two more alarms fire while the first text is still on screen.
            message_alarme->montre_texte("deuxi\xE8me");
            // The escape ends before "m", which is no hexadecimal digit, and \xE8 is "è" in
            // Windows-1252.
            message_alarme->montre_texte("troisi\xE8me");
        }
        // Dismissing the text on view lets the next one in the queue appear, for a later tick to
        // read.
        QTest::mouseClick(enfant<QLabel>(modal, "ok"), Qt::LeftButton);
    });
    sonde.start();
    message_alarme->montre_texte("premier");
    // Comparing the full list checks the order and also that no text is lost or shown twice.
    QTRY_COMPARE(montres, (QStringList{"premier", "deuxième", "troisième"}));
    sonde.stop();
    QVERIFY(autres_fenetres.isEmpty());
    QVERIFY(!message_alarme->isVisible());
}

TAV_TEST_MAIN(TestFenetresAlarmes)
#include "test_fenetres_alarmes.moc"
