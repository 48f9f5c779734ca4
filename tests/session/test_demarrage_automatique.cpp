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

// What one finished run of the launcher left, as lance() returns it. The two streams are kept
// apart and decoded as UTF-8, so a test can ask for one to be empty while it searches the other.
struct Resultat
{
    int statut;
    QString sortie;
    QString erreurs;
};

// The state shared by the tests is on disk, under maison: init() empties it, lance() lets the
// launcher write there, and the helpers below read back what it wrote.
class TestDemarrageAutomatique : public QObject
{
    Q_OBJECT

    QTemporaryDir maison;

    // Must name the same "config" folder that lance() passes as XDG_CONFIG_HOME, or the helpers
    // would look where the launcher does not write.
    QString autostart() const { return maison.filePath(QStringLiteral("config/autostart")); }
    // Hidden files count, so a leftover dot file fails the size checks. A folder that does not
    // exist gives an empty list, which lets tests ask for "no entry" before anything was created.
    QStringList entrees() const { return QDir(autostart()).entryList(QDir::Files | QDir::Hidden); }
    // The one entry there is.
    QString entree() const
    {
        const QStringList noms = entrees();
        // QCOMPARE leaves a function with a bare return, which one that returns a string cannot
        // do; hence qFatal, which ends the whole test program.
        if (noms.size() != 1)
            qFatal("%d entrées au lieu d'une", int(noms.size()));
        return autostart() + QLatin1Char('/') + noms.first();
    }
    // The entries whose command names `dossier`.
    int entrees_du_dossier(const QString& dossier) const
    {
        // The space, the quotes and the line end tie the match to the last argument of a line:
        // "/x/premier" does not match an entry for "/x/premier/". The path goes in unescaped, so
        // this suits plain paths, without the characters that an Exec line escapes.
        int nombre = 0;
        for (const QString& nom : entrees())
            nombre += QString::fromUtf8(lit_fichier(autostart() + QLatin1Char('/') + nom)).contains(QStringLiteral(" \"%1\"\n").arg(dossier));
        return nombre;
    }

    // As an ordinary user when the test runs as root: modes only bind users.
    Resultat lance(const QStringList& arguments, bool utilisateur = false)
    {
        QProcess processus;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // All three are replaced because an XDG_CONFIG_HOME or XDG_DATA_HOME inherited from the
        // session would take precedence over HOME and lead the launcher to the user's own folders.
        env.insert(QStringLiteral("HOME"), maison.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), maison.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), maison.filePath(QStringLiteral("donnees")));
        processus.setProcessEnvironment(env);
        QStringList commande = QStringList{QStringLiteral(LANCEUR), QStringLiteral("--demarrage-automatique")} + arguments;
        // Changing identity takes root's rights, so the prefix is added for root alone; any other
        // user is already bound by the modes and runs the command as it is.
        if (utilisateur && ::geteuid() == 0)
            commande = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                   QStringLiteral("--clear-groups")} + commande;
        // start() takes the list by reference, so it sees the arguments without the program name,
        // in whichever order the two expressions are evaluated.
        processus.start(commande.takeFirst(), commande);
        // Also false when the program could not be started, for instance when setpriv is missing.
        if (!processus.waitForFinished(30000))
            qFatal("le lanceur ne finit pas");
        return {processus.exitCode(), QString::fromUtf8(processus.readAllStandardOutput()),
                QString::fromUtf8(processus.readAllStandardError())};
    }

private slots:
    void init()
    {
        // The folder itself goes too, hence the mkpath after it. This also clears the modes that
        // dossier_de_configuration_protege() sets.
        QDir(maison.path()).removeRecursively();
        QDir().mkpath(maison.path());
    }

    // Written twice, one entry, that the validator accepts and whose command
    // names the launcher and the folder, quoted as the format asks; the
    // folder itself is not made.
    void oui_deux_fois_une_entree()
    {
        const QString dossier = maison.filePath(QStringLiteral("journal \"perso\" $HOME 100% é"));
        for (int fois = 0; fois < 2; ++fois) {
            const Resultat resultat = lance({QStringLiteral("oui"), dossier});
            QCOMPARE(resultat.statut, 0);
            // One line end: the launcher says what it did in a single line, the second time as
            // well.
            QCOMPARE(resultat.sortie.count(QLatin1Char('\n')), 1);
            QVERIFY2(resultat.sortie.startsWith(QStringLiteral("Tavelorn s'ouvrira avec la session")), qPrintable(resultat.sortie));
        }
        QCOMPARE(entrees().size(), 1);
        QVERIFY2(entrees().first().startsWith(QStringLiteral("fr.tavelorn.Tavelorn-")), qPrintable(entrees().first()));
        QProcess validateur;
        validateur.start(QStringLiteral("desktop-file-validate"), {entree()});
        QVERIFY(validateur.waitForFinished(30000));
        QVERIFY2(validateur.exitCode() == 0, validateur.readAllStandardOutput().constData());
        // In the file, each inner quote and the dollar sign follow two backslashes: one from
        // quoting the argument, doubled because an entry's string value has its own escapes. The
        // percent sign is doubled since a single one starts a field code. The é stays as it is.
        const QString attendu = QStringLiteral("Exec=\"%1\" \"%2/journal \\\\\"perso\\\\\" \\\\$HOME 100%% é\"\n")
                                    .arg(QFileInfo(QStringLiteral(LANCEUR)).canonicalFilePath(), maison.path());
        QVERIFY2(QString::fromUtf8(lit_fichier(entree())).contains(attendu), lit_fichier(entree()).constData());
        QVERIFY(!QFileInfo::exists(dossier));
        // Nor is the default data folder made when another folder is named.
        QVERIFY(!QFileInfo::exists(maison.filePath(QStringLiteral("donnees"))));
    }

    void non_retire_l_entree()
    {
        QCOMPARE(lance({QStringLiteral("oui")}).statut, 0);
        QCOMPARE(entrees().size(), 1);
        Resultat resultat = lance({QStringLiteral("non")});
        QCOMPARE(resultat.statut, 0);
        // Neither command named a folder, so both mean the default one: tavelorn under the
        // XDG_DATA_HOME set by lance().
        const QString dossier = maison.filePath(QStringLiteral("donnees/tavelorn"));
        QVERIFY2(resultat.sortie.startsWith(QStringLiteral("Tavelorn ne s'ouvrira plus avec la session sur le dossier « %1 »").arg(dossier)),
                 qPrintable(resultat.sortie));
        QVERIFY(entrees().isEmpty());
        // Removing what is not there is no error: the status stays 0 and only the sentence
        // differs.
        resultat = lance({QStringLiteral("non")});
        QCOMPARE(resultat.statut, 0);
        QCOMPARE(resultat.sortie,
                 QStringLiteral("Tavelorn ne s'ouvrait pas avec la session sur le dossier « %1 » : rien à retirer.\n").arg(dossier));
    }

    // Two diaries open with the session, each through its own entry, and
    // each is taken off alone, whatever path names it.
    void une_entree_par_dossier()
    {
        const QString premier = maison.filePath(QStringLiteral("premier"));
        const QString second = maison.filePath(QStringLiteral("second"));
        QCOMPARE(lance({QStringLiteral("oui"), premier}).statut, 0);
        const Resultat resultat = lance({QStringLiteral("oui"), second});
        QCOMPARE(resultat.statut, 0);
        QVERIFY2(resultat.sortie.contains(QStringLiteral("« %1 »").arg(second)), qPrintable(resultat.sortie));
        QCOMPARE(entrees().size(), 2);
        QCOMPARE(entrees_du_dossier(premier), 1);
        QCOMPARE(entrees_du_dossier(second), 1);
        // A trailing slash names the same folder, so its entry is written again and the count
        // stays at 2.
        QCOMPARE(lance({QStringLiteral("oui"), premier + QStringLiteral("/")}).statut, 0);
        QCOMPARE(entrees().size(), 2);
        // The folder was never created, so this path cannot be matched by resolving it on disk; it
        // has to be reduced as text.
        QCOMPARE(lance({QStringLiteral("non"), premier + QStringLiteral("/../premier")}).statut, 0);
        QCOMPARE(entrees().size(), 1);
        QCOMPARE(entrees_du_dossier(second), 1);
    }

    // The single entry of earlier versions stands for its own folder only.
    void ancienne_entree()
    {
        const QString premier = maison.filePath(QStringLiteral("premier"));
        QVERIFY(QDir().mkpath(autostart()));
        // Written by hand under the name without a suffix, which the launcher no longer gives to
        // its entries.
        const QString ancienne = autostart() + QStringLiteral("/fr.tavelorn.Tavelorn.desktop");
        QFile fichier(ancienne);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Tavelorn\nExec=\"/usr/bin/tavelorn\" \"%1\"\n")
                          .arg(premier).toUtf8());
        fichier.close();
        QCOMPARE(lance({QStringLiteral("non"), maison.filePath(QStringLiteral("second"))}).statut, 0);
        QVERIFY(QFile::exists(ancienne));
        // Turning autostart on for the folder of the old entry replaces that entry; were both
        // kept, the diary would open twice.
        QCOMPARE(lance({QStringLiteral("oui"), premier}).statut, 0);
        QVERIFY(!QFile::exists(ancienne));
        QCOMPARE(entrees_du_dossier(premier), 1);
    }

    void dossier_de_configuration_protege()
    {
        QVERIFY(QDir().mkpath(autostart()));
        QVERIFY(QFile::setPermissions(autostart(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                                                       | QFile::ReadGroup | QFile::ExeGroup));
        // The other user must be able to pass through the home, so that the refusal comes from the
        // autostart folder, which nobody may write to, and not from a folder above it.
        QVERIFY(QFile::setPermissions(maison.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther));
        const Resultat resultat = lance({QStringLiteral("oui"), QStringLiteral("/tmp")}, true);
        // 1 is a well-formed command that failed; commande_mal_formee() expects 2 for one that was
        // not understood.
        QCOMPARE(resultat.statut, 1);
        QCOMPARE(resultat.sortie, QString());
        QVERIFY2(resultat.erreurs.contains(QStringLiteral("impossible d'écrire")) && resultat.erreurs.contains(QStringLiteral("Accès au fichier refusé")),
                 qPrintable(resultat.erreurs));
        QVERIFY(entrees().isEmpty());
    }

    void commande_mal_formee_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // No word, an unknown word and one argument too many: all three must get the usage line
        // and leave no entry.
        QTest::newRow("rien") << QStringList{};
        QTest::newRow("peut-être") << QStringList{QStringLiteral("peut-être")};
        QTest::newRow("trop") << QStringList{QStringLiteral("oui"), QStringLiteral("/tmp"), QStringLiteral("/var")};
    }

    void commande_mal_formee()
    {
        QFETCH(QStringList, arguments);
        const Resultat resultat = lance(arguments);
        QCOMPARE(resultat.statut, 2);
        QVERIFY(resultat.erreurs.startsWith(QStringLiteral("usage : tavelorn --demarrage-automatique")));
        QVERIFY(entrees().isEmpty());
    }
};

} // namespace

TAV_TEST_NOYAU_MAIN(TestDemarrageAutomatique)
#include "test_demarrage_automatique.moc"
