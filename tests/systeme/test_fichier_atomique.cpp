/*
 * Runs the locked, whole-file routines against real files in a temporary folder and checks
 * content, mode, ownership, inode, notices and leftovers after each call. The slots ending in
 * _data fill tables of rows; the slot of the same name then runs once per row. Slots about rights
 * prepare files and folders as root, then make the call in a block where a SansPrivileges object
 * is alive, and compare the results after that block. Calls expected to be refused go through
 * code_de, which turns an ErreurES into a number and a text. Notices arrive in a global list that
 * is emptied before each row.
 */
#include "tests/support/soutien_noyau.h"

#include "systeme/erreurs.h"
#include "systeme/fichier_atomique.h"
#include "tests/support/sans_privileges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// The locked, whole-file mechanism under the data files, on its own.

namespace {

// The routines take std::string paths. Going through Qt's file name encoding gives them the same
// bytes as the direct system calls below, so both name the same file even when the path has
// accents.
std::string natif(const QString& chemin)
{
    return QFile::encodeName(chemin).toStdString();
}

// The code of the ErreurES that `action` throws, or 0; its message in `message`.
template <typename Action>
int code_de(Action action, QString* message = nullptr)
{
    // Only ErreurES is turned into a code. Another exception passes through and fails the running
    // test instead of looking like a refusal.
    try {
        action();
    } catch (const ErreurES& erreur) {
        // Written only on a throw: after a success the caller's string is as it was, which lets a
        // test compare it with an empty one.
        if (message)
            *message = QString::fromUtf8(erreur.what());
        return erreur.code();
    }
    return 0;
}

// The notices of the file routines, as the desk would show them.
QStringList avis_recus;

QStringList entrees(const QString& dossier)
{
    // Hidden is needed to see leftovers whose name starts with a dot, and System to see FIFOs and
    // dead links. Sorting by name lets the tests compare with a fixed list.
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                   QDir::Name);
}

// Follows links, so it describes the file at the end of one. The result of the call is not
// checked: on failure the caller gets a structure of zeros.
struct stat etat_de(const QString& chemin)
{
    struct stat etat{};
    ::stat(QFile::encodeName(chemin).constData(), &etat);
    return etat;
}

// A group that neither root nor 'nobody' has as its own.
constexpr gid_t groupe_partage = 100;
// The main group given to the unprivileged user, and so the one a replaced file ends up with when
// its former group cannot be given back.
constexpr gid_t groupe_nobody = 65534;
// Another user, one the system has no name for.
constexpr uid_t autre_utilisateur = 12345;

// lchown acts on a link itself; chown would change the owner of the file it leads to, and the
// tests on links need those two owners set apart. The default group, -1, leaves the group
// unchanged.
bool change_proprietaire(const QString& chemin, uid_t proprietaire, gid_t groupe = gid_t(-1))
{
    return ::lchown(QFile::encodeName(chemin).constData(), proprietaire, groupe) == 0;
}

// Sets exactly these bits: the umask, which trims the mode of a file being created, has no effect
// here.
bool change_mode(const QString& chemin, mode_t mode)
{
    return ::chmod(QFile::encodeName(chemin).constData(), mode) == 0;
}

// The whole save of `contenu` into `chemin`: through the file kept open and
// locked, or by the routine that takes a path.
void sauve(bool ouvert, const QString& chemin, const QByteArray& contenu)
{
    // Both ways must give the same visible result, which is why the tables run each case with
    // `ouvert` true and false.
    if (!ouvert) {
        ecrit_entier(natif(chemin), contenu.toStdString());
        return;
    }
    Fichier fichier;
    // The empty initial content serves only to create a file. The callers have one in place
    // already, so its old content is there until the replacement.
    ouvre(fichier, natif(chemin), "");
    remplace_contenu(fichier, contenu.toStdString());
    // Read back through the handle still open: it must show the new content even if another file
    // has taken the place of the one first opened. A mismatch marks the test as failed but returns
    // from this function only, so the caller carries on.
    QCOMPARE(QByteArray::fromStdString(lit_tout(fichier)), contenu);
    ferme(fichier);
}

} // namespace

// One temporary folder serves the whole run. It is emptied after each row, so slots can reuse
// names such as "F" without seeing what an earlier one left.
class TestFichierAtomique : public QObject
{
    Q_OBJECT

    QTemporaryDir dossier;

    QString chemin(const QString& nom) const { return dossier.filePath(nom); }

private slots:
    void initTestCase()
    {
        // Registered once for the run; the callback only appends, so the size of the list is the
        // number of notices given since init last cleared it.
        fixe_destinataire_des_avis([](const std::string& avis) { avis_recus << QString::fromUtf8(avis); });
    }
    void init()
    {
        QVERIFY(dossier.isValid());
        // init runs before each row, not just each slot, so a count of notices never includes
        // those of the row before.
        avis_recus.clear();
    }
    void cleanup()
    {
        // QFile::remove comes first because it deletes a link and not its target. It fails on a
        // folder, and only then is the folder removed with its content. This also runs after a
        // failed or skipped row.
        for (const QString& nom : entrees(dossier.path()))
            QFile::remove(chemin(nom)) || QDir(chemin(nom)).removeRecursively();
    }

    void cree_entier_et_verrouille()
    {
        Fichier fichier;
        // True means that the file was created, with the given content; the calls on an existing
        // file further down expect false.
        QVERIFY(ouvre(fichier, natif(chemin("F")), "contenu"));
        QCOMPARE(lit_fichier(chemin("F")), QByteArray("contenu"));
        QCOMPARE(entrees(dossier.path()), QStringList{"F"});

        Fichier autre;
        // The second opening comes from the same process and is still refused: the lock goes with
        // the open file, not with the process, as fcntl record locks would.
        QCOMPARE(code_de([&] { ouvre(autre, natif(chemin("F")), ""); }), code_fichier_tenu);
        // Erasing a file that is held leaves it there and throws nothing; an exception here would
        // not be caught and would fail the test.
        efface(natif(chemin("F")));
        QVERIFY(QFile::exists(chemin("F")));

        ferme(fichier);
        // With the lock released, the object whose opening was refused can be used again. The file
        // exists, so the result is false and "autre" is not written.
        QVERIFY(!ouvre(autre, natif(chemin("F")), "autre"));
        QCOMPARE(lit_tout(autre), std::string("contenu"));
        ferme(autre);
    }

    void remplace_sans_laisser_de_temporaire()
    {
        Fichier fichier;
        ouvre(fichier, natif(chemin("F")), "ancien contenu");
        // 0640 is neither the 0600 usual for temporary files nor the 0644 that a umask of 022
        // gives, so a mode that was not carried over would show.
        QVERIFY(::chmod(QFile::encodeName(chemin("F")).constData(), 0640) == 0);
        remplace_contenu(fichier, "neuf");
        // The new content is shorter on purpose: bytes written over the old ones without cutting
        // the file would read "neufen contenu".
        QCOMPARE(lit_tout(fichier), std::string("neuf"));
        ferme(fichier);
        QCOMPARE(lit_fichier(chemin("F")), QByteArray("neuf"));
        struct stat etat;
        QVERIFY(::stat(QFile::encodeName(chemin("F")).constData(), &etat) == 0);
        // The mask drops the file type bits from st_mode and keeps the permissions with the set-id
        // and sticky bits.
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
        // A temporary left beside the target would appear in this list, since entrees shows hidden
        // names.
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
        // In the last row the length 3 is given because a QByteArray built from a plain literal
        // stops at the first NUL, which here is the first byte. Those bytes also reveal any text
        // conversion or line ending change. Its mode, 0660, gives nothing to others, so the write
        // depends on belonging to the group. The row with an empty `neuf` checks that the file is
        // cut down to zero bytes.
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
        // Five cases, each by both ways of saving: ten rows.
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
        // QTemporaryDir makes its folder for its owner alone; without this the unprivileged user
        // could not even reach the file.
        QVERIFY(::chmod(QFile::encodeName(dossier.path()).constData(), 0755) == 0);
        QVERIFY(QDir(dossier.path()).mkdir("partage"));
        const QString commun = chemin("partage/commun");
        ecrit_fichier(commun, ancien);
        // Root stays the owner, so the user gets at the file only through the shared group or the
        // rights of others.
        QVERIFY(::chown(QFile::encodeName(commun).constData(), 0, groupe_partage) == 0);
        QVERIFY(::chmod(QFile::encodeName(commun).constData(), mode_t(mode)) == 0);
        // 0555 lets the user cross the folder but not create, rename or remove anything in it,
        // which rules out replacing the file by a new one.
        QVERIFY(::chmod(QFile::encodeName(chemin("partage")).constData(), 0555) == 0);
        QVERIFY(QFile::link(commun, chemin("lien")));
        const struct stat avant = etat_de(commun);

        // code_de returns 0 on success, so starting from -1 makes the check below fail if the call
        // was never made.
        int code = -1;
        {
            // The unprivileged state is wanted for this block only. A QSKIP inside it returns from
            // the slot, and the object is destroyed on that path too.
            SansPrivileges membre(groupe_nobody, {groupe_partage});
            if (!membre.actif())
                QSKIP("Impossible de quitter les droits de root: dossier en lecture seule non vérifié");
            code = code_de([&] { sauve(ouvert, chemin("lien"), neuf); });
        }
        QCOMPARE(code, 0);
        QCOMPARE(lit_fichier(commun), neuf);
        const struct stat apres = etat_de(commun);
        // The same inode proves that the bytes were rewritten in the existing file; a rename over
        // it would have brought another one.
        QCOMPARE(apres.st_ino, avant.st_ino);
        QCOMPARE(apres.st_uid, avant.st_uid);
        QCOMPARE(apres.st_gid, avant.st_gid);
        QCOMPARE(apres.st_mode, avant.st_mode);
        QVERIFY(QFileInfo(chemin("lien")).isSymLink());
        QCOMPARE(entrees(chemin("partage")), QStringList{"commun"});
    }

    // A file shared with a group stays shared once replaced: the new file
    // takes its group, and its owner where the user may give it (root may).
    // The user's own file whose group the user may not give is replaced all
    // the same, the loss of its group said once.
    void remplacement_garde_proprietaire_et_groupe_data()
    {
        QTest::addColumn<bool>("ouvert");
        QTest::addColumn<bool>("par_root");
        QTest::addColumn<uint>("proprietaire");
        QTest::addColumn<QList<uint>>("groupes_de_l_utilisateur");
        QTest::addColumn<uint>("proprietaire_apres");
        QTest::addColumn<uint>("groupe_apres");
        // The number of notices expected, 0 or 1. It also decides which mode the slot expects
        // afterwards.
        QTest::addColumn<int>("avis");
        for (const bool ouvert : {true, false}) {
            const char* par = ouvert ? "fichier ouvert" : "écrit entier";
            // The file belongs to 'nobody' and root saves it: without giving it back, the new file
            // would be root's.
            QTest::addRow("root, fichier d'un autre, %s", par) << ouvert << true << uint(utilisateur_nobody)
                                                              << QList<uint>{} << uint(utilisateur_nobody)
                                                              << uint(groupe_partage) << 0;
            // An ordinary user cannot give a file to root, so the new one is the user's own; the
            // group is kept because the user belongs to it.
            QTest::addRow("membre du groupe, fichier de root, %s", par)
                << ouvert << false << 0u << QList<uint>{groupe_partage} << uint(utilisateur_nobody)
                << uint(groupe_partage) << 0;
            // An owner may give a file only to a group of their own. This user has none but the
            // main one, so the file falls to that group and one notice is expected.
            QTest::addRow("propriétaire hors du groupe, %s", par)
                << ouvert << false << uint(utilisateur_nobody) << QList<uint>{} << uint(utilisateur_nobody)
                << uint(groupe_nobody) << 1;
        }
    }

    void remplacement_garde_proprietaire_et_groupe()
    {
        QFETCH(bool, ouvert);
        QFETCH(bool, par_root);
        QFETCH(uint, proprietaire);
        QFETCH(QList<uint>, groupes_de_l_utilisateur);
        QFETCH(uint, proprietaire_apres);
        QFETCH(uint, groupe_apres);
        QFETCH(int, avis);
        // Tested first, as the chown below needs root. From there on, dropping rights is expected
        // to work, hence a QVERIFY on it further down and not a skip.
        if (::geteuid() != 0)
            QSKIP("Donner un fichier à un autre demande root");
        QVERIFY(::chmod(QFile::encodeName(dossier.path()).constData(), 0755) == 0);
        QVERIFY(QDir(dossier.path()).mkdir("partage"));
        // Open to all and without the sticky bit, which would keep the user from renaming a file
        // over one that belongs to root.
        QVERIFY(::chmod(QFile::encodeName(chemin("partage")).constData(), 0777) == 0);
        const QString commun = chemin("partage/commun");
        ecrit_fichier(commun, "ancien");
        QVERIFY(::chown(QFile::encodeName(commun).constData(), proprietaire, groupe_partage) == 0);
        // Where the group is lost, its bits must go too: 0664 without 0070 leaves 0604. In the
        // other rows 0664 is expected unchanged.
        QVERIFY(::chmod(QFile::encodeName(commun).constData(), 0664) == 0);
        const struct stat avant = etat_de(commun);

        int code = -1;
        struct stat apres{};
        if (par_root) {
            code = code_de([&] { sauve(ouvert, commun, "neuf"); });
            apres = etat_de(commun);
        } else {
            const std::vector<gid_t> groupes(groupes_de_l_utilisateur.begin(), groupes_de_l_utilisateur.end());
            SansPrivileges utilisateur(groupe_nobody, groupes);
            QVERIFY(utilisateur.actif());
            code = code_de([&] { sauve(ouvert, commun, "neuf"); });
            // Taken before the second save, so that the checks on owner, group, mode and inode
            // bear on the first replacement.
            apres = etat_de(commun);
            // Once replaced, the file has a group the user may give: nothing more to say.
            QCOMPARE(code_de([&] { sauve(ouvert, commun, "neuf"); }), 0);
        }
        QCOMPARE(code, 0);
        QCOMPARE(lit_fichier(commun), QByteArray("neuf"));
        QCOMPARE(apres.st_uid, uid_t(proprietaire_apres));
        QCOMPARE(apres.st_gid, gid_t(groupe_apres));
        // Rights meant for the lost group are not given to another.
        QCOMPARE(apres.st_mode, avis ? avant.st_mode & ~mode_t(S_IRWXG) : avant.st_mode);
        // The reverse of the in-place test: here a new file must have taken the name.
        QVERIFY(apres.st_ino != avant.st_ino);
        QCOMPARE(entrees(chemin("partage")), QStringList{"commun"});
        // Counts the notices of both saves in the unprivileged rows, so a notice repeated by the
        // second one would give 2 instead of 1.
        QCOMPARE(avis_recus.size(), avis);
        if (avis)
            QCOMPARE(avis_recus.first(),
                     QStringLiteral("« %1 » était au groupe « users », que vous ne pouvez pas lui redonner : "
                                    "enregistré, il est désormais au groupe « nogroup », qui n'y a aucun droit")
                         .arg(commun));
    }

    void ecriture_refusee_d_un_fichier_en_lecture_seule_data()
    {
        QTest::addColumn<int>("mode_du_dossier");
        // In an open folder a new file could be put in place of the read-only one, so the refusal
        // must come from the rights of the file itself. In the closed one neither way is possible,
        // and the same message is expected.
        QTest::newRow("dossier ouvert à tous") << 0777;
        QTest::newRow("dossier fermé") << 0555;
    }

    // A file the user may read but not write, written whole: the refusal of
    // the data files, naming it and why, and the file as it was.
    void ecriture_refusee_d_un_fichier_en_lecture_seule()
    {
        QFETCH(int, mode_du_dossier);
        QVERIFY(change_mode(dossier.path(), 0755));
        QVERIFY(QDir(dossier.path()).mkdir("partage"));
        const QString fichier = chemin("partage/entree");
        ecrit_fichier(fichier, "ancien");
        // Created by root and left at 0644: the user can read it but has no right to write it.
        QVERIFY(change_mode(fichier, 0644));
        QVERIFY(change_mode(chemin("partage"), mode_t(mode_du_dossier)));
        QString message;
        int code = -1;
        {
            SansPrivileges utilisateur;
            if (!utilisateur.actif())
                QSKIP("Impossible de quitter les droits de root: lecture seule non vérifiée");
            code = code_de([&] { ecrit_entier(natif(fichier), "neuf"); }, &message);
        }
        QCOMPARE(message, QStringLiteral("« %1 » est en lecture seule, car il appartient à root : "
                                         "la modification est refusée").arg(fichier));
        QCOMPARE(code, 5);
        QCOMPARE(lit_fichier(fichier), QByteArray("ancien"));
        QCOMPARE(entrees(chemin("partage")), QStringList{"entree"});
    }

    void lien_pose_par_un_autre_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<uint>("proprietaire_du_lien");
        QTest::addColumn<uint>("proprietaire_du_dossier");
        QTest::addColumn<bool>("suivi");
        // Three actions with five owner combinations each: fifteen rows. Reading is held to the
        // same rule as the two ways of writing.
        for (const QString action : {"sauve", "écrit entier", "lit sans verrou"}) {
            const QByteArray a = action.toUtf8();
            QTest::addRow("%s, lien d'un autre", a.constData())
                << action << uint(autre_utilisateur) << 0u << false;
            // Owning the folder does not make the user accept a link that someone else put there.
            QTest::addRow("%s, lien d'un autre dans le dossier de l'utilisateur", a.constData())
                << action << uint(autre_utilisateur) << uint(utilisateur_nobody) << false;
            QTest::addRow("%s, lien de l'utilisateur", a.constData())
                << action << uint(utilisateur_nobody) << 0u << true;
            QTest::addRow("%s, lien de root", a.constData()) << action << 0u << 0u << true;
            // The link's owner is again a stranger, but also owns the folder, and that alone makes
            // the link acceptable.
            QTest::addRow("%s, lien du propriétaire du dossier", a.constData())
                << action << uint(autre_utilisateur) << uint(autre_utilisateur) << true;
        }
    }

    // A data folder open to all: anyone may put a link there in place of a
    // data file, leading to a file of the user's. Followed only when it is
    // the user's, root's or the folder owner's, as the kernel does in sticky
    // folders; otherwise refused, and nothing read or written through it.
    void lien_pose_par_un_autre()
    {
        QFETCH(QString, action);
        QFETCH(uint, proprietaire_du_lien);
        QFETCH(uint, proprietaire_du_dossier);
        QFETCH(bool, suivi);
        if (::geteuid() != 0)
            QSKIP("Poser le lien d'un autre demande root");
        QVERIFY(change_mode(dossier.path(), 0755));
        QVERIFY(QDir(dossier.path()).mkdir("maison"));
        const QString victime = chemin("maison/.bashrc");
        ecrit_fichier(victime, "alias ls='ls -F'\n");
        QVERIFY(change_proprietaire(chemin("maison"), utilisateur_nobody));
        // The user owns the target and could write it directly, so a refusal can come only from
        // who owns the link.
        QVERIFY(change_proprietaire(victime, utilisateur_nobody));
        QVERIFY(QDir(dossier.path()).mkdir("agenda"));
        // No sticky bit, so the kernel's own protection of links does not apply and the routines
        // have to refuse by themselves.
        QVERIFY(change_mode(chemin("agenda"), 0777));
        QVERIFY(change_proprietaire(chemin("agenda"), proprietaire_du_dossier));
        const QString lien = chemin("agenda/TAV");
        QVERIFY(QFile::link(victime, lien));
        // Changes the link only; the target stays the user's.
        QVERIFY(change_proprietaire(lien, proprietaire_du_lien));

        QString message;
        QByteArray lu;
        int code = -1;
        {
            SansPrivileges utilisateur(groupe_nobody, {});
            QVERIFY(utilisateur.actif());
            // The three actions share one capture of code and message. A read without a value
            // becomes an empty array, and `lu` also stays empty when the call throws.
            code = code_de(
                [&] {
                    if (action == "sauve")
                        sauve(true, lien, "note");
                    else if (action == "écrit entier")
                        ecrit_entier(natif(lien), "note");
                    else
                        lu = QByteArray::fromStdString(lit_sans_verrou(natif(lien)).value_or(""));
                },
                &message);
        }
        QVERIFY(QFileInfo(lien).isSymLink());
        // A followed link gives no error, and its target holds "note" after a write or its first
        // content after a read. The link itself is still a link in both outcomes, as checked just
        // before.
        if (suivi) {
            QCOMPARE(message, QString());
            QCOMPARE(code, 0);
            QCOMPARE(lit_fichier(victime), action == "lit sans verrou" ? QByteArray("alias ls='ls -F'\n") : "note");
            return;
        }
        QCOMPARE(message, QStringLiteral("« %1 » est un lien posé par l'utilisateur 12345, qui n'est ni vous, ni "
                                         "root, ni le propriétaire du dossier : il n'est pas suivi, et ce fichier "
                                         "est refusé").arg(lien));
        QCOMPARE(code, 5);
        QCOMPARE(lu, QByteArray());
        QCOMPARE(lit_fichier(victime), QByteArray("alias ls='ls -F'\n"));
        // A refused write must not leave a temporary beside the target either.
        QCOMPARE(entrees(chemin("maison")), QStringList{".bashrc"});
    }

    void sur_place_sur_disque_plein_data()
    {
        QTest::addColumn<bool>("ouvert");
        QTest::newRow("fichier ouvert") << true;
        QTest::newRow("écrit entier") << false;
    }

    // A file rewritten in place that grows on a really full disk: the save
    // is refused as any other, the file keeps its old content whole.
    void sur_place_sur_disque_plein()
    {
        QFETCH(bool, ouvert);
        QVERIFY(change_mode(dossier.path(), 0755));
        const QString point = chemin("disque");
        QVERIFY(QDir(dossier.path()).mkdir("disque"));
        // A small file system of its own can be filled without touching the real disk. Mounting
        // needs rights that may be absent even for root in a container, hence the skip.
        if (::mount("tmpfs", QFile::encodeName(point).constData(), "tmpfs", 0, "size=256k,mode=0755") != 0)
            QSKIP("Montage d'un tmpfs refusé ici: disque plein non vérifié");
        // Set as soon as the mount succeeds, so a failed check or a skip also unmounts; otherwise
        // cleanup could not remove the mount point. MNT_DETACH works even if something there is
        // still in use.
        auto demontage = qScopeGuard([&] { ::umount2(QFile::encodeName(point).constData(), MNT_DETACH); });
        QVERIFY(QDir(point).mkdir("partage"));
        const QString commun = point + "/partage/commun";
        const QByteArray ancien(3000, 'a');
        ecrit_fichier(commun, ancien);
        QVERIFY(change_mode(commun, 0666));
        // Closed once the file is in it, so that the save has to rewrite the file in place.
        QVERIFY(change_mode(point + "/partage", 0555));
        const QString courant = QDir::currentPath();
        // The filling routine takes no path and "bourrage" is a relative name, so the current
        // folder has to be the small disk meanwhile. It is put back before the save.
        QDir::setCurrent(point);
        remplit_le_disque();
        // Gives back a little room, but not enough. With 4096-byte pages, the 3000 bytes hold one
        // page and two more are freed, 12288 bytes in all, while the save needs 20000. The write
        // could thus start and then run out.
        QVERIFY(::truncate("bourrage", QFileInfo("bourrage").size() - 8192) == 0);
        QDir::setCurrent(courant);

        QString message;
        int code = -1;
        {
            SansPrivileges utilisateur;
            if (!utilisateur.actif())
                QSKIP("Impossible de quitter les droits de root: dossier en lecture seule non vérifié");
            code = code_de([&] { sauve(ouvert, commun, QByteArray(20000, 'n')); }, &message);
        }
        QCOMPARE(message, QStringLiteral("Disque plein"));
        QCOMPARE(code, 101);
        // A partial rewrite would show here as 'n' bytes at the start or as another length.
        QCOMPARE(lit_fichier(commun), ancien);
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
        // The same name is given in turn to a folder, a FIFO and a dead link. A plain blocking
        // open of the FIFO for reading would wait for a writer and hang the test.
        const QByteArray nom = QFile::encodeName(chemin("F"));
        if (genre == "dossier")
            QVERIFY(::mkdir(nom.constData(), 0700) == 0);
        else if (genre == "fifo")
            QVERIFY(::mkfifo(nom.constData(), 0600) == 0);
        else
            QVERIFY(::symlink("absent", nom.constData()) == 0);
        Fichier fichier;
        QTEST(code_de([&] { ouvre(fichier, nom.toStdString(), "x"); }), "code");
        // The dead link points to "absent" in this same folder, so a file created through it would
        // appear in the list as a second entry.
        QCOMPARE(entrees(dossier.path()), QStringList{"F"});
    }

    void lecture_bornee()
    {
        Fichier fichier;
        ouvre(fichier, natif(chemin("F")), std::string(100, 'a'));
        // The limit is inclusive: 100 bytes are refused with a limit of 99 and read whole with a
        // limit of 100.
        QCOMPARE(code_de([&] { lit_tout(fichier, 99); }), 8);
        QCOMPARE(lit_tout(fichier, 100).size(), size_t(100));
        // 95 and 10 add up to 105, beyond the 100 bytes present: the missing bytes are an error,
        // not a shorter result.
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
        // An ordinary file, without the prefix of the temporaries, which the cleaning must leave
        // alone.
        ecrit_fichier(chemin("autre"), "a");
        QVERIFY(QFile::link(chemin("ailleurs/cible"), chemin("lien")));
        // flock needs no write access, so a read-only descriptor can hold the lock. It conflicts
        // with another opening of the file even within this process, which lets the test play the
        // other save.
        const int en_cours = ::open(QFile::encodeName(chemin(".tavelorn-tmp-en-cours")).constData(), O_RDONLY);
        QVERIFY(en_cours >= 0 && ::flock(en_cours, LOCK_EX) == 0);

        nettoie_temporaires_de(natif(dossier.path() + "/"));
        ::close(en_cours);
        // Only the unlocked leftover is gone. The extra parentheses keep the macro from taking the
        // commas of the list for its own arguments.
        QCOMPARE(entrees(dossier.path()), (QStringList{".tavelorn-tmp-en-cours", "ailleurs", "autre", "lien"}));
        QCOMPARE(entrees(chemin("ailleurs")), QStringList{"cible"});
    }
};

// The class has Q_OBJECT in a .cpp file, so the moc output included after this line is what
// defines its meta-object; without it the program does not link.
TAV_TEST_NOYAU_MAIN(TestFichierAtomique)
#include "test_fichier_atomique.moc"
