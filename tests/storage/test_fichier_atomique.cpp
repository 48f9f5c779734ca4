/*
 * Exercises opening, locking, reading, replacing and cleaning up data files against a real
 * temporary folder, and checks the resulting bytes, inode, owner, group, mode and folder listing.
 * Every test works in the one folder held by the class, which is emptied after each test or data
 * row. Failures are turned into plain integers so that a refusal can be compared like a value. The
 * permission tests prepare files as root, run the save under a SansPrivileges object, then inspect
 * the result once that object is gone.
 */
#include "tests/support/soutien_noyau.h"

#include "platform/erreurs.h"
#include "storage/fichier_atomique.h"
#include "tests/storage/sans_privileges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The locked, whole-file mechanism under the data files, on its own.

namespace {

// Gives the path in the file system's own encoding, so the functions under test and the direct
// system calls name the same file.
std::string natif(const QString& chemin)
{
    return QFile::encodeName(chemin).toStdString();
}

// The code of the ErreurES that `action` throws, or 0.
template <typename Action>
int code_de(Action action)
{
    // Only ErreurES is turned into a code. Another exception type passes through and fails the
    // test instead of looking like a refusal.
    try {
        action();
    } catch (const ErreurES& erreur) {
        return erreur.code();
    }
    return 0;
}

QStringList entrees(const QString& dossier)
{
    // Hidden entries must be listed, since temporaries start with a dot, and System brings in
    // FIFOs and dead links. Sorting by name lets the callers compare with a fixed list.
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                   QDir::Name);
}

struct stat etat_de(const QString& chemin)
{
    // Follows links, so it describes the target. The result of the call is not checked: on failure
    // the structure stays zeroed.
    struct stat etat{};
    ::stat(QFile::encodeName(chemin).constData(), &etat);
    return etat;
}

// A group that neither root nor 'nobody' has as its own.
constexpr gid_t groupe_partage = 100;
constexpr gid_t groupe_nobody = 65534;

// The whole save of `contenu` into `chemin`: through the file kept open and
// locked, or by the routine that takes a path.
void sauve(bool ouvert, const QString& chemin, const QByteArray& contenu)
{
    // Callers have already created the file, so the empty initial content given to ouvre is not
    // what ends up in it. Reading back before closing checks that the open Fichier sees the new
    // content, whether the file was replaced or rewritten.
    if (!ouvert) {
        ecrit_entier(natif(chemin), contenu.toStdString());
        return;
    }
    Fichier fichier;
    ouvre(fichier, natif(chemin), "");
    remplace_contenu(fichier, contenu.toStdString());
    QCOMPARE(QByteArray::fromStdString(lit_tout(fichier)), contenu);
    ferme(fichier);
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
        // Without this, the next data row would fail when it creates "partage" again.
        // QFile::remove handles files and links, and fails on a folder, which then goes to
        // removeRecursively.
        for (const QString& nom : entrees(dossier.path()))
            QFile::remove(chemin(nom)) || QDir(chemin(nom)).removeRecursively();
    }

    void cree_entier_et_verrouille()
    {
        Fichier fichier;
        QVERIFY(ouvre(fichier, natif(chemin("F")), "contenu"));
        QCOMPARE(lit_fichier(chemin("F")), QByteArray("contenu"));
        QCOMPARE(entrees(dossier.path()), QStringList{"F"});

        // The second Fichier is refused even within the same process, and efface leaves a held
        // file where it is.
        Fichier autre;
        QCOMPARE(code_de([&] { ouvre(autre, natif(chemin("F")), ""); }), code_fichier_tenu);
        efface(natif(chemin("F")));
        QVERIFY(QFile::exists(chemin("F")));

        ferme(fichier);
        // Once the lock is released, opening succeeds and returns false because the file already
        // existed, so "autre", the content for a new file, is ignored.
        QVERIFY(!ouvre(autre, natif(chemin("F")), "autre"));
        QCOMPARE(lit_tout(autre), std::string("contenu"));
        ferme(autre);
    }

    void remplace_sans_laisser_de_temporaire()
    {
        Fichier fichier;
        ouvre(fichier, natif(chemin("F")), "ancien contenu");
        // The mode is set after creation so that the replacement has something to carry over. The
        // new content is shorter than the old, so leftover bytes would show in the comparisons.
        QVERIFY(::chmod(QFile::encodeName(chemin("F")).constData(), 0640) == 0);
        remplace_contenu(fichier, "neuf");
        QCOMPARE(lit_tout(fichier), std::string("neuf"));
        ferme(fichier);
        QCOMPARE(lit_fichier(chemin("F")), QByteArray("neuf"));
        struct stat etat;
        QVERIFY(::stat(QFile::encodeName(chemin("F")).constData(), &etat) == 0);
        // The mask drops the file type bits and keeps the permission bits, with setuid, setgid and
        // sticky.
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
        // A temporary left beside the target, rather than beside the link, would show up here.
        QCOMPARE(entrees(chemin("ailleurs")), QStringList{"cible"});
    }

    // A shared file reached through a link, in a folder the user may not
    // write: no new file can take its place, so the file itself gets the new
    // bytes and stays the same file, with its owner, group and mode.
    void reecrit_sur_place_si_le_dossier_refuse_data()
    {
        QTest::addColumn<bool>("ouvert");
        QTest::addColumn<QByteArray>("ancien");
        QTest::addColumn<QByteArray>("neuf");
        QTest::addColumn<int>("mode");
        // Growing, shrinking and emptying are covered because a rewrite in place must also cut off
        // the old tail. The binary row gives its lengths explicitly, since its first byte is zero
        // and would otherwise end the string. Its mode 0660 means the user can write only through
        // the group, whereas 0666 lets anyone write.
        const struct
        {
            const char* nom;
            QByteArray ancien;
            QByteArray neuf;
            int mode;
        } cas[] = {
            {"plus long", "court", "un contenu bien plus long", 0666},
            {"plus court", "un contenu bien plus long", "court", 0666},
            {"même longueur", "ancien", "nouvo", 0666},
            {"vidé", "ancien", "", 0666},
            {"partagé avec le groupe", QByteArray("\0\x80\xff", 3), QByteArray("\r\n\0", 3), 0660},
        };
        for (const auto& c : cas) {
            for (const bool ouvert : {true, false}) {
                QTest::addRow("%s, %s", c.nom, ouvert ? "fichier ouvert" : "écrit entier")
                    << ouvert << c.ancien << c.neuf << c.mode;
            }
        }
    }

    void reecrit_sur_place_si_le_dossier_refuse()
    {
        QFETCH(bool, ouvert);
        QFETCH(QByteArray, ancien);
        QFETCH(QByteArray, neuf);
        QFETCH(int, mode);
        // QTemporaryDir creates a folder private to its owner, so another user could not reach
        // anything below it without this.
        QVERIFY(::chmod(QFile::encodeName(dossier.path()).constData(), 0755) == 0);
        QVERIFY(QDir(dossier.path()).mkdir("partage"));
        const QString commun = chemin("partage/commun");
        ecrit_fichier(commun, ancien);
        QVERIFY(::chown(QFile::encodeName(commun).constData(), 0, groupe_partage) == 0);
        QVERIFY(::chmod(QFile::encodeName(commun).constData(), mode_t(mode)) == 0);
        // Comes after the file is created. Mode 0555 does not stop root, which is why the save has
        // to run with reduced rights.
        QVERIFY(::chmod(QFile::encodeName(chemin("partage")).constData(), 0555) == 0);
        QVERIFY(QFile::link(commun, chemin("lien")));
        const struct stat avant = etat_de(commun);

        // Starts at a value other than 0, so the check below passes only if the save ran and threw
        // nothing.
        int code = -1;
        {
            SansPrivileges membre(groupe_nobody, {groupe_partage});
            if (!membre.actif())
                QSKIP("Impossible de quitter les droits de root: dossier en lecture seule non vérifié");
            code = code_de([&] { sauve(ouvert, chemin("lien"), neuf); });
        }
        QCOMPARE(code, 0);
        QCOMPARE(lit_fichier(commun), neuf);
        const struct stat apres = etat_de(commun);
        // The same inode number proves that the file was rewritten and not replaced by a new one.
        QCOMPARE(apres.st_ino, avant.st_ino);
        QCOMPARE(apres.st_uid, avant.st_uid);
        QCOMPARE(apres.st_gid, avant.st_gid);
        QCOMPARE(apres.st_mode, avant.st_mode);
        QVERIFY(QFileInfo(chemin("lien")).isSymLink());
        QCOMPARE(entrees(chemin("partage")), QStringList{"commun"});
    }

    // A file shared with a group stays shared once replaced: the new file
    // takes its group, and its owner where the user may give it (root may).
    // A user who may not give it the group rewrites it in place instead.
    void remplacement_garde_proprietaire_et_groupe_data()
    {
        QTest::addColumn<bool>("ouvert");
        QTest::addColumn<bool>("par_root");
        QTest::addColumn<uint>("proprietaire");
        QTest::addColumn<QList<uint>>("groupes_de_l_utilisateur");
        QTest::addColumn<uint>("proprietaire_apres");
        QTest::addColumn<bool>("meme_fichier");
        for (const bool ouvert : {true, false}) {
            const char* par = ouvert ? "fichier ouvert" : "écrit entier";
            // Root can give the new file back to its owner, so the owner is kept and the inode
            // changes.
            QTest::addRow("root, fichier d'un autre, %s", par)
                << ouvert << true << uint(utilisateur_nobody) << QList<uint>{} << uint(utilisateur_nobody) << false;
            // The user may not give a file to root, but may give it group 100 as a member, so the
            // new file belongs to the user and keeps the group.
            QTest::addRow("membre du groupe, fichier de root, %s", par)
                << ouvert << false << 0u << QList<uint>{groupe_partage} << uint(utilisateur_nobody) << false;
            // The user owns the file but is not in group 100, so a new file would lose that group.
            // The inode therefore has to stay the same.
            QTest::addRow("propriétaire hors du groupe, %s", par)
                << ouvert << false << uint(utilisateur_nobody) << QList<uint>{} << uint(utilisateur_nobody) << true;
        }
    }

    void remplacement_garde_proprietaire_et_groupe()
    {
        QFETCH(bool, ouvert);
        QFETCH(bool, par_root);
        QFETCH(uint, proprietaire);
        QFETCH(QList<uint>, groupes_de_l_utilisateur);
        QFETCH(uint, proprietaire_apres);
        QFETCH(bool, meme_fichier);
        if (::geteuid() != 0)
            QSKIP("Donner un fichier à un autre demande root");
        QVERIFY(::chmod(QFile::encodeName(dossier.path()).constData(), 0755) == 0);
        QVERIFY(QDir(dossier.path()).mkdir("partage"));
        // Anyone may create files here, so when the file is rewritten in place the cause is the
        // group and not the folder.
        QVERIFY(::chmod(QFile::encodeName(chemin("partage")).constData(), 0777) == 0);
        const QString commun = chemin("partage/commun");
        ecrit_fichier(commun, "ancien");
        QVERIFY(::chown(QFile::encodeName(commun).constData(), proprietaire, groupe_partage) == 0);
        // Mode 0664 lets the member write through the group and the owner through the owner bits,
        // so each user in the rows can open the file.
        QVERIFY(::chmod(QFile::encodeName(commun).constData(), 0664) == 0);
        const struct stat avant = etat_de(commun);

        int code = -1;
        if (par_root) {
            code = code_de([&] { sauve(ouvert, commun, "neuf"); });
        } else {
            const std::vector<gid_t> groupes(groupes_de_l_utilisateur.begin(), groupes_de_l_utilisateur.end());
            SansPrivileges utilisateur(groupe_nobody, groupes);
            QVERIFY(utilisateur.actif());
            code = code_de([&] { sauve(ouvert, commun, "neuf"); });
        }
        QCOMPARE(code, 0);
        QCOMPARE(lit_fichier(commun), QByteArray("neuf"));
        const struct stat apres = etat_de(commun);
        QCOMPARE(apres.st_uid, uid_t(proprietaire_apres));
        QCOMPARE(apres.st_gid, groupe_partage);
        QCOMPARE(apres.st_mode, avant.st_mode);
        QCOMPARE(apres.st_ino == avant.st_ino, meme_fichier);
        QCOMPARE(entrees(chemin("partage")), QStringList{"commun"});
    }

    void refuse_ce_qui_n_est_pas_un_fichier_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<int>("code");
        // A dead link is reported with a different code from something that exists but is not a
        // regular file.
        QTest::newRow("dossier") << "dossier" << 5;
        QTest::newRow("FIFO") << "fifo" << 5;
        QTest::newRow("lien mort") << "lien" << 2;
    }

    // Opened without waiting, and nothing created in place of what is there.
    void refuse_ce_qui_n_est_pas_un_fichier()
    {
        // A blocking open of a FIFO for reading would hang the test, as nothing writes to it. The
        // link target is relative, so a file created through the link would appear in the listing
        // as "absent" next to "F".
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
        // The limit is inclusive: 100 bytes fail under a limit of 99 and pass under 100. For
        // lit_octets, 95 and 10 add up to 105, past the end, and this is an error rather than a
        // short result.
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
        // A flock lock belongs to this particular open, so it conflicts with other opens of the
        // file even in the same process. The descriptor must stay open until the cleaning is done,
        // because closing it releases the lock.
        const int en_cours = ::open(QFile::encodeName(chemin(".tavelorn-tmp-en-cours")).constData(), O_RDONLY);
        QVERIFY(en_cours >= 0 && ::flock(en_cours, LOCK_EX) == 0);

        nettoie_temporaires_de(natif(dossier.path() + "/"));
        ::close(en_cours);
        // The locked leftover and the ordinary entries remain. "ailleurs" is cleaned because
        // "lien" leads to a file inside it. The extra parentheses keep the commas of the list from
        // splitting the macro's arguments.
        QCOMPARE(entrees(dossier.path()), (QStringList{".tavelorn-tmp-en-cours", "ailleurs", "autre", "lien"}));
        QCOMPARE(entrees(chemin("ailleurs")), QStringList{"cible"});
    }
};

// The Q_OBJECT class is declared in a source file and not in a header, so its moc file has to be
// included after it. Qt Test finds the private slots through that meta-object.
TAV_TEST_NOYAU_MAIN(TestFichierAtomique)
#include "test_fichier_atomique.moc"
