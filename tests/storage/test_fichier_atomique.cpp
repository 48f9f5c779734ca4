#include "tests/support/soutien_noyau.h"

#include "platform/erreurs.h"
#include "storage/fichier_atomique.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The locked, whole-file mechanism under the data files, on its own.

namespace {

std::string natif(const QString& chemin)
{
    return QFile::encodeName(chemin).toStdString();
}

// The code of the ErreurES that `action` throws, or 0.
template <typename Action>
int code_de(Action action)
{
    try {
        action();
    } catch (const ErreurES& erreur) {
        return erreur.code();
    }
    return 0;
}

QStringList entrees(const QString& dossier)
{
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                   QDir::Name);
}

} // namespace

class TestFichierAtomique : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier;

    QString chemin(const QString& nom) const { return dossier.filePath(nom); }

private slots:
    void init() { QVERIFY(dossier.isValid()); }
    void cleanup()
    {
        for (const QString& nom : entrees(dossier.path()))
            QFile::remove(chemin(nom)) || QDir(chemin(nom)).removeRecursively();
    }

    void cree_entier_et_verrouille()
    {
        Fichier fichier;
        QVERIFY(ouvre(fichier, natif(chemin("F")), "contenu"));
        QCOMPARE(lit_fichier(chemin("F")), QByteArray("contenu"));
        QCOMPARE(entrees(dossier.path()), QStringList{"F"});

        Fichier autre;
        QCOMPARE(code_de([&] { ouvre(autre, natif(chemin("F")), ""); }), code_fichier_tenu);
        efface(natif(chemin("F")));
        QVERIFY(QFile::exists(chemin("F")));

        ferme(fichier);
        QVERIFY(!ouvre(autre, natif(chemin("F")), "autre"));
        QCOMPARE(lit_tout(autre), std::string("contenu"));
        ferme(autre);
    }

    void remplace_sans_laisser_de_temporaire()
    {
        Fichier fichier;
        ouvre(fichier, natif(chemin("F")), "ancien contenu");
        QVERIFY(::chmod(QFile::encodeName(chemin("F")).constData(), 0640) == 0);
        remplace_contenu(fichier, "neuf");
        QCOMPARE(lit_tout(fichier), std::string("neuf"));
        ferme(fichier);
        QCOMPARE(lit_fichier(chemin("F")), QByteArray("neuf"));
        struct stat etat;
        QVERIFY(::stat(QFile::encodeName(chemin("F")).constData(), &etat) == 0);
        QCOMPARE(etat.st_mode & 07777, mode_t(0640));
        QCOMPARE(entrees(dossier.path()), QStringList{"F"});
    }

    // The link stays a link, and the file it names gets the content, in its
    // own folder.
    void remplace_a_travers_un_lien()
    {
        QVERIFY(QDir(dossier.path()).mkdir("ailleurs"));
        ecrit_fichier(chemin("ailleurs/cible"), "ancien");
        QVERIFY(QFile::link(chemin("ailleurs/cible"), chemin("lien")));
        Fichier fichier;
        QVERIFY(!ouvre(fichier, natif(chemin("lien")), ""));
        remplace_contenu(fichier, "neuf");
        ferme(fichier);
        QVERIFY(QFileInfo(chemin("lien")).isSymLink());
        QCOMPARE(lit_fichier(chemin("ailleurs/cible")), QByteArray("neuf"));
        QCOMPARE(entrees(chemin("ailleurs")), QStringList{"cible"});
    }

    void refuse_ce_qui_n_est_pas_un_fichier_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<int>("code");
        QTest::newRow("dossier") << "dossier" << 5;
        QTest::newRow("FIFO") << "fifo" << 5;
        QTest::newRow("lien mort") << "lien" << 2;
    }

    // Opened without waiting, and nothing created in place of what is there.
    void refuse_ce_qui_n_est_pas_un_fichier()
    {
        QFETCH(QString, genre);
        const QByteArray nom = QFile::encodeName(chemin("F"));
        if (genre == "dossier")
            QVERIFY(::mkdir(nom.constData(), 0700) == 0);
        else if (genre == "fifo")
            QVERIFY(::mkfifo(nom.constData(), 0600) == 0);
        else
            QVERIFY(::symlink("absent", nom.constData()) == 0);
        Fichier fichier;
        QTEST(code_de([&] { ouvre(fichier, nom.toStdString(), "x"); }), "code");
        QCOMPARE(entrees(dossier.path()), QStringList{"F"});
    }

    void lecture_bornee()
    {
        Fichier fichier;
        ouvre(fichier, natif(chemin("F")), std::string(100, 'a'));
        QCOMPARE(code_de([&] { lit_tout(fichier, 99); }), 8);
        QCOMPARE(lit_tout(fichier, 100).size(), size_t(100));
        QCOMPARE(code_de([&] { lit_octets(fichier, 95, 10); }), code_fin_de_fichier);
        ferme(fichier);
    }

    // A leftover still locked is a save in progress elsewhere; the folder a
    // link leads to is cleaned too.
    void nettoie_les_temporaires()
    {
        QVERIFY(QDir(dossier.path()).mkdir("ailleurs"));
        ecrit_fichier(chemin(".tavelorn-tmp-abandonne"), "x");
        ecrit_fichier(chemin(".tavelorn-tmp-en-cours"), "y");
        ecrit_fichier(chemin("ailleurs/.tavelorn-tmp-abandonne"), "z");
        ecrit_fichier(chemin("ailleurs/cible"), "c");
        ecrit_fichier(chemin("autre"), "a");
        QVERIFY(QFile::link(chemin("ailleurs/cible"), chemin("lien")));
        const int en_cours = ::open(QFile::encodeName(chemin(".tavelorn-tmp-en-cours")).constData(), O_RDONLY);
        QVERIFY(en_cours >= 0 && ::flock(en_cours, LOCK_EX) == 0);

        nettoie_temporaires_de(natif(dossier.path() + "/"));
        ::close(en_cours);
        QCOMPARE(entrees(dossier.path()), (QStringList{".tavelorn-tmp-en-cours", "ailleurs", "autre", "lien"}));
        QCOMPARE(entrees(chemin("ailleurs")), QStringList{"cible"});
    }
};

TAV_TEST_NOYAU_MAIN(TestFichierAtomique)
#include "test_fichier_atomique.moc"
