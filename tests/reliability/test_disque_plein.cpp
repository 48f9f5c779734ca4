// The desk on a really full disk (a small tmpfs): the save of the day page
// or of the note page shows "Disque plein.", leaves the file as it was and
// the typed text in the window; once room is made, the next save keeps it.

#include "tests/support/soutien_fenetres.h"

#include "alarms/message_alarme.h"
#include "main/form1.h"
#include "systeme/temps.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <memory>
#include <sys/mount.h>

namespace {

// Goes up only once the box has shown exactly the expected text, so a row that fails earlier is
// not counted.
int echecs_montres = 0;
int textes_perdus = 0;

} // namespace

class TestDisquePlein : public QObject
{
    Q_OBJECT

    LecteurEnregistreur lecteur;
    // The folder the test starts in. Each row moves into its own mount and must come back here
    // before unmounting.
    QString repertoire_test;

private slots:
    void initTestCase()
    {
        installe_lecteur_son(&lecteur);
        message_alarme = new Tmessage_alarme;
        repertoire_test = QDir::currentPath();
    }

    void cleanupTestCase()
    {
        qInfo("fiabilité disque plein (bureau): sauvegardes refusées montrées %d, textes perdus %d", echecs_montres,
              textes_perdus);
    }

    void sauvegarde_sur_disque_plein_data()
    {
        QTest::addColumn<bool>("note");
        QTest::newRow("page du jour") << false;
        QTest::newRow("page de notes") << true;
    }

    void sauvegarde_sur_disque_plein()
    {
        QFETCH(bool, note);
        QTemporaryDir point;
        // Mounting usually needs privileges. A refusal skips the row before the guard below
        // exists, so there is nothing to undo.
        if (::mount("tmpfs", QFile::encodeName(point.path()).constData(), "tmpfs", 0, "size=256k") != 0)
            QSKIP("Montage d'un tmpfs refusé ici: disque plein non vérifié");
        // Declared before the guard that captures it. The guard also runs when a failed check
        // returns early: it destroys the desk while its folder is still mounted, leaves that
        // folder, then detaches the mount before QTemporaryDir removes the directory.
        std::unique_ptr<TForm1> bureau;
        auto demontage = qScopeGuard([&] {
            bureau.reset();
            QDir::setCurrent(repertoire_test);
            ::umount2(QFile::encodeName(point.path()).constData(), MNT_DETACH);
        });
        QDir::setCurrent(point.path());
        const QString fichier = note ? "TAV" : "14_12_96.TAV";
        // 12 characters plus the closing NUL; the explicit length keeps that NUL in the array.
        const QByteArray ancien("Ancien texte\0", 13);
        ecrit_fichier(fichier, ancien);

        fixe_maintenant(QDateTime(QDate(1996, 12, 14), QTime(11, 0)));
        bureau = std::make_unique<TForm1>();
        bureau->show();
        QVERIFY(QTest::qWaitForWindowExposed(bureau.get()));
        if (note)
            clique(bureau.get(), "bloc");
        auto memo = enfant<QPlainTextEdit>(bureau.get(), note ? "edit_bloc_note" : "edit_bloc_calendrier");
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(memo, QStringLiteral(" et le nouveau"));
        const QString tape = memo->toPlainText();
        QCOMPARE(tape, QStringLiteral("Ancien texte et le nouveau"));
        // Filled only now, so the desk opens and takes the typing while there is still room.
        remplit_le_disque();

        auto message = std::make_shared<QString>();
        // Set up before the click, because the modal box has to be answered while the click is
        // still being handled.
        auto vu = agit_sur_modal("QMessageBox", [message](QWidget* boite) {
            *message = texte_boite(boite);
            static_cast<QMessageBox*>(boite)->accept();
        });
        clique(bureau.get(), note ? "bloc" : "corne_droite");
        QVERIFY(*vu);
        QCOMPARE(*message, QStringLiteral("Disque plein."));
        ++echecs_montres;
        // A refused save must leave the old bytes on disk, the typed text in the memo and no
        // temporary file behind.
        QCOMPARE(lit_fichier(fichier), ancien);
        QCOMPARE(memo->toPlainText(), tape);
        QVERIFY(QDir().entryList({".tavelorn-tmp-*"}, QDir::Files | QDir::Hidden).isEmpty());

        QVERIFY(QFile::remove("bourrage"));
        // The same click as before, now with room: 12 old characters, 14 typed and the NUL make 27
        // bytes.
        clique(bureau.get(), note ? "bloc" : "corne_droite");
        const bool garde = lit_fichier(fichier) == QByteArray("Ancien texte et le nouveau\0", 27);
        // Counted before the check, which returns from the test when it fails.
        textes_perdus += garde ? 0 : 1;
        QVERIFY(garde);
    }
};

TAV_TEST_MAIN(TestDisquePlein)

#include "test_disque_plein.moc"
