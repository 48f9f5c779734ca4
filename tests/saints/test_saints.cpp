/*
 * Drives the saints window as a user would, with clicks and keys, then reads the month files to
 * see what was saved. One Tsaints, reached through the pointer saints, serves the whole run: init
 * rewrites SAINT01 and shows the window, cleanup hides it, and showing it again brings back
 * January and its first day. The rule behind many of the tests is that a typed name belongs to the
 * day being left: moving to another row or pressing OK writes it, while changing month or closing
 * the window drops it. The files lie in the current folder, since their names carry no path.
 */
#include "tests/support/soutien_fenetres.h"

#include "calendar/calend.h"
#include "controles/geometrie.h"
#include "saints/saints.h"
#include "storage/fichiers.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

constexpr int taille_saint = 37;

QByteArray contenu(const QString& nom)
{
    QFile fichier(nom);
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    return fichier.readAll();
}

// The name of record k as the file holds it, up to its zero byte.
QByteArray nom_stocke(const QString& nom_fichier, int k)
{
    // For k = 4 the name starts at byte 4 * 37 + 6 = 154; its 31 bytes run to the end of the
    // record.
    const QByteArray octets = contenu(nom_fichier).mid(k * taille_saint + 6, 31);
    return octets.left(octets.indexOf('\0'));
}

// A month file written byte by byte: n records, day k+1 named noms[k] when given.
void ecrit_mois(const QString& nom_fichier, int mois, int n, const QStringList& noms)
{
    QByteArray octets;
    for (int k = 0; k < n; ++k) {
        QByteArray fiche(taille_saint, '\0');
        const QByteArray date = QStringLiteral("%1/%2").arg(k + 1, 2, 10, QLatin1Char('0'))
                                    .arg(mois, 2, 10, QLatin1Char('0')).toLatin1();
        fiche.replace(0, 5, date);
        // Days beyond the end of noms get a date and an empty name.
        const QByteArray nom = k < noms.size() ? noms[k].toLatin1() : QByteArray();
        fiche.replace(6, nom.size(), nom);
        octets += fiche;
    }
    QFile fichier(nom_fichier);
    QVERIFY(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The destructor flushes and closes the file on return, so the window finds it complete.
    fichier.write(octets);
}

} // namespace

class TestSaints : public QObject
{
    Q_OBJECT

private:
    // Widgets are looked up by object name, so renaming one in the window makes its lookup return
    // null.
    QLineEdit* champ() { return saints->findChild<QLineEdit*>(QStringLiteral("champ")); }
    QListWidget* liste() { return saints->findChild<QListWidget*>(QStringLiteral("liste")); }
    QLabel* mois() { return saints->findChild<QLabel*>(QStringLiteral("affiche_mois")); }
    QPushButton* bouton(const char* nom) { return saints->findChild<QPushButton*>(QString::fromLatin1(nom)); }

    void clique_ligne(int ligne)
    {
        // A row scrolled out of sight has its rectangle outside the viewport, and the click would
        // miss it.
        liste()->scrollToItem(liste()->item(ligne));
        QTest::mouseClick(liste()->viewport(), Qt::LeftButton, {},
                          liste()->visualItemRect(liste()->item(ligne)).center());
    }

    // QTest types ASCII only; an accented letter goes in as the key event a keyboard gives.
    void tape_nom(const QString& nom)
    {
        // With everything selected, the first key replaces the old name instead of adding to it.
        champ()->selectAll();
        for (QChar c : nom) {
            if (c.unicode() < 127) {
                QTest::keyClick(champ(), char(c.unicode()));
            } else {
                QKeyEvent appui(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(champ(), &appui);
            }
        }
    }

    void montre()
    {
        saints->show();
        QVERIFY(QTest::qWaitForWindowExposed(saints));
    }

private slots:
    void initTestCase()
    {
        lit_la_configuration();
        lit_date_systeme(1);
        geometrie_main = geometrie_du_bureau(100, 100);
        // Built once and kept until cleanupTestCase, so its state carries over between tests
        // except for what showing it resets.
        saints = new Tsaints;
    }

    void init()
    {
        // Months other than January have no file when the window is shown.
        for (int m = 1; m <= 12; ++m)
            QFile::remove(QStringLiteral("SAINT%1").arg(m, 2, 10, QLatin1Char('0')));
        // The names count from day 1: Basile falls on 2 January and Edouard on the 5th.
        ecrit_mois(QStringLiteral("SAINT01"), 1, 31, {QString(), QStringLiteral("Basile"), QString(),
                                                      QString(), QStringLiteral("Edouard")});
        montre();
    }

    // Without the hide, the next show would do nothing and the window would not go back to
    // January.
    void cleanup() { saints->hide(); }

    void cleanupTestCase() { delete saints; }

    void ouvre_en_janvier_au_premier_jour()
    {
        QCOMPARE(mois()->text(), QStringLiteral("Janvier "));
        QCOMPARE(liste()->count(), 31);
        QCOMPARE(liste()->currentRow(), 0);
        QCOMPARE(liste()->item(1)->text(), QStringLiteral("02/01 - Basile"));
        QCOMPARE(champ()->text(), QString());
        QCOMPARE(saints->pos(), centre_sur_main(QSize(247, 319)));
        // The tick of "OK" 7 pixels from the button's left edge.
        QCOMPARE(coin_du_glyphe(bouton("ok1")).x(), 7);
    }

    void chaque_ouverture_revient_en_janvier()
    {
        QTest::mouseClick(bouton("plus1"), Qt::LeftButton);
        QTest::mouseClick(bouton("plus1"), Qt::LeftButton);
        // Leaves the first row as well, so that the return of both month and row is seen.
        clique_ligne(4);
        QCOMPARE(mois()->text(), QStringLiteral("Mars "));
        saints->hide();
        montre();
        QCOMPARE(mois()->text(), QStringLiteral("Janvier "));
        QCOMPARE(liste()->currentRow(), 0);
    }

    void nom_tape_va_au_jour_quitte_puis_le_jour_clique_s_affiche()
    {
        tape_nom(QStringLiteral("Odilon"));
        clique_ligne(4);
        // Leaving row 0 for row 4 must write record 0; saving under the new row would put Odilon
        // over Edouard in record 4.
        QCOMPARE(nom_stocke("SAINT01", 0), QByteArray("Odilon"));
        QCOMPARE(nom_stocke("SAINT01", 4), QByteArray("Edouard"));
        QCOMPARE(champ()->text(), QStringLiteral("Edouard"));
        QCOMPARE(liste()->currentRow(), 4);
        QCOMPARE(liste()->count(), 31);
        QCOMPARE(liste()->item(0)->text(), QStringLiteral("01/01 - Odilon"));
    }

    void fleche_double_clic_et_lettre_deplacent_aussi()
    {
        // Down arrow, double click and a typed character are moves as well.
        tape_nom(QStringLiteral("Geneviève"));
        liste()->setFocus();
        QTest::keyClick(liste(), Qt::Key_Down);
        // The è typed as one character is the single byte E8 in the file.
        QCOMPARE(nom_stocke("SAINT01", 0), QByteArray("Genevi\xe8ve"));
        QCOMPARE(champ()->text(), QStringLiteral("Basile"));

        tape_nom(QStringLiteral("Basile le Grand"));
        double_clic_reel(liste()->viewport(), liste()->visualItemRect(liste()->item(2)).center());
        QCOMPARE(nom_stocke("SAINT01", 1), QByteArray("Basile le Grand"));
        QCOMPARE(liste()->currentRow(), 2);

        tape_nom(QStringLiteral("Geneviève"));
        liste()->setFocus();
        QTest::keyClick(liste(), Qt::Key_1); // jumps to the next row starting with "1": 10/01
        QCOMPARE(nom_stocke("SAINT01", 2), QByteArray("Genevi\xe8ve"));
        QCOMPARE(liste()->currentRow(), 9);
        QCOMPARE(champ()->text(), QString());
    }

    void meme_nom_n_ecrit_rien()
    {
        QFile fichier(QStringLiteral("SAINT01"));
        const QDateTime ancienne = QDateTime::currentDateTime().addDays(-3);
        // ReadWrite keeps the content, where WriteOnly alone would truncate the file.
        QVERIFY(fichier.open(QIODevice::ReadWrite));
        QVERIFY(fichier.setFileTime(ancienne, QFileDevice::FileModificationTime));
        fichier.close();
        const QByteArray avant = contenu(QStringLiteral("SAINT01"));

        clique_ligne(1);
        tape_nom(QStringLiteral("Basile"));
        clique_ligne(2);
        QCOMPARE(contenu(QStringLiteral("SAINT01")), avant);
        // Rewriting the same bytes would pass the comparison above but move the date to today.
        QCOMPARE(QFileInfo(QStringLiteral("SAINT01")).lastModified(), ancienne);
    }

    void la_casse_compte()
    {
        clique_ligne(1);
        // Only the case of the first letter differs from the stored Basile, and that still counts
        // as a change to write.
        tape_nom(QStringLiteral("basile"));
        clique_ligne(2);
        QCOMPARE(nom_stocke("SAINT01", 1), QByteArray("basile"));
    }

    void changer_de_mois_abandonne_le_nom_tape()
    {
        const QByteArray avant = contenu(QStringLiteral("SAINT01"));
        tape_nom(QStringLiteral("Perdu"));
        QTest::mouseClick(bouton("plus1"), Qt::LeftButton);
        QCOMPARE(mois()->text(), QStringLiteral("Février "));
        QCOMPARE(champ()->text(), QString());
        // The name must not follow the user into February, nor be in January on the way back.
        QVERIFY(!contenu(QStringLiteral("SAINT02")).contains("Perdu"));
        QTest::mouseClick(bouton("moins1"), Qt::LeftButton);
        QCOMPARE(contenu(QStringLiteral("SAINT01")), avant);
        QCOMPARE(champ()->text(), QString());
        QCOMPARE(liste()->currentRow(), 0);
    }

    void decembre_et_janvier_se_suivent()
    {
        QTest::mouseClick(bouton("moins1"), Qt::LeftButton);
        QCOMPARE(mois()->text(), QStringLiteral("Décembre "));
        QCOMPARE(liste()->count(), 31);
        QCOMPARE(liste()->item(30)->text(), QStringLiteral("31/12 - "));
        // init removed SAINT12, so the program itself made these 31 * 37 = 1147 bytes.
        QCOMPARE(contenu(QStringLiteral("SAINT12")).size(), 31 * taille_saint);
        QTest::mouseClick(bouton("plus1"), Qt::LeftButton);
        QCOMPARE(mois()->text(), QStringLiteral("Janvier "));
        QCOMPARE(liste()->item(1)->text(), QStringLiteral("02/01 - Basile"));
    }

    void fevrier_montre_les_lignes_du_fichier_data()
    {
        QTest::addColumn<int>("lignes");
        QTest::newRow("fichier de 28 jours") << 28;
        QTest::newRow("fichier de 29 jours") << 29;
    }

    void fevrier_montre_les_lignes_du_fichier()
    {
        QFETCH(int, lignes);
        QStringList noms(29);
        noms[27] = QStringLiteral("Romain");
        noms[28] = QStringLiteral("Auguste");
        // Written while January is shown, so the file has to be read when the month changes. With
        // 28 records ecrit_mois leaves out the 29th name, Auguste.
        ecrit_mois(QStringLiteral("SAINT02"), 2, lignes, noms);
        QTest::mouseClick(bouton("plus1"), Qt::LeftButton);
        // The row count follows the records in the file, not the length of February in the current
        // year.
        QCOMPARE(liste()->count(), lignes);
        QCOMPARE(liste()->item(27)->text(), QStringLiteral("28/02 - Romain"));
        if (lignes == 29)
            QCOMPARE(liste()->item(28)->text(), QStringLiteral("29/02 - Auguste"));
    }

    void nom_de_35_caracteres_garde_29()
    {
        const QString nom = QStringLiteral("Saint-Jean-Baptiste de la Salle!!");
        // 33 characters here plus "xy" make 35.
        QCOMPARE(nom.size() + 2, 35);
        tape_nom(nom + QStringLiteral("xy"));
        clique_ligne(3);
        // The cut falls inside the last word: "Saint-Jean-Baptiste de la Sal" is 29 characters.
        QCOMPARE(nom_stocke("SAINT01", 0), nom.left(29).toLatin1());
        QCOMPARE(liste()->item(0)->text(), QStringLiteral("01/01 - ") + nom.left(29));
    }

    void ok_enregistre_la_case_de_fermeture_non()
    {
        clique_ligne(1);
        tape_nom(QStringLiteral("Basilisse"));
        QTest::mouseClick(bouton("ok1"), Qt::LeftButton);
        QVERIFY(!saints->isVisible());
        // OK writes the name of the day still selected, though no other row was clicked.
        QCOMPARE(nom_stocke("SAINT01", 1), QByteArray("Basilisse"));

        montre();
        // Reopened, the window is on 1 January, so Oubli would land in record 0 if closing saved
        // it.
        tape_nom(QStringLiteral("Oubli"));
        saints->close();
        QCOMPARE(nom_stocke("SAINT01", 0), QByteArray());
    }
};

TAV_TEST_MAIN(TestSaints)
#include "test_saints.moc"
