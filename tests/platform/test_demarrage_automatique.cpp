// The session's autostart entry, written and removed through the launcher as
// a user types the command: a real process, its output, its status and the
// entry it leaves, read by the desktop's own validator.

#include "tests/support/soutien_noyau.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

namespace {

// What a finished launcher leaves: its exit status and both output streams, decoded as UTF-8.
struct Resultat
{
    int statut;
    QString sortie;
    QString erreurs;
};

// Each test runs the launcher with its home, configuration and data folders moved under maison, so
// the real session's autostart entry is not touched.
class TestDemarrageAutomatique : public QObject
{
    Q_OBJECT

    QTemporaryDir maison;

    QString autostart() const { return maison.filePath(QStringLiteral("config/autostart")); }
    QString entree() const { return autostart() + QStringLiteral("/fr.tavelorn.Tavelorn.desktop"); }

    // As an ordinary user when the test runs as root: modes only bind users.
    Resultat lance(const QStringList& arguments, bool utilisateur = false)
    {
        QProcess processus;
        // Starts from the inherited environment, so that PATH and the locale still reach the
        // child, then replaces the three variables that decide where files go.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), maison.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), maison.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), maison.filePath(QStringLiteral("donnees")));
        processus.setProcessEnvironment(env);
        QStringList commande = QStringList{QStringLiteral(LANCEUR), QStringLiteral("--demarrage-automatique")} + arguments;
        // setpriv replaces itself with the launcher, so the exit status read below is still the
        // launcher's own.
        if (utilisateur && ::geteuid() == 0)
            commande = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                   QStringLiteral("--clear-groups")} + commande;
        // start takes the list by reference: takeFirst has removed the program's name by the time
        // the call is made, so only the arguments remain in it.
        processus.start(commande.takeFirst(), commande);
        if (!processus.waitForFinished(30000))
            qFatal("le lanceur ne finit pas");
        return {processus.exitCode(), QString::fromUtf8(processus.readAllStandardOutput()),
                QString::fromUtf8(processus.readAllStandardError())};
    }

private slots:
    void init()
    {
        // The directory is removed and made again at the same path, which also undoes the modes
        // set by dossier_de_configuration_protege.
        QDir(maison.path()).removeRecursively();
        QDir().mkpath(maison.path());
    }

    // Written twice, one entry, that the validator accepts and whose command
    // names the launcher and the folder, quoted as the format asks; the
    // folder itself is not made.
    void oui_deux_fois_une_entree()
    {
        // A space, double quotes, a dollar, a percent sign and an accent: characters the Exec line
        // has to quote, double or carry through unchanged.
        const QString dossier = maison.filePath(QStringLiteral("journal \"perso\" $HOME 100% é"));
        for (int fois = 0; fois < 2; ++fois) {
            const Resultat resultat = lance({QStringLiteral("oui"), dossier});
            QCOMPARE(resultat.statut, 0);
            QCOMPARE(resultat.sortie.count(QLatin1Char('\n')), 1);
            QVERIFY2(resultat.sortie.startsWith(QStringLiteral("Tavelorn s'ouvrira avec la session")), qPrintable(resultat.sortie));
        }
        // Hidden files are listed too, so a temporary file left beside the entry would also fail
        // the comparison.
        QCOMPARE(QDir(autostart()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("fr.tavelorn.Tavelorn.desktop")});
        QProcess validateur;
        validateur.start(QStringLiteral("desktop-file-validate"), {entree()});
        QVERIFY(validateur.waitForFinished(30000));
        QVERIFY2(validateur.exitCode() == 0, validateur.readAllStandardOutput().constData());
        // Two layers of escaping meet here: quoting turns " into \" and the file's string format
        // then doubles the backslash, so the entry holds \\"perso\\" and \\$HOME, while % becomes
        // %%. Both paths go into one arg call, so a %2 inside the first is not replaced.
        const QString attendu = QStringLiteral("Exec=\"%1\" \"%2/journal \\\\\"perso\\\\\" \\\\$HOME 100%% é\"\n")
                                    .arg(QFileInfo(QStringLiteral(LANCEUR)).canonicalFilePath(), maison.path());
        QVERIFY2(QString::fromUtf8(lit_fichier(entree())).contains(attendu), lit_fichier(entree()).constData());
        QVERIFY(!QFileInfo::exists(dossier));
        QVERIFY(!QFileInfo::exists(maison.filePath(QStringLiteral("donnees"))));
    }

    void non_retire_l_entree()
    {
        QCOMPARE(lance({QStringLiteral("oui")}).statut, 0);
        QVERIFY(QFile::exists(entree()));
        Resultat resultat = lance({QStringLiteral("non")});
        QCOMPARE(resultat.statut, 0);
        QVERIFY2(resultat.sortie.startsWith(QStringLiteral("Tavelorn ne s'ouvrira plus avec la session")), qPrintable(resultat.sortie));
        QVERIFY(!QFile::exists(entree()));
        // Removing an entry that is not there counts as success, with status 0 and a message of
        // its own.
        resultat = lance({QStringLiteral("non")});
        QCOMPARE(resultat.statut, 0);
        QCOMPARE(resultat.sortie, QStringLiteral("Tavelorn ne s'ouvrait pas avec la session : rien à retirer.\n"));
    }

    void dossier_de_configuration_protege()
    {
        QVERIFY(QDir().mkpath(autostart()));
        // Readable and searchable but writable by no one, so the entry cannot be created in it.
        QVERIFY(QFile::setPermissions(autostart(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                                                       | QFile::ReadGroup | QFile::ExeGroup));
        // A temporary directory is open to its owner alone. When the test runs as root the
        // launcher runs as another user, who must be able to pass through here to reach the
        // protected folder.
        QVERIFY(QFile::setPermissions(maison.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther));
        const Resultat resultat = lance({QStringLiteral("oui"), QStringLiteral("/tmp")}, true);
        QCOMPARE(resultat.statut, 1);
        QCOMPARE(resultat.sortie, QString());
        QVERIFY2(resultat.erreurs.contains(QStringLiteral("impossible d'écrire")) && resultat.erreurs.contains(QStringLiteral("Accès au fichier refusé")),
                 qPrintable(resultat.erreurs));
        QVERIFY(!QFile::exists(entree()));
    }

    void commande_mal_formee_data()
    {
        // No argument, an unknown word, and one argument too many after a valid "oui".
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("rien") << QStringList{};
        QTest::newRow("peut-être") << QStringList{QStringLiteral("peut-être")};
        QTest::newRow("trop") << QStringList{QStringLiteral("oui"), QStringLiteral("/tmp"), QStringLiteral("/var")};
    }

    void commande_mal_formee()
    {
        QFETCH(QStringList, arguments);
        const Resultat resultat = lance(arguments);
        // Status 2 marks a malformed command, apart from the 1 of an entry that could not be
        // written.
        QCOMPARE(resultat.statut, 2);
        QVERIFY(resultat.erreurs.startsWith(QStringLiteral("usage : tavelorn --demarrage-automatique")));
        QVERIFY(!QFile::exists(entree()));
    }
};

} // namespace

TAV_TEST_NOYAU_MAIN(TestDemarrageAutomatique)
#include "test_demarrage_automatique.moc"
