/*
 * Drives the settings dialog with real clicks and checks that colours, fonts, sounds and the video
 * mode reach both fiche_config in memory and the bytes of TAV.CFG. A click that opens a modal
 * dialog does not return until that dialog is closed, so a test first arms a handler with
 * agit_sur_modal or choisit_le_fichier, then clicks, then checks the returned flag to be sure the
 * handler ran. Each test starts from a deleted file and a record read anew. The byte offsets are
 * written out here by hand, so a shift in the record's layout makes the tests fail.
 */
#include "tests/support/soutien_fenetres.h"

#include "config/configuration.h"
#include "config/synchronisation.h"
#include "controles/choix_son.h"
#include "controles/geometrie.h"
#include "storage/fichiers.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <map>

namespace {

// Opens the file afresh at each call, so the result reflects the latest save. It is empty if the
// file cannot be opened, and the callers that index into it count on a full record.
QByteArray fichier_config()
{
    QFile fichier(QStringLiteral("TAV.CFG"));
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    return fichier.readAll();
}

std::int32_t entier32(const QByteArray& octets, int position)
{
    std::uint32_t valeur = 0;
    // Goes from the highest byte down, as the file is little-endian: bytes 12 34 56 00 build
    // 0x563412. The cast to an unsigned byte stops a value of 0x80 or more from spreading its sign
    // over the bytes already placed.
    for (int i = 3; i >= 0; --i)
        valeur = (valeur << 8) | std::uint8_t(octets[position + i]);
    return std::int32_t(valeur);
}

std::int16_t entier16(const QByteArray& octets, int position)
{
    // Low byte first: 02 00 reads as 2.
    return std::int16_t(std::uint8_t(octets[position]) | (std::uint8_t(octets[position + 1]) << 8));
}

// Gives the live field behind a colour button, as a reference into fiche_config. A name outside
// the map makes at() throw; b11 is absent because it chooses a sound.
std::int32_t& champ_couleur(const QString& bouton)
{
    // Pointers to members, not addresses, so the table can be built once and applied to the record
    // at each call.
    static const std::map<QString, std::int32_t TFicheConfig::*> champs{
        {"b3", &TFicheConfig::couleur_mois_annee},      {"b4", &TFicheConfig::couleur_jour},
        {"b5", &TFicheConfig::couleur_saint},           {"b6", &TFicheConfig::couleur_semaine},
        {"b7", &TFicheConfig::couleur_horaires},        {"b8", &TFicheConfig::couleur_actions},
        {"b9", &TFicheConfig::couleur_action_courante}, {"b10", &TFicheConfig::couleur_fond_date},
        {"b12", &TFicheConfig::couleur_aiguilles}};
    return fiche_config.*champs.at(bouton);
}

// Offsets of the record: the colour of each colour button, the two fonts.
int position_couleur(const QString& bouton)
{
    // Each colour takes four bytes, so the nine of them run without a gap from 141 to 176. The
    // table must keep the same keys as the one in champ_couleur, since the tests look up both with
    // one name.
    static const std::map<QString, int> positions{{"b3", 141}, {"b4", 145}, {"b5", 149}, {"b6", 153}, {"b7", 157},
                                                  {"b8", 161},  {"b9", 165},  {"b10", 169}, {"b12", 173}};
    return positions.at(bouton);
}

constexpr int position_mode_video = 239;
constexpr int position_son_page = 238;
// One length byte and 60 characters fill 177 to 237, which puts the page sound at 238 and the
// video mode at 239.
constexpr int position_son_alarme = 177;

} // namespace

class TestConfig : public QObject
{
    Q_OBJECT

private:
    QPushButton* bouton(const QString& nom) { return configuration->findChild<QPushButton*>(nom); }

    // The record in memory then differs from the file: a save shows in the file.
    void marque_memoire() { fiche_config.mode_video = 2; }
    // Means something only after marque_memoire: the record starts each test in mode 1, so a 2 in
    // the file can only have come from a save made since.
    bool fichier_reecrit() { return entier16(fichier_config(), position_mode_video) == 2; }

private slots:
    // A single dialog, held by the global configuration, serves all the tests; cleanupTestCase
    // deletes it.
    void initTestCase()
    {
        fixe_repertoire_donnees();
        geometrie_main = geometrie_du_bureau(100, 100);
        configuration = new Tconfiguration;
    }

    void init()
    {
        // Without the old file nothing that an earlier test saved can come back. The record is
        // read before show(), so that the dialog opens on the fresh values.
        QFile::remove(QStringLiteral("TAV.CFG"));
        ouvre_config();
        lit_config();
        ferme_config();
        configuration->show();
        QVERIFY(QTest::qWaitForWindowExposed(configuration));
    }

    // Calling show() on a visible window does nothing, so the dialog must be hidden for the next
    // init to open it again.
    void cleanup() { configuration->hide(); }

    void cleanupTestCase() { delete configuration; }

    void couleur_annulee_garde_la_valeur_et_reecrit_data()
    {
        QTest::addColumn<QString>("nom");
        for (const char* nom : {"b3", "b4", "b5", "b6", "b7", "b8", "b9", "b10", "b12"})
            QTest::newRow(nom) << QString::fromLatin1(nom);
    }

    void couleur_annulee_garde_la_valeur_et_reecrit()
    {
        QFETCH(QString, nom);
        const std::int32_t avant = champ_couleur(nom);
        marque_memoire();
        QColor presentee;
        auto fait = agit_sur_modal("QColorDialog", [&](QWidget* w) {
            auto dialogue = static_cast<QColorDialog*>(w);
            presentee = dialogue->currentColor();
            // Another colour is picked before the refusal, so that a dialog whose choice was taken
            // despite the cancel would be noticed.
            dialogue->setCurrentColor(QColor(1, 2, 3));
            dialogue->reject();
        });
        QTest::mouseClick(bouton(nom), Qt::LeftButton);
        QVERIFY(*fait);
        // Red sits in the lowest byte: a stored 0x563412 has to be shown as red 0x12, green 0x34,
        // blue 0x56.
        QCOMPARE(presentee, QColor(avant & 0xFF, (avant >> 8) & 0xFF, (avant >> 16) & 0xFF));
        QCOMPARE(champ_couleur(nom), avant);
        // Cancelling still writes the record: the marked video mode reaches the file while the
        // colour keeps its old value.
        QVERIFY(fichier_reecrit());
        QCOMPARE(entier32(fichier_config(), position_couleur(nom)), avant);
    }

    void couleur_choisie_stockee_rouge_en_bas()
    {
        auto fait = agit_sur_modal("QColorDialog", [](QWidget* w) {
            auto dialogue = static_cast<QColorDialog*>(w);
            dialogue->setCurrentColor(QColor(0x12, 0x34, 0x56));
            dialogue->accept();
        });
        QTest::mouseClick(bouton(QStringLiteral("b12")), Qt::LeftButton);
        QVERIFY(*fait);
        QCOMPARE(fiche_config.couleur_aiguilles, 0x563412);
        // The length is passed because the text ends in a zero byte, at which a plain C string
        // would stop.
        QCOMPARE(fichier_config().mid(173, 4), QByteArray("\x12\x34\x56\x00", 4));
    }

    void pas_de_couleurs_personnalisees()
    {
        // Both flags start true and only the handler clears them, so the test also fails if the
        // colour dialog never opened.
        bool ajout_visible = true;
        bool titre_visible = true;
        auto fait = agit_sur_modal("QColorDialog", [&](QWidget* w) {
            ajout_visible = false;
            titre_visible = false;
            // The widgets may still exist as hidden children, hence the test for visibility. Qt's
            // own tr() is used so that the texts match in whatever language the dialog is shown.
            for (auto bouton : w->findChildren<QPushButton*>())
                ajout_visible |= bouton->isVisible() && bouton->text() == QColorDialog::tr("&Add to Custom Colors");
            for (auto etiquette : w->findChildren<QLabel*>())
                titre_visible |= etiquette->isVisible() && etiquette->text() == QColorDialog::tr("&Custom colors");
            static_cast<QDialog*>(w)->reject();
        });
        QTest::mouseClick(bouton(QStringLiteral("b3")), Qt::LeftButton);
        QVERIFY(*fait);
        QVERIFY(!ajout_visible);
        QVERIFY(!titre_visible);
    }

    void police_annulee_garde_la_valeur_et_reecrit_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<int>("position");
        // A font takes 49 bytes: 43 + 49 = 92 is where the second one starts, and 92 + 49 = 141 is
        // the first colour.
        QTest::newRow("b1 bloc calendrier") << QStringLiteral("b1") << 43;
        QTest::newRow("b2 bloc-notes") << QStringLiteral("b2") << 92;
    }

    void police_annulee_garde_la_valeur_et_reecrit()
    {
        QFETCH(QString, nom);
        QFETCH(int, position);
        const QByteArray avant = fichier_config().mid(position, 49);
        marque_memoire();
        int taille_presentee = 0;
        auto fait = agit_sur_modal("QFontDialog", [&](QWidget* w) {
            auto dialogue = static_cast<QFontDialog*>(w);
            taille_presentee = dialogue->currentFont().pointSize();
            QFont autre = dialogue->currentFont();
            // Bold and 30 points differ from what the dialog presents, so a choice kept by mistake
            // would change the 49 bytes compared below.
            autre.setBold(true);
            autre.setPointSize(30);
            dialogue->setCurrentFont(autre);
            dialogue->reject();
        });
        QTest::mouseClick(bouton(nom), Qt::LeftButton);
        QVERIFY(*fait);
        // The starting sizes are 8 points for b1 and 12 for b2; seeing them here shows that each
        // button passes its own font to the dialog.
        QCOMPARE(taille_presentee, nom == QStringLiteral("b1") ? 8 : 12);
        QVERIFY(fichier_reecrit());
        QCOMPARE(fichier_config().mid(position, 49), avant);
    }

    void style_de_la_police_choisie_data()
    {
        QTest::addColumn<bool>("gras");
        QTest::addColumn<bool>("italique");
        QTest::addColumn<bool>("souligne");
        QTest::addColumn<bool>("barre");
        QTest::addColumn<int>("code");
        QTest::newRow("gras") << true << false << false << false << 2;
        QTest::newRow("gras italique") << true << true << false << false << 4;
        // The record stores one code out of four, with no room for underline or strikeout; either
        // one brings the style back to 1, as in style_en_code.
        QTest::newRow("gras souligné donne normal") << true << false << true << false << 1;
        QTest::newRow("italique barré donne normal") << false << true << false << true << 1;
    }

    void style_de_la_police_choisie()
    {
        QFETCH(bool, gras);
        QFETCH(bool, italique);
        QFETCH(bool, souligne);
        QFETCH(bool, barre);
        QFETCH(int, code);
        QString famille;
        auto fait = agit_sur_modal("QFontDialog", [&](QWidget* w) {
            auto dialogue = static_cast<QFontDialog*>(w);
            QFont choisie = dialogue->currentFont();
            choisie.setStyleName(QString()); // else "Regular" outweighs bold and italic
            choisie.setPointSize(14);
            choisie.setBold(gras);
            choisie.setItalic(italique);
            choisie.setUnderline(souligne);
            choisie.setStrikeOut(barre);
            dialogue->setCurrentFont(choisie);
            // Read back from the dialog after the change, to know which family it really holds
            // when it is accepted.
            famille = dialogue->currentFont().family();
            dialogue->accept();
        });
        QTest::mouseClick(bouton(QStringLiteral("b2")), Qt::LeftButton);
        QVERIFY(*fait);
        const QByteArray police = fichier_config().mid(92, 49);
        // Inside the font's 49 bytes, the style is at 4, the size at 6, and the name at 8 as a
        // length byte followed by its characters.
        QCOMPARE(entier16(police, 4), code);
        QCOMPARE(entier16(police, 6), 14);
        QCOMPARE(famille, QStringLiteral("Liberation Serif"));
        // The dialog works with Liberation Serif, yet the record must keep the name Times New
        // Roman: an unchanged face is not to be renamed. 0x0f is the length of that name, 15.
        QCOMPARE(police.mid(8, 16), QByteArray("\x0fTimes New Roman"));
    }

    void autre_face_stockee_par_son_nom()
    {
        QString presentee;
        auto fait = agit_sur_modal("QFontDialog", [&](QWidget* w) {
            auto dialogue = static_cast<QFontDialog*>(w);
            presentee = dialogue->currentFont().family();
            dialogue->setCurrentFont(QFont(QStringLiteral("Liberation Sans"), 9));
            dialogue->accept();
        });
        QTest::mouseClick(bouton(QStringLiteral("b1")), Qt::LeftButton);
        QVERIFY(*fait);
        QCOMPARE(presentee, QStringLiteral("Liberation Serif"));
        // Starts at the size, six bytes into the font: 09 00 is 9 points, 0x0f the 15 letters of
        // the name. The explicit 18 is needed because of the zero byte. Unlike the serif face,
        // this one is stored under the name the dialog gives.
        QCOMPARE(fichier_config().mid(43 + 6, 2 + 16), QByteArray("\x09\x00\x0fLiberation Sans", 18));
        QCOMPARE(fiche_config.police_calendrier.nom, std::string("Liberation Sans"));
    }

    void son_annule_garde_le_chemin()
    {
        const std::string avant = fiche_config.son_alarme_agenda;
        marque_memoire();
        QStringList presente;
        auto fait = agit_sur_modal("QFileDialog", [&](QWidget* w) {
            auto dialogue = static_cast<QFileDialog*>(w);
            presente = dialogue->selectedFiles();
            dialogue->reject();
        });
        QTest::mouseClick(bouton(QStringLiteral("b11")), Qt::LeftButton);
        QVERIFY(*fait);
        // value(0) yields an empty string when nothing is selected, so a dialog that opened
        // without the current sound fails here instead of reading past the list.
        QCOMPARE(presente.value(0), QString::fromStdString(avant));
        QCOMPARE(fiche_config.son_alarme_agenda, avant);
        QVERIFY(fichier_reecrit());
    }

    void son_choisi_coupe_a_60()
    {
        const QString chemin = fichier_vide(QDir::currentPath() + QStringLiteral("/un dossier de sons au nom assez long"),
                                            QStringLiteral("reveil.wav"));
        // The cut is exercised only if the path is longer than the field, and that depends in part
        // on the folder the tests run in.
        QVERIFY(chemin.size() > 60);
        auto fait = choisit_le_fichier(chemin);
        QTest::mouseClick(bouton(QStringLiteral("b11")), Qt::LeftButton);
        QVERIFY(*fait);
        // Latin-1 has one byte per character, so 60 characters here are the 60 bytes of the field.
        const QByteArray attendu = chemin.toLatin1().left(60);
        QCOMPARE(QByteArray::fromStdString(fiche_config.son_alarme_agenda), attendu);
        const QByteArray fichier = fichier_config();
        QCOMPARE(int(std::uint8_t(fichier[position_son_alarme])), 60);
        QCOMPARE(fichier.mid(position_son_alarme + 1, 60), attendu);
    }

    // A sound cut at the field's width can name a folder: the dialog opens
    // with that folder selected, and the file the user types is still taken.
    void son_choisi_apres_un_son_qui_nomme_un_dossier()
    {
        fiche_config.son_alarme_agenda = "/tmp";
        const QString chemin = fichier_vide(QDir::currentPath() + QStringLiteral("/sons"), QStringLiteral("cloche.wav"));
        auto choisi = choisit_le_fichier(chemin);
        QTest::mouseClick(bouton(QStringLiteral("b11")), Qt::LeftButton);
        QVERIFY(*choisi);
        QCOMPARE(QByteArray::fromStdString(fiche_config.son_alarme_agenda), chemin.toLatin1().left(60));
    }

    // A sound in a folder whose name the records' code page cannot hold:
    // refused with the message the alarm entry gives too, the sound kept.
    void son_au_chemin_hors_cp1252_refuse()
    {
        const std::string avant = fiche_config.son_alarme_agenda;
        const QString chemin = fichier_vide(QDir::currentPath() + QStringLiteral("/łukasz"), QStringLiteral("reveil.wav"));
        auto choisi = choisit_le_fichier(chemin);
        QString message;
        // Both handlers are armed before the click, because the message box follows the file
        // dialog with no chance for the test to step in between.
        auto refuse = agit_sur_modal("QMessageBox", [&](QWidget* boite) {
            message = texte_boite(boite);
            static_cast<QDialog*>(boite)->accept();
        });
        QTest::mouseClick(bouton(QStringLiteral("b11")), Qt::LeftButton);
        QVERIFY(*choisi);
        // Runs the event loop until the box has been answered; only then is its text in message.
        QTRY_VERIFY(*refuse);
        QCOMPARE(message, QString::fromUtf8(chemin_de_son_refuse));
        QCOMPARE(fiche_config.son_alarme_agenda, avant);
    }

    void son_de_page_coupe_survit_au_redemarrage()
    {
        auto c1 = configuration->findChild<QCheckBox*>(QStringLiteral("c1"));
        QVERIFY(c1->isChecked());
        QTest::mouseClick(c1, Qt::LeftButton);
        QTest::mouseClick(bouton(QStringLiteral("ok1")), Qt::LeftButton);
        QVERIFY(!configuration->isVisible());
        QCOMPARE(fichier_config().at(position_son_page), '\0');

        // Memory is set to the opposite value first, so the 0 found after the reading can only
        // come from the file.
        fiche_config.son_page = 1;
        ouvre_config();
        lit_config();
        ferme_config();
        QCOMPARE(fiche_config.son_page, 0);
        configuration->show();
        QVERIFY(!c1->isChecked());
    }

    void mode_video_par_les_boutons_radio()
    {
        auto cv2 = configuration->findChild<QRadioButton*>(QStringLiteral("cv2"));
        auto cv1 = configuration->findChild<QRadioButton*>(QStringLiteral("cv1"));
        QVERIFY(cv1->isChecked());
        QCOMPARE(bouton(QStringLiteral("ok1"))->iconSize(), QSize(25, 25));
        // The choice is saved by the radio button itself: the file is checked without any click on
        // ok1.
        QTest::mouseClick(cv2, Qt::LeftButton);
        QCOMPARE(entier16(fichier_config(), position_mode_video), 2);
        QCOMPARE(fiche_config.mode_video, 2);

        // The icons are expected in the new mode's size once the dialog has been opened again: 25
        // by 25 in mode 1, 40 by 38 in mode 2.
        configuration->hide();
        configuration->show();
        QVERIFY(cv2->isChecked());
        QCOMPARE(bouton(QStringLiteral("ok1"))->iconSize(), QSize(40, 38));
        QTest::mouseClick(cv1, Qt::LeftButton);
        QCOMPARE(entier16(fichier_config(), position_mode_video), 1);
    }

    void centree_sur_la_fenetre_principale()
    {
        QCOMPARE(configuration->pos(), centre_sur_main(QSize(245, 407)));
    }

    // The sync's set-up opens from its button, over this dialog.
    void le_bouton_synchro_ouvre_son_reglage()
    {
        QString titre;
        // The inner dialog has to be closed from the handler, or the click below would never
        // return.
        auto fait = agit_sur_modal("Tsynchronisation", [&](QWidget* dialogue) {
            titre = dialogue->windowTitle();
            clique(dialogue, "fermer");
        });
        clic_reel(bouton("synchro"));
        QVERIFY(*fait);
        QCOMPARE(titre, QStringLiteral("SYNCHRONISATION"));
        QVERIFY(configuration->isVisible());
    }
};

TAV_TEST_MAIN(TestConfig)
#include "test_config.moc"
