/*
 * Checks that a synchronisation map survives being written and read back, and that damage to its
 * text is noticed. One example map feeds the tests: it is written to disk and compared whole, or
 * turned into text, spoiled in one place and handed to the readers. The full reader must save the
 * intact records and report the damage, while the header reader answers with an empty folder state
 * when its lines cannot be trusted.
 */
#include "tests/support/soutien_noyau.h"

#include "sync/carte_synchro.h"

#include <QTest>

namespace {

// The records gather awkward values: a UID with a tab, a percent sign and a line feed, a weak etag
// with a space and an accent, a leap day, an alarm without a date and an empty fingerprint.
CarteSynchro carte_d_exemple()
{
    CarteSynchro carte;
    carte.jeton = "http://radicale.org/ns/sync/42";
    carte.etat_dossier = "5f0e4c";
    carte.elements = {
        {"a1@tavelorn", "/u/agenda/a1.ics", "\"e1\"", {PlaceSynchro::Sorte::creneau, QDate(2025, 3, 14), 12, 0},
         empreinte_de("Dentiste")},
        {"uid\tavec%tab\net ligne", "/u/agenda/d%C3%A9j%C3%A0.ics", "W/\"é 2\"",
         {PlaceSynchro::Sorte::memo, QDate(2025, 3, 14), 0, 0}, empreinte_de("Courses")},
        {"tel-3", "/u/agenda/tel-3.ics", "\"3\"", {PlaceSynchro::Sorte::ligne_de_memo, QDate(2024, 2, 29), 0, 0}, ""},
        {"alarme-7@tavelorn", "/u/agenda/al.ics", "\"4\"", {PlaceSynchro::Sorte::alarme, {}, 0, 7},
         empreinte_de("Rappel")},
    };
    return carte;
}

QByteArray texte_d_exemple()
{
    return QByteArray::fromStdString(texte_carte(carte_d_exemple()));
}

} // namespace

class TestCarteSynchro : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. It empties the current directory, so start
    // the program in a folder whose contents can go.
    void init() { vide_le_dossier(QDir::currentPath()); }

    void ecrite_puis_relue()
    {
        const CarteSynchro carte = carte_d_exemple();
        ecrit_carte(nom_carte_synchro, carte);
        const QByteArray octets = lit_fichier(nom_carte_synchro);
        QVERIFY(octets.startsWith("TAVELORN SYNCHRO 1\n"));
        // One format line, two header lines and four records make 7; a raw line feed in the second
        // UID would make 8.
        QCOMPARE(octets.count('\n'), 1 + 2 + 4); // the tab and line feed inside a UID are escaped
        const LectureCarte lecture = lit_carte(nom_carte_synchro);
        QVERIFY(!lecture.endommagee);
        QVERIFY(lecture.carte == carte);

        const CarteSynchro en_tete = lit_en_tete_carte(octets.toStdString());
        QCOMPARE(en_tete.jeton, carte.jeton);
        QCOMPARE(en_tete.etat_dossier, carte.etat_dossier);
        QVERIFY(en_tete.elements.empty());
    }

    // The lines a run with nothing to do trusts: any fault in them, and the
    // run does the whole work.
    void en_tete_abime_data()
    {
        QTest::addColumn<QByteArray>("octets");
        const QByteArray bon = texte_d_exemple();
        QByteArray etat_change = bon;
        // The new value is as well formed as the old one, so the reader can reject it only by
        // checking the line's content.
        etat_change.replace("5f0e4c", "5f0e4d");
        QTest::newRow("état changé") << etat_change;
        QTest::newRow("sans en-tête") << bon.mid(bon.indexOf('\n') + 1);
        QTest::newRow("coupée dans l'état") << bon.left(bon.indexOf("5f0e4c") + 3);
    }

    void en_tete_abime()
    {
        QFETCH(QByteArray, octets);
        QVERIFY(lit_en_tete_carte(octets.toStdString()).etat_dossier.empty());
    }

    // A missing file means a first run, not damage; init has just removed any map left by another
    // test.
    void sans_fichier_carte_vide_et_saine()
    {
        const LectureCarte lecture = lit_carte(nom_carte_synchro);
        QVERIFY(!lecture.endommagee);
        QVERIFY(lecture.carte.elements.empty());
        QVERIFY(lecture.carte.jeton.empty());
    }

    // A damaged map keeps every record it can still read and says it is
    // damaged, so that the sync deletes nothing: the records lost are items
    // it no longer knows, never items known to be gone.
    void endommagee_data()
    {
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<QStringList>("uids_lus");
        QTest::addColumn<int>("illisibles");
        const QByteArray bon = texte_d_exemple();
        QByteArray octet_change = bon;
        // Offset 4 is the "g" of "agenda": the path becomes "/u/aXenda/tel-3.ics", still
        // plausible, yet the record must be dropped rather than returned wrong.
        octet_change[bon.indexOf("/u/agenda/tel-3") + 4] = 'X';
        QTest::newRow("un octet changé") << octet_change
                                         << QStringList{"a1@tavelorn", "uid\tavec%tab\net ligne", "alarme-7@tavelorn"} << 1;
        QTest::newRow("coupée au milieu d'une ligne")
            << bon.left(bon.indexOf("tel-3")) << QStringList{"a1@tavelorn", "uid\tavec%tab\net ligne"} << 1;
        QTest::newRow("en-tête perdu") << bon.mid(bon.indexOf('\n') + 1)
                                       << QStringList{"a1@tavelorn", "uid\tavec%tab\net ligne", "tel-3",
                                                      "alarme-7@tavelorn"}
                                       << 0;
        QByteArray place_fausse = bon;
        // This relies on the written form "alarme 7"; if that form changes, replace finds nothing
        // and the row fails on an intact map.
        place_fausse.replace("alarme 7", "alarme x");
        QTest::newRow("place illisible") << place_fausse
                                         << QStringList{"a1@tavelorn", "uid\tavec%tab\net ligne", "tel-3"} << 1;
        // The length is explicit because the first byte is zero and would end the string.
        QTest::newRow("n'importe quoi") << QByteArray("\x00\xff\xfe garbage\n\n", 13) << QStringList{} << 2;
    }

    void endommagee()
    {
        QFETCH(QByteArray, octets);
        QFETCH(QStringList, uids_lus);
        QFETCH(int, illisibles);
        ecrit_fichier(nom_carte_synchro, octets);
        const LectureCarte lecture = lit_carte(nom_carte_synchro);
        QVERIFY(lecture.endommagee);
        QCOMPARE(lecture.lignes_illisibles, illisibles);
        QStringList uids;
        for (const ElementSynchro& e : lecture.carte.elements) {
            uids << QString::fromStdString(e.uid);
            // What is read is read whole: the same record as written.
            const auto& ecrits = carte_d_exemple().elements;
            // The reference keeps the temporary map alive until the end of this pass.
            QVERIFY(std::find(ecrits.begin(), ecrits.end(), e) != ecrits.end());
        }
        QCOMPARE(uids, uids_lus);
    }
};

TAV_TEST_NOYAU_MAIN(TestCarteSynchro)
#include "test_carte_synchro.moc"
