/*
 * Checks the path from calendar sentences to month files: prenom_de_la_phrase takes one name out
 * of a sentence, saints_du_calendrier gathers names into a table indexed [month - 1][day - 1], and
 * remplit_saints_manquants writes the SAINTnn files that are not there yet. Expected bytes are
 * built by hand with fiche and compared with what contenu reads back. The tests share one
 * temporary folder, which init empties and sets as the data folder before each of them, so none
 * depends on files left by another.
 */
#include "tests/support/soutien_noyau.h"

#include "calendar/calend.h"
#include "systeme/cp1252.h"
#include "saints/fetes.h"
#include "storage/fichiers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString calendrier_debian = QStringLiteral("/usr/share/calendar/fr_FR/calendar.fetes");

// A file that cannot be opened reads as empty, so a missing file and an empty one compare equal
// here.
QByteArray contenu(const QString& chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}

// One 37-byte record as the saints editor would have written it.
QByteArray fiche(int jour, int mois, const QByteArray& nom)
{
    QByteArray octets(37, '\0');
    octets.replace(0, 5, QStringLiteral("%1/%2").arg(jour, 2, 10, QLatin1Char('0')).arg(mois, 2, 10, QLatin1Char('0')).toLatin1());
    // The name starts at offset 6, after five date bytes and a zero, and may take 31 bytes; a
    // longer one would stretch the record beyond 37.
    octets.replace(6, nom.size(), nom);
    return octets;
}

// Lines of the shapes Debian's calendar has, its header included.
const char* extrait_calendrier =
    "/*\n * Fêtes à souhaiter\n */\n\n#ifndef _fr_FR_fetes_\nLANG=UTF-8\n\n"
    "01/07\tGalette des rois\n"
    "01/07\tAujourd'hui, c'est la St(e) Raymond.\n"
    "01/07\tN'oubliez pas les Raymonde !\n"
    "02/01\tBonne fête aux Ella !\n"
    "02/02\tAujourd'hui, c'est la St(e) Théophane.\n"
    "02/03\tN'oubliez pas les Blaise !\n"
    "02/04\tBonne fête aux Ōtomo !\n"
    "02/04\tBonne fête aux Véronique !\n"
    "02/28\tBonne fête aux Romain !\n"
    "02/29\tN'oubliez pas les Auguste !\n"
    "13/01\tBonne fête aux Personne !\n"
    "#endif /*! _fr_FR_fetes */\n";

} // namespace

class TestFetes : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dossier;

private slots:
    void init()
    {
        QVERIFY(dossier.isValid());
        // Hidden files are listed too, since one left behind would upset the count of 12 files
        // further down.
        for (const QString& nom : QDir(dossier.path()).entryList(QDir::Files | QDir::Hidden))
            QVERIFY(QFile::remove(dossier.filePath(nom)));
        fixe_repertoire_donnees(QFile::encodeName(dossier.path()).toStdString());
    }

    void prenom_de_la_phrase_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("prenom");
        QTest::newRow("bonne fête aux") << "Bonne fête aux Basile !" << "Basile";
        QTest::newRow("aujourd'hui, la St(e)") << "Aujourd'hui, c'est la St(e) Vassili." << "Vassili";
        QTest::newRow("n'oubliez pas les") << "N'oubliez pas les Grégoire !" << "Grégoire";
        QTest::newRow("c'est la St") << "C'est la St Patrick !" << "Patrick";
        QTest::newRow("prénom composé") << "N'oubliez pas les Françoise-Xavière !" << "Françoise-Xavière";
        QTest::newRow("deux prénoms : le premier") << "Bonne fête aux Bernadette et aux Nadine !" << "Bernadette";
        QTest::newRow("variantes entre parenthèses") << "Aujourd'hui, c'est la St(e) Ailred (Aelred, Eilred, Elred)."
                                                     << "Ailred";
        QTest::newRow("fin de ligne CR LF") << "Bonne fête aux Romain !\r" << "Romain";
        // 26 letters plus "abcd" make 30; the final d is dropped.
        QTest::newRow("30 caractères coupés à 29") << "Bonne fête aux Abcdefghijklmnopqrstuvwxyzabcd !"
                                                   << "Abcdefghijklmnopqrstuvwxyzabc";
        QTest::newRow("fête sans prénom") << "Galette des rois" << "";
        QTest::newRow("poisson d'avril") << "Votre fichier calendar est corrompu." << "";
    }
    void prenom_de_la_phrase()
    {
        QFETCH(QString, phrase);
        QFETCH(QString, prenom);
        // The :: reaches the function under test; without it the name would mean this slot, which
        // takes no argument.
        QCOMPARE(::prenom_de_la_phrase(phrase), prenom);
    }

    void le_premier_prenom_du_jour_en_windows_1252()
    {
        const SaintsDeLAnnee noms = saints_du_calendrier(QString::fromUtf8(extrait_calendrier));
        // Three lines bear 01/07: the first has no name to give, the second gives Raymond, and
        // Raymonde comes too late to replace it.
        QCOMPARE(noms[0][6], std::string("Raymond"));
        QCOMPARE(noms[1][1], std::string("Th\xe9ophane"));
        QCOMPARE(noms[1][3], std::string("V\xe9ronique")); // Ōtomo has no Windows-1252 byte
        QCOMPARE(noms[1][28], std::string("Auguste"));
        // No line is dated 01/01, and the 13/01 line must not wrap round into January either.
        QCOMPARE(noms[0][0], std::string());
    }

    // February always holds 29 days, so that 29/02 has its saint in leap years.
    void fevrier_ecrit_octet_par_octet_une_annee_commune()
    {
        // 2025 has no 29 February, yet the file must hold 29 records, 29 * 37 = 1073 bytes.
        annee_systeme = 2025;
        QCOMPARE(remplit_saints_manquants(saints_du_calendrier(QString::fromUtf8(extrait_calendrier))), 12);
        QByteArray attendu;
        QList<QByteArray> noms(29);
        noms[0] = "Ella";
        noms[1] = "Th\xe9ophane";
        noms[2] = "Blaise";
        noms[3] = "V\xe9ronique";
        noms[27] = "Romain";
        noms[28] = "Auguste";
        for (int jour = 1; jour <= 29; ++jour)
            attendu += fiche(jour, 2, noms[jour - 1]);
        QCOMPARE(contenu(dossier.filePath("SAINT02")), attendu);
        QCOMPARE(contenu(dossier.filePath("SAINT04")).size(), 30 * 37);
        // Record 6 is 7 January and begins at byte 6 * 37 = 222.
        QCOMPARE(contenu(dossier.filePath("SAINT01")).mid(6 * 37, 37), fiche(7, 1, "Raymond"));
    }

    void un_fichier_existant_n_est_jamais_touche()
    {
        // 37 + 3 = 40 bytes, not a whole number of records: even a file of odd length has to stay
        // as it is.
        const QByteArray du_lecteur = fiche(1, 3, "Mon parrain") + QByteArray("abc");
        QFile existant(dossier.filePath("SAINT03"));
        QVERIFY(existant.open(QIODevice::WriteOnly));
        existant.write(du_lecteur);
        existant.close();
        QVERIFY(QFile(dossier.filePath("SAINT05")).open(QIODevice::WriteOnly)); // empty file of the user's

        // Twelve months less the two files already there.
        QCOMPARE(remplit_saints_manquants(saints_du_calendrier(QString::fromUtf8(extrait_calendrier))), 10);
        QCOMPARE(contenu(dossier.filePath("SAINT03")), du_lecteur);
        QCOMPARE(contenu(dossier.filePath("SAINT05")), QByteArray());
        // All twelve files exist by now, so a second call finds nothing to write.
        QCOMPARE(remplit_saints_manquants(SaintsDeLAnnee{}), 0);
        QCOMPARE(QDir(dossier.path()).entryList(QDir::Files | QDir::Hidden).size(), 12);
    }

    void le_calendrier_de_debian()
    {
        QFile fichier(calendrier_debian);
        if (!fichier.open(QIODevice::ReadOnly))
            QSKIP("paquet calendar absent");
        const SaintsDeLAnnee noms = saints_du_calendrier(QString::fromUtf8(fichier.readAll()));
        QCOMPARE(noms[0][0], std::string("Almaque"));
        QCOMPARE(noms[0][2], std::string("Genevi\xe8ve"));
        QCOMPARE(noms[1][28], std::string("Auguste"));
        QCOMPARE(noms[2][16], std::string("Patrick"));
        QCOMPARE(noms[3][0], std::string("Hugues"));
        QCOMPARE(noms[11][30], std::string("Sylvestre"));
        int nommes = 0;
        for (const auto& mois : noms)
            for (const std::string& nom : mois) {
                // 29 bytes from offset 6 end at byte 34, which leaves the last two bytes of a
                // record zero to end the name.
                QVERIFY(nom.size() <= 29);
                nommes += nom.empty() ? 0 : 1;
            }
        // Some days may lack a name; on failure the message gives the count reached.
        QVERIFY2(nommes > 340, qPrintable(QString::number(nommes)));
    }
};

TAV_TEST_NOYAU_MAIN(TestFetes)
#include "test_fetes.moc"
