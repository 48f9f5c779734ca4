/*
 * Types or pastes into the two limited fields and compares what they keep with what their limit
 * and the Windows-1252 code page allow. The conversion table underneath them is checked in both
 * directions, from shown text to stored bytes and back. The memo's limit counts stored bytes, so a
 * line break, stored as CR LF, uses up two.
 */
#include "systeme/cp1252.h"
#include "controles/edit_limite.h"
#include "controles/memo_limite.h"
#include "tests/support/soutien_fenetres.h"

#include <QApplication>
#include <QClipboard>

// QTest::keyClicks takes Latin-1 only; this types any character.
static void tape(QWidget* champ, const QString& texte)
{
    for (const QChar c : texte)
        QTest::sendKeyEvent(QTest::Click, champ, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class TestChamps : public QObject
{
    Q_OBJECT

private slots:
    void page_de_code_data();
    void page_de_code();
    void memo_coupe_a_la_limite_data();
    void memo_coupe_a_la_limite();
    void memo_refuse_hors_page_de_code();
    void memo_colle_coupe();
    void edit_refuse_hors_page_de_code();
    void edit_limite_a_60();
};

void TestChamps::page_de_code_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QByteArray>("octets");
    QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x80");
    QTest::newRow("oe") << QStringLiteral("œ") << QByteArray("\x9C");
    QTest::newRow("S caron") << QStringLiteral("Š") << QByteArray("\x8A");
    QTest::newRow("é") << QStringLiteral("é") << QByteArray("\xE9");
    QTest::newRow("saut de ligne") << QStringLiteral("a\nb") << QByteArray("a\r\nb");
    // Windows-1252 gives these two bytes no character; they must still survive a round trip, as
    // the control characters of the same number.
    QTest::newRow("octet sans caractère") << QStringLiteral("\u0081\u009D") << QByteArray("\x81\x9D");
}

void TestChamps::page_de_code()
{
    QFETCH(QString, texte);
    QFETCH(QByteArray, octets);
    QCOMPARE(QByteArray::fromStdString(texte_stocke(texte)), octets);
    QCOMPARE(texte_affiche(octets.toStdString()), texte);
    QVERIFY(!representable_cp1252(QStringLiteral("Ω")));
}

void TestChamps::memo_coupe_a_la_limite_data()
{
    QTest::addColumn<QString>("frappe");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("sous la limite") << "abc" << "abc";
    QTest::newRow("coupé à 10") << "abcdefghijkl" << "abcdefghij";
    // 4 letters and 2 bytes for the break leave room for 4 of the 10, so "efgh" stays and "ij" is
    // dropped.
    QTest::newRow("saut de ligne compte deux") << "abcd\nefghij" << "abcd\nefgh";
    // After nine letters one byte is left: too little for the break, which is refused whole, but
    // enough for the "j" typed next.
    QTest::newRow("saut refusé s'il reste 1") << "abcdefghi\nj" << "abcdefghij";
    QTest::newRow("tabulation") << "ab\tc" << "ab\tc";
    QTest::newRow("tabulation refusée à la limite") << "abcdefghij\t" << "abcdefghij";
}

void TestChamps::memo_coupe_a_la_limite()
{
    QFETCH(QString, frappe);
    QFETCH(QString, attendu);
    MemoLimite memo(10);
    memo.show();
    for (const QChar c : frappe) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(&memo, Qt::Key_Return);
        else
            QTest::keyClicks(&memo, QString(c));
    }
    QCOMPARE(memo.toPlainText(), attendu);
    QVERIFY(longueur_stockee(memo.toPlainText()) <= 10);
}

void TestChamps::memo_refuse_hors_page_de_code()
{
    MemoLimite memo(200);
    memo.show();
    tape(&memo, QStringLiteral("aΩé€"));
    // A keyboard sends a character beyond the first plane as one event of two halves.
    QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, QStringLiteral("😀"), Qt::NoModifier);
    QCOMPARE(memo.toPlainText(), QStringLiteral("aé€"));
}

void TestChamps::memo_colle_coupe()
{
    MemoLimite memo(8);
    memo.show();
    // "ab" takes 2 bytes, the break 2, "cd" 2; the omega is dropped without using any room, and
    // "ef" fills the 8.
    QApplication::clipboard()->setText(QStringLiteral("ab\r\ncdΩefghij"));
    memo.paste();
    QCOMPARE(memo.toPlainText(), QStringLiteral("ab\ncdef"));
}

void TestChamps::edit_refuse_hors_page_de_code()
{
    EditLimite edit(60);
    edit.show();
    tape(&edit, QStringLiteral("Noël Ω"));
    QCOMPARE(edit.text(), QStringLiteral("Noël "));
}

void TestChamps::edit_limite_a_60()
{
    EditLimite edit(60);
    edit.show();
    // The last five of the 65 keys find the field full and are ignored.
    QTest::keyClicks(&edit, QString(65, QLatin1Char('x')));
    QCOMPARE(edit.text().size(), 60);
}

TAV_TEST_MAIN(TestChamps)
#include "test_champs.moc"
