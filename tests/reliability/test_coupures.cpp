// Saves killed or failed at each of their system calls, through strace, and
// the order in which a save reaches the disk. Every file must afterwards hold
// its old content or its new one, byte for byte.

#include "systeme/erreurs.h"
#include "tests/support/soutien_noyau.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Etat = QMap<QString, QByteArray>;

const QString absent = QStringLiteral("<absent>");
const QString prefixe_temporaire = QStringLiteral(".tavelorn-tmp-");

bool nocturne()
{
    return qgetenv("TAVELORN_NOCTURNE") == "1";
}

struct Resultat
{
    QProcess::ExitStatus fin = QProcess::NormalExit;
    int code = 0;
    QByteArray sortie;
};

Resultat lance(const QString& programme, const QStringList& arguments, const QString& repertoire,
               const QStringList& environnement = {})
{
    QProcess processus;
    processus.setWorkingDirectory(repertoire);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : environnement)
        env.insert(variable.section('=', 0, 0), variable.section('=', 1));
    processus.setProcessEnvironment(env);
    processus.setProcessChannelMode(QProcess::SeparateChannels);
    processus.start(programme, arguments);
    if (!processus.waitForFinished(60000))
        qFatal("%s bloqué", qPrintable(programme));
    return {processus.exitStatus(), processus.exitCode(), processus.readAllStandardOutput()};
}

Resultat pilote(const QStringList& arguments, const QString& repertoire)
{
    return lance(QStringLiteral(PILOTE), arguments, repertoire);
}

constexpr uid_t nobody = 65534;

// A program run as the user `uid` (with the group of the same number), killed
// by the kernel (SIGXFSZ) as soon as a write reaches byte `limite` of a file:
// a write across it is cut there, as a SIGKILL cuts a write between pages.
Resultat lance_en_tant_que(uid_t uid, const QString& programme, const QStringList& arguments,
                           const QString& repertoire, rlim_t limite = RLIM_INFINITY)
{
    QProcess processus;
    processus.setWorkingDirectory(repertoire);
    processus.setChildProcessModifier([uid, limite] {
        const rlimit taille{limite, limite};
        const rlimit sans_image{0, 0};
        if (::setrlimit(RLIMIT_CORE, &sans_image) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0
            || ::setuid(uid) != 0 || ::setrlimit(RLIMIT_FSIZE, &taille) != 0)
            ::_exit(125);
    });
    processus.start(programme, arguments);
    if (!processus.waitForFinished(60000))
        qFatal("pilote bloqué");
    return {processus.exitStatus(), processus.exitCode(), processus.readAllStandardOutput()};
}

Resultat sous_strace(const QStringList& options, const QStringList& arguments, const QString& repertoire,
                     const QStringList& environnement = {})
{
    // LeakSanitizer stops the process with ptrace, which a traced process cannot do.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    return lance(QStringLiteral("strace"), options + QStringList{QStringLiteral(PILOTE)} + arguments, repertoire,
                 environnement + QStringList{"ASAN_OPTIONS=" + asan + (asan.isEmpty() ? "" : ":") + "detect_leaks=0"});
}

// Every data file of the directory; the temporary files apart.
Etat etat_de(const QString& repertoire)
{
    Etat etat;
    for (const QFileInfo& entree : QDir(repertoire).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (entree.fileName().startsWith(prefixe_temporaire))
            continue;
        QFile fichier(entree.filePath());
        etat[entree.fileName()] = fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : "<illisible>";
    }
    return etat;
}

int temporaires_de(const QString& repertoire)
{
    return int(QDir(repertoire).entryList({prefixe_temporaire + "*"}, QDir::Files | QDir::Hidden).size());
}

void pose_etat(const QString& repertoire, const Etat& etat)
{
    for (auto it = etat.begin(); it != etat.end(); ++it) {
        QFile fichier(repertoire + "/" + it.key());
        QVERIFY(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(fichier.write(it.value()), it.value().size());
    }
}

QByteArray contenu(const Etat& etat, const QString& nom)
{
    return etat.contains(nom) ? etat[nom] : absent.toLatin1();
}

// A file rewritten in place may also be caught with its new content still
// followed by zeros up to the old length, before it is cut.
bool nouveau_avant_la_coupe(const QByteArray& octets, const QByteArray& ancien, const QByteArray& nouveau)
{
    return ancien.size() > nouveau.size() && octets == nouveau + QByteArray(ancien.size() - nouveau.size(), '\0');
}

// The record size of each record file; 0 for a text.
qsizetype taille_enregistrement(const QString& nom)
{
    if (nom == "ALARME")
        return 283;
    if (nom.startsWith("SAINT"))
        return 37;
    if (nom.endsWith(".ENG"))
        return 806;
    return nom == "TAV.CFG" ? 241 : 0;
}

// A record whose first byte is zero: its time, or its date, is "", and it
// rings and shows nothing.
bool vide(const QByteArray& enregistrement)
{
    return enregistrement.isEmpty() || enregistrement[0] == '\0';
}

// The records of a file caught in the middle of a rewrite in place: each is
// as before, as after, or empty, and none is there twice.
QString defaut_des_enregistrements(const QByteArray& octets, const QByteArray& ancien, const QByteArray& nouveau,
                                   qsizetype taille)
{
    if (octets.size() % taille != 0 || octets.size() > std::max(ancien.size(), nouveau.size()))
        return QString("longueur %1").arg(octets.size());
    QSet<QByteArray> vus;
    for (qsizetype debut = 0; debut < octets.size(); debut += taille) {
        const QByteArray enregistrement = octets.mid(debut, taille);
        if (vide(enregistrement))
            continue;
        if (enregistrement != ancien.mid(debut, taille) && enregistrement != nouveau.mid(debut, taille))
            return QString("enregistrement %1 ni ancien ni nouveau").arg(debut / taille);
        if (vus.contains(enregistrement))
            return QString("enregistrement %1 en double").arg(debut / taille);
        vus.insert(enregistrement);
    }
    return {};
}

// Names of the files that are neither as before nor as after the save.
QStringList fichiers_abimes(const Etat& trouve, const Etat& ancien, const Etat& nouveau, bool sur_place = false)
{
    QSet<QString> noms;
    for (const Etat* etat : {&trouve, &ancien, &nouveau})
        for (const QString& nom : etat->keys())
            noms.insert(nom);
    QStringList abimes;
    for (const QString& nom : noms) {
        const QByteArray octets = contenu(trouve, nom);
        if (octets == contenu(ancien, nom) || octets == contenu(nouveau, nom))
            continue;
        if (!sur_place)
            abimes << nom;
        else if (taille_enregistrement(nom) > 0) {
            const QString defaut = defaut_des_enregistrements(octets, contenu(ancien, nom), contenu(nouveau, nom),
                                                              taille_enregistrement(nom));
            if (!defaut.isEmpty())
                abimes << nom + " (" + defaut + ")";
        } else if (!nouveau_avant_la_coupe(octets, contenu(ancien, nom), contenu(nouveau, nom)))
            abimes << nom;
    }
    return abimes;
}

// One system call as strace prints it: its name, the whole line.
struct Appel
{
    QString nom;
    QString ligne;
};

QList<Appel> lit_trace(const QString& chemin)
{
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    QList<Appel> appels;
    static const QRegularExpression forme(QStringLiteral("^([a-z_0-9]+)\\("));
    for (const QByteArray& ligne : fichier.readAll().split('\n')) {
        const QString texte = QString::fromUtf8(ligne);
        const QRegularExpressionMatch m = forme.match(texte);
        if (m.hasMatch())
            appels.append({m.captured(1), texte});
    }
    return appels;
}

bool est_marque(const Appel& appel, const char* marque)
{
    return appel.nom == QLatin1String("write") && appel.ligne.contains(QString("\"%1\\n\"").arg(QLatin1String(marque)));
}

// The calls of the save, between the two markers; `avant` counts each name before it.
QList<Appel> appels_de_la_sauvegarde(const QList<Appel>& trace, QMap<QString, int>* avant = nullptr)
{
    QList<Appel> sauvegarde;
    int etape = 0;
    for (const Appel& appel : trace) {
        if (etape == 0) {
            if (avant)
                ++(*avant)[appel.nom];
            if (est_marque(appel, "debut"))
                etape = 1;
        } else if (etape == 1) {
            if (est_marque(appel, "fin"))
                break;
            sauvegarde.append(appel);
        }
    }
    return sauvegarde;
}

// A kind ending in "_lien" saves through links to files kept in another folder.
const QStringList genres = {"memo", "note", "agenda", "alarme", "alarme_ajout", "alarme_suppression",
                            "alarme_milieu", "config", "saint", "creation", "memo_lien", "note_lien",
                            "agenda_lien", "alarme_lien", "config_lien", "saint_lien"};

// Kinds saved by a user who may not add a file beside them (behind links into
// a folder only root may write): their files are rewritten in place.
const QStringList genres_sur_place = {"memo_protege", "note_protege", "agenda_protege",
                                      "alarme_suppression_protege", "alarme_milieu_protege",
                                      "config_protege", "saint_protege"};

bool sur_place(const QString& genre)
{
    return genre.endsWith("_protege");
}

bool derriere_des_liens(const QString& genre)
{
    return genre.endsWith("_lien") || sur_place(genre);
}

// strace runs the save as that user, and traces it as root.
QStringList utilisateur_de(const QString& genre)
{
    return sur_place(genre) ? QStringList{"-u", "nobody"} : QStringList{};
}

// The names of the directory that are links, with their targets.
QMap<QString, QString> liens_de(const QString& repertoire)
{
    QMap<QString, QString> liens;
    for (const QFileInfo& entree : QDir(repertoire).entryInfoList(QDir::Files | QDir::System)) {
        if (entree.isSymLink())
            liens[entree.fileName()] = entree.symLinkTarget();
    }
    return liens;
}

// The calls a failure can be injected into. Not close: Linux frees the
// descriptor even when close fails, while an injected error skips the call
// and leaves the descriptor, and its lock, behind.
const QSet<QString> appels_faillibles = {"openat", "flock", "fstat", "newfstatat", "fchmod", "fchown",
                                         "fallocate", "pwrite64", "pread64", "write", "read", "fsync",
                                         "fdatasync", "rename", "renameat", "renameat2", "link", "unlink"};

struct Chiffres
{
    int tues = 0;
    int dechires = 0;
    int temporaires_restes = 0;
    int renommages = 0;
    int reecritures = 0;
    int ordre_viole = 0;
    int injectees = 0;
    int injections_mal_traitees = 0;
};

Chiffres chiffres;

} // namespace

class TestCoupures : public QObject
{
    Q_OBJECT

    // A directory holding the files of the kind before the save, and its state.
    QString prepare(QTemporaryDir& repertoire, const QString& genre, Etat* ancien)
    {
        const Resultat r = pilote({"prepare", genre}, repertoire.path());
        if (r.code != 0)
            qFatal("préparation %s impossible", qPrintable(genre));
        *ancien = etat_de(repertoire.path());
        return repertoire.path();
    }

    // The calls of one save, each with its rank among the calls of its name since start.
    QList<QPair<QString, int>> rangs_des_appels(const QString& genre, Etat* ancien, Etat* nouveau)
    {
        QTemporaryDir repertoire;
        prepare(repertoire, genre, ancien);
        const QString trace = repertoire.path() + ".trace";
        const Resultat r = sous_strace(QStringList{"-qq", "-o", trace} + utilisateur_de(genre), {"sauve", genre, "2"},
                                       repertoire.path());
        if (r.code != 0)
            qFatal("sauvegarde %s sous strace: %s", qPrintable(genre), r.sortie.constData());
        *nouveau = etat_de(repertoire.path());
        QMap<QString, int> avant;
        QList<QPair<QString, int>> rangs;
        for (const Appel& appel : appels_de_la_sauvegarde(lit_trace(trace), &avant)) {
            // The C library asks for random bytes on some runs only: no fixed rank to aim at.
            if (appel.nom != QLatin1String("getrandom"))
                rangs.append({appel.nom, ++avant[appel.nom]});
        }
        QFile::remove(trace);
        return rangs;
    }

private slots:
    void initTestCase()
    {
        QTemporaryDir essai;
        const Resultat r = sous_strace({"-qq", "-o", "/dev/null"}, {"demarre"}, essai.path());
        if (r.fin != QProcess::NormalExit || r.code != 0)
            QFAIL("strace ne peut pas suivre le pilote ici (ptrace refusé ?)");
    }

    void cleanupTestCase()
    {
        qInfo("fiabilité coupures: appels tués %d, fichiers déchirés ou manquants %d, temporaires restés %d",
              chiffres.tues, chiffres.dechires, chiffres.temporaires_restes);
        qInfo("fiabilité ordre: renommages %d, réécritures sur place %d, violations %d", chiffres.renommages,
              chiffres.reecritures, chiffres.ordre_viole);
        qInfo("fiabilité erreurs: fautes injectées %d, violations %d", chiffres.injectees,
              chiffres.injections_mal_traitees);
    }

    void coupure_a_chaque_appel_data()
    {
        QTest::addColumn<QString>("genre");
        for (const QString& genre : genres + genres_sur_place)
            QTest::newRow(qPrintable(genre)) << genre;
    }

    // SIGKILL on entering the Nth call of each name, for every call of the save.
    void coupure_a_chaque_appel()
    {
        QFETCH(QString, genre);
        if (sur_place(genre) && ::geteuid() != 0)
            QSKIP("Sauver en tant qu'un autre utilisateur demande root");
        Etat ancien, nouveau;
        const auto rangs = rangs_des_appels(genre, &ancien, &nouveau);
        QVERIFY(ancien != nouveau);
        QVERIFY(!rangs.isEmpty());
        for (const auto& [nom, rang] : rangs) {
            QTemporaryDir repertoire;
            QMap<QString, QString> liens;
            if (derriere_des_liens(genre)) {
                QVERIFY(pilote({"prepare", genre}, repertoire.path()).code == 0);
                liens = liens_de(repertoire.path());
                QVERIFY(!liens.isEmpty());
            }
            pose_etat(repertoire.path(), ancien);
            const QString injection = QString("inject=%1:signal=SIGKILL:when=%2").arg(nom).arg(rang);
            const Resultat r = sous_strace(
                QStringList{"-qq", "-o", "/dev/null", "-e", "trace=" + nom, "-e", injection} + utilisateur_de(genre),
                {"sauve", genre, "2"}, repertoire.path());
            // A save that did not die would mean the calls were counted wrong.
            QVERIFY2(r.fin == QProcess::CrashExit, qPrintable(injection));
            ++chiffres.tues;
            const QStringList abimes = fichiers_abimes(etat_de(repertoire.path()), ancien, nouveau, sur_place(genre));
            chiffres.dechires += int(abimes.size());
            QVERIFY2(abimes.isEmpty(), qPrintable(injection + " : " + abimes.join(' ')));
            QCOMPARE(liens_de(repertoire.path()), liens);

            QCOMPARE(pilote({"demarre"}, repertoire.path()).code, 0);
            const int restes = temporaires_de(repertoire.path()) + temporaires_de(repertoire.path() + "/ailleurs");
            chiffres.temporaires_restes += restes;
            QVERIFY2(restes == 0, qPrintable(injection));
        }
    }

    // The middle alarm of 40 deleted in place, the writes cut at each page:
    // no alarm is ever there twice (it would ring twice), each record is as
    // before, as after or empty. (A text rewritten in place has no such
    // guarantee: it may be caught half old, half new.)
    void coupure_dans_une_ecriture()
    {
        const QString genre = "alarme_milieu_protege";
        if (::geteuid() != 0)
            QSKIP("Sauver en tant qu'un autre utilisateur demande root");
        Etat ancien, nouveau;
        {
            QTemporaryDir repertoire;
            prepare(repertoire, genre, &ancien);
            QCOMPARE(lance_en_tant_que(nobody, PILOTE, {"sauve", genre, "2"}, repertoire.path()).code, 0);
            nouveau = etat_de(repertoire.path());
        }
        QVERIFY(ancien != nouveau);
        qsizetype plus_long = 0;
        for (const Etat* etat : {&ancien, &nouveau})
            for (const QByteArray& octets : *etat)
                plus_long = std::max(plus_long, octets.size());
        const rlim_t page = rlim_t(::sysconf(_SC_PAGESIZE));
        for (rlim_t limite = page; limite < rlim_t(plus_long); limite += page) {
            QTemporaryDir repertoire;
            prepare(repertoire, genre, &ancien);
            const Resultat r = lance_en_tant_que(nobody, PILOTE, {"sauve", genre, "2"}, repertoire.path(), limite);
            QVERIFY2(r.fin == QProcess::CrashExit, qPrintable(QString("limite %1").arg(limite)));
            ++chiffres.tues;
            const QStringList abimes = fichiers_abimes(etat_de(repertoire.path()), ancien, nouveau, true);
            chiffres.dechires += int(abimes.size());
            QVERIFY2(abimes.isEmpty(),
                     qPrintable(QString("coupé à l'octet %1 : %2").arg(limite).arg(abimes.join(' '))));
        }
    }

    // A diary folder open to all: another user (one the system has no name
    // for) puts a link to the user's own file in place of the note page. The
    // user's save is refused, naming the link and its owner, and the file
    // stays as it was; a link the user puts there is followed.
    void lien_pose_par_un_autre()
    {
        if (::geteuid() != 0)
            QSKIP("Agir en tant que deux autres utilisateurs demande root");
        QTemporaryDir racine;
        const QString maison = racine.path() + "/maison";
        const QString agenda = racine.path() + "/agenda";
        QVERIFY(QDir().mkdir(maison) && QDir().mkdir(agenda));
        QVERIFY(::chmod(QFile::encodeName(racine.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(agenda).constData(), 0777) == 0);
        const QByteArray bashrc = "alias ls='ls -F'\n";
        ecrit_fichier(maison + "/.bashrc", bashrc);
        QVERIFY(::chown(QFile::encodeName(maison).constData(), nobody, nobody) == 0);
        QVERIFY(::chown(QFile::encodeName(maison + "/.bashrc").constData(), nobody, nobody) == 0);

        QCOMPARE(lance_en_tant_que(12345, "ln", {"-s", maison + "/.bashrc", "TAV"}, agenda).code, 0);
        const Resultat r = lance_en_tant_que(nobody, PILOTE, {"sauve", "note", "2"}, agenda);
        QCOMPARE(r.code, 3);
        QCOMPARE(QString::fromUtf8(r.sortie),
                 QStringLiteral("debut\nerreur 5 « %1/TAV » est un lien posé par l'utilisateur 12345, qui n'est ni "
                                "vous, ni root, ni le propriétaire du dossier : il n'est pas suivi, et ce fichier est "
                                "refusé\nfin\n").arg(agenda));
        QCOMPARE(lit_fichier(maison + "/.bashrc"), bashrc);
        QVERIFY(QFileInfo(agenda + "/TAV").isSymLink());

        QVERIFY(QFile::remove(agenda + "/TAV"));
        QCOMPARE(lance_en_tant_que(nobody, "ln", {"-s", maison + "/.bashrc", "TAV"}, agenda).code, 0);
        QCOMPARE(lance_en_tant_que(nobody, PILOTE, {"sauve", "note", "2"}, agenda).code, 0);
        QVERIFY(lit_fichier(maison + "/.bashrc").startsWith("Note version 2"));
    }

    void ordre_des_ecritures_data()
    {
        coupure_a_chaque_appel_data();
    }

    // Data on disk before the rename; the rename on disk before the save
    // returns. A file rewritten in place: its new content on disk before it
    // is cut to its length, and all of it on disk before the save returns.
    void ordre_des_ecritures()
    {
        QFETCH(QString, genre);
        if (sur_place(genre) && ::geteuid() != 0)
            QSKIP("Sauver en tant qu'un autre utilisateur demande root");
        QTemporaryDir repertoire;
        Etat ancien;
        prepare(repertoire, genre, &ancien);
        const QString trace = repertoire.path() + ".trace";
        const Resultat r = sous_strace(
            QStringList{"-qq", "-y", "-s", "4096", "-o", trace, "-e",
                        "trace=openat,write,pwrite64,ftruncate,fsync,fdatasync,rename,renameat,renameat2,link"}
                + utilisateur_de(genre),
            {"sauve", genre, "2"}, repertoire.path());
        QCOMPARE(r.code, 0);
        const QList<Appel> appels = appels_de_la_sauvegarde(lit_trace(trace));
        QFile::remove(trace);

        static const QRegularExpression sur_un_fichier(QStringLiteral("^[a-z0-9]+\\(\\d+<([^>]*)>"));
        static const QRegularExpression deux_chemins(QStringLiteral("\"([^\"]*)\"[^\"]*\"([^\"]*)\".* = 0$"));
        QMap<QString, int> derniere_ecriture;
        QMap<QString, int> dernier_fsync;
        QMap<QString, int> derniere_coupe;
        // Each rename, with the directory it happened in.
        QList<QPair<int, QString>> renommages;
        int violations = 0;
        for (int i = 0; i < appels.size(); ++i) {
            const Appel& appel = appels[i];
            const QString chemin = sur_un_fichier.match(appel.ligne).captured(1);
            if (appel.nom == "pwrite64" || appel.nom == "write")
                derniere_ecriture[chemin] = i;
            if ((appel.nom == "fsync" || appel.nom == "fdatasync") && appel.ligne.endsWith("= 0"))
                dernier_fsync[chemin] = i;
            if (appel.nom == "ftruncate") {
                if (!derniere_ecriture.contains(chemin) || dernier_fsync.value(chemin, -1) < derniere_ecriture[chemin]) {
                    qWarning("coupé avant que le nouveau contenu soit sur le disque : %s", qPrintable(appel.ligne));
                    ++violations;
                }
                derniere_coupe[chemin] = i;
            }
            if (appel.nom.startsWith("rename") || appel.nom == "link") {
                const QRegularExpressionMatch m = deux_chemins.match(appel.ligne);
                if (!m.hasMatch())
                    continue;
                const QString source = QDir::cleanPath(m.captured(1));
                QVERIFY2(QFileInfo(source).fileName().startsWith(prefixe_temporaire), qPrintable(appel.ligne));
                // A file created empty has no write, but still its fsync.
                if (!dernier_fsync.contains(source) || dernier_fsync[source] < derniere_ecriture.value(source, -1)) {
                    qWarning("données non synchronisées avant : %s", qPrintable(appel.ligne));
                    ++violations;
                }
                renommages.append({i, QFileInfo(QDir::cleanPath(m.captured(2))).canonicalPath()});
            }
        }
        for (const auto& [i, dossier] : renommages) {
            bool synchronise = false;
            for (int j = i + 1; j < appels.size() && !synchronise; ++j)
                synchronise = appels[j].nom == "fsync" && sur_un_fichier.match(appels[j].ligne).captured(1) == dossier
                              && appels[j].ligne.endsWith("= 0");
            if (!synchronise) {
                qWarning("répertoire non synchronisé après : %s", qPrintable(appels[i].ligne));
                ++violations;
            }
        }
        // Writes to a data file itself, not to a temporary file nor a pipe.
        int reecritures = 0;
        for (auto it = derniere_ecriture.begin(); it != derniere_ecriture.end(); ++it) {
            if (!it.key().startsWith('/') || QFileInfo(it.key()).fileName().startsWith(prefixe_temporaire))
                continue;
            ++reecritures;
            if (dernier_fsync.value(it.key(), -1) < std::max(it.value(), derniere_coupe.value(it.key(), -1))) {
                qWarning("réécrit sur place sans synchronisation finale : %s", qPrintable(it.key()));
                ++violations;
            }
        }
        chiffres.renommages += int(renommages.size());
        chiffres.reecritures += reecritures;
        chiffres.ordre_viole += violations;
        QCOMPARE(renommages.isEmpty(), sur_place(genre));
        QCOMPARE(reecritures > 0, sur_place(genre));
        QCOMPARE(violations, 0);
    }

    void erreur_a_chaque_appel_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("erreur");
        QTest::addColumn<int>("numero");
        for (const QString& genre : genres) {
            QTest::addRow("%s EIO", qPrintable(genre)) << genre << "EIO" << EIO;
            QTest::addRow("%s ENOSPC", qPrintable(genre)) << genre << "ENOSPC" << ENOSPC;
        }
        for (const QString& genre : genres_sur_place) {
            QTest::addRow("%s ENOSPC", qPrintable(genre)) << genre << "ENOSPC" << ENOSPC;
            QTest::addRow("%s EDQUOT", qPrintable(genre)) << genre << "EDQUOT" << EDQUOT;
        }
    }

    // The save reports the failure with its message and leaves the old file;
    // the next save in the same run succeeds.
    void erreur_a_chaque_appel()
    {
        QFETCH(QString, genre);
        QFETCH(QString, erreur);
        QFETCH(int, numero);
        if (sur_place(genre) && ::geteuid() != 0)
            QSKIP("Sauver en tant qu'un autre utilisateur demande root");
        Etat ancien, nouveau;
        const auto rangs = rangs_des_appels(genre, &ancien, &nouveau);
        const ErreurES attendue = erreur_systeme(numero);
        const QByteArray attendu = "debut\nerreur " + QByteArray::number(attendue.code()) + " " + attendue.what() + "\nfin\n";
        for (const auto& [nom, rang] : rangs) {
            if (!appels_faillibles.contains(nom))
                continue;
            QTemporaryDir repertoire;
            QTemporaryDir instantane;
            if (derriere_des_liens(genre))
                QVERIFY(pilote({"prepare", genre}, repertoire.path()).code == 0);
            pose_etat(repertoire.path(), ancien);
            QVERIFY(QFile::setPermissions(instantane.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                 | QFile::ReadOther | QFile::WriteOther
                                                                 | QFile::ExeOther));
            const QString injection = QString("inject=%1:error=%2:when=%3").arg(nom, erreur).arg(rang);
            const Resultat r = sous_strace(
                QStringList{"-qq", "-o", "/dev/null", "-e", "trace=" + nom, "-e", injection} + utilisateur_de(genre),
                {"reprise", genre, "2"}, repertoire.path(), {"TAV_INSTANTANE=" + instantane.path()});
            ++chiffres.injectees;
            const Etat apres_echec = etat_de(instantane.path());
            const QString contexte = injection + " -> " + QString::fromUtf8(r.sortie);
            bool correct = r.fin == QProcess::NormalExit;
            if (r.code == 0) {
                // Nothing reported: the save must really have happened.
                correct = correct && apres_echec == nouveau;
            } else {
                correct = correct && r.code == 4 && r.sortie == attendu
                          && fichiers_abimes(apres_echec, ancien, nouveau, sur_place(genre)).isEmpty();
                if (apres_echec == ancien)
                    correct = correct && etat_de(repertoire.path()) == nouveau;
            }
            QCOMPARE(pilote({"demarre"}, repertoire.path()).code, 0);
            correct = correct && temporaires_de(repertoire.path()) == 0;
            if (!correct)
                ++chiffres.injections_mal_traitees;
            QVERIFY2(correct, qPrintable(contexte));
        }
    }

    // SIGKILL at random times while every kind is saved over and over.
    void coupures_au_hasard()
    {
        const int versions = 6;
        QMap<QString, QSet<QByteArray>> possibles;
        QTemporaryDir repertoire;
        for (const char* genre : {"memo", "note", "agenda", "alarme", "config", "saint"}) {
            QTemporaryDir reference;
            pilote({"prepare", genre}, reference.path());
            pilote({"prepare", genre}, repertoire.path());
            for (int v = 1; v <= versions; ++v) {
                if (v > 1)
                    QCOMPARE(pilote({"sauve", genre, QString::number(v)}, reference.path()).code, 0);
                const Etat etat = etat_de(reference.path());
                for (auto it = etat.begin(); it != etat.end(); ++it)
                    possibles[it.key()].insert(it.value());
            }
        }
        const int tours = nocturne() ? 3000 : 150;
        QRandomGenerator hasard(20261215);
        for (int tour = 0; tour < tours; ++tour) {
            QProcess boucle;
            boucle.setWorkingDirectory(repertoire.path());
            boucle.start(QStringLiteral(PILOTE), {"boucle", QString::number(versions)});
            QVERIFY(boucle.waitForStarted());
            QThread::usleep(5000 + hasard.bounded(60000));
            boucle.kill();
            QVERIFY(boucle.waitForFinished());
            QCOMPARE(boucle.exitStatus(), QProcess::CrashExit);
            ++chiffres.tues;
            const Etat etat = etat_de(repertoire.path());
            for (auto it = possibles.begin(); it != possibles.end(); ++it) {
                const bool intact = etat.contains(it.key()) && it.value().contains(etat[it.key()]);
                if (!intact)
                    ++chiffres.dechires;
                QVERIFY2(intact, qPrintable(QString("%1 au tour %2").arg(it.key()).arg(tour)));
            }
            QCOMPARE(pilote({"demarre"}, repertoire.path()).code, 0);
            const int restes = temporaires_de(repertoire.path());
            chiffres.temporaires_restes += restes;
            QCOMPARE(restes, 0);
        }
    }
};

TAV_TEST_NOYAU_MAIN(TestCoupures)

#include "test_coupures.moc"
