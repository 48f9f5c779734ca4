// Colours and fonts as the configuration stores them, read one way for the
// whole program: the day page, the note page and the configuration dialog.

#include "widgets/apparence.h"
#include "storage/fichiers.h"
#include "tests/support/soutien_fenetres.h"

class TestApparence : public QObject
{
    Q_OBJECT

private slots:
    void couleurs_data()
    {
        QTest::addColumn<int>("valeur");
        QTest::addColumn<QColor>("couleur");
        QTest::newRow("rouge dans l'octet bas") << 0x0000FF << QColor(255, 0, 0);
        QTest::newRow("bleu marine") << 0x800000 << QColor(0, 0, 128);
        QTest::newRow("sarcelle") << 0x808000 << QColor(0, 128, 128);
        QTest::newRow("trois octets") << 0x123456 << QColor(0x56, 0x34, 0x12);
    }

    void couleurs()
    {
        QFETCH(int, valeur);
        QFETCH(QColor, couleur);
        QCOMPARE(couleur_qt(valeur), couleur);
        QCOMPARE(valeur_couleur(couleur), valeur);
    }

    void polices_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("taille");
        QTest::addColumn<bool>("gras");
        QTest::addColumn<bool>("italique");
        QTest::addColumn<int>("points");
        QTest::newRow("1 normal") << 1 << 12 << false << false << 12;
        QTest::newRow("2 gras") << 2 << 8 << true << false << 8;
        QTest::newRow("3 italique") << 3 << 10 << false << true << 10;
        QTest::newRow("4 gras italique") << 4 << 14 << true << true << 14;
        QTest::newRow("code inconnu : normal") << 9 << 12 << false << false << 12;
        QTest::newRow("taille 0 : celle d'avant") << 2 << 0 << true << false << 21;
    }

    // Over a bold, underlined, struck-out base: every attribute comes from
    // the stored font, none is left from the base.
    void polices()
    {
        QFETCH(int, style);
        QFETCH(int, taille);
        QFont base(QStringLiteral("Arial"));
        base.setPointSize(21);
        base.setBold(true);
        base.setUnderline(true);
        base.setStrikeOut(true);
        const QFont police = police_qt({0, std::int16_t(style), std::int16_t(taille), "Times New Roman"}, base);
        // Named as the face that stands in for it, found without a search.
        QCOMPARE(police.family(), QStringLiteral("Liberation Serif"));
        QTEST(police.bold(), "gras");
        QTEST(police.italic(), "italique");
        QVERIFY(!police.underline());
        QVERIFY(!police.strikeOut());
        QTEST(police.pointSize(), "points");
    }
};

TAV_TEST_MAIN(TestApparence)
#include "test_apparence.moc"
