#include "session/coffre_secret.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <sys/prctl.h>

// The secret store as a desktop has it: a session bus of the test's own (never
// the user's) and gnome-keyring on it, its keyring and every configuration
// folder of this process in a temporary home.

namespace {

using Reponse = CoffreSecret::Reponse;

const QString adresse = QStringLiteral("http://127.0.0.1:5232/alice/");
const QString utilisateur = QStringLiteral("alice");
const QString secret = QStringLiteral("Vergé-d'Arches-1838");
const QString nom_du_service_secret = QStringLiteral("org.freedesktop.secrets");

QString racine()
{
    static QTemporaryDir dossier;
    return dossier.path();
}

QString chemin(const QString& nom)
{
    return racine() + QLatin1Char('/') + nom;
}

// A bus that starts nothing on demand: only what the test runs is on it.
QString configuration_du_bus()
{
    return QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig><type>session</type><listen>unix:path=%1</listen>\n"
                          "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
        .arg(chemin(QStringLiteral("bus")));
}

void finit_avec_le_test(QProcess& processus)
{
    processus.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

void arrete(QProcess& processus)
{
    if (processus.state() == QProcess::NotRunning)
        return;
    processus.kill();
    processus.waitForFinished();
}

bool service_secret_present()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(nom_du_service_secret);
}

// What another client of the store sees for the account: the attributes are
// the ones QtKeychain files a password under.
QByteArray vu_par_secret_tool()
{
    QProcess outil;
    outil.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("tavelorn"),
                                                QStringLiteral("user"), utilisateur + QLatin1Char('@') + adresse});
    outil.waitForFinished();
    return outil.readAllStandardOutput();
}

// The answer's name once it came, so that a failure says which.
QString attends(const std::optional<Reponse>& reponse)
{
    if (!QTest::qWaitFor([&] { return reponse.has_value(); }, 20000))
        return QStringLiteral("pas de réponse");
    switch (*reponse) {
    case Reponse::fait: return QStringLiteral("fait");
    case Reponse::absent: return QStringLiteral("absent");
    case Reponse::sans_coffre: return QStringLiteral("sans coffre");
    }
    return {};
}

// Every regular file below `dossier` whose bytes hold `octets`.
QStringList fichiers_contenant(const QString& dossier, const QByteArray& octets)
{
    QStringList trouves;
    QDirIterator fichiers(dossier, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (fichiers.hasNext()) {
        QFile fichier(fichiers.next());
        if (fichier.open(QIODevice::ReadOnly) && fichier.readAll().contains(octets))
            trouves << fichier.fileName();
    }
    return trouves;
}

} // namespace

class TestCoffreSecret : public QObject
{
    Q_OBJECT

private:
    // The keyring unlocked with its own password, as a login does.
    void demarre_le_trousseau()
    {
        QDir().mkpath(chemin(QStringLiteral("execution")));
        QFile::setPermissions(chemin(QStringLiteral("execution")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("XDG_RUNTIME_DIR"), chemin(QStringLiteral("execution")));
        trousseau_.setProcessEnvironment(environnement);
        trousseau_.setProcessChannelMode(QProcess::MergedChannels);
        trousseau_.setStandardOutputFile(chemin(QStringLiteral("journal-trousseau")));
        finit_avec_le_test(trousseau_);
        trousseau_.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                                     QStringLiteral("--unlock")});
        QVERIFY(trousseau_.waitForStarted());
        trousseau_.write("clef-du-trousseau");
        trousseau_.closeWriteChannel();
        QTRY_VERIFY2_WITH_TIMEOUT(service_secret_present(), lit_journal().constData(), 20000);
    }

    QByteArray lit_journal() const
    {
        QFile journal(chemin(QStringLiteral("journal-trousseau")));
        return journal.open(QIODevice::ReadOnly) ? journal.readAll() : QByteArray();
    }

    QString lit(QString& lu)
    {
        std::optional<Reponse> reponse;
        coffre_.lit(adresse, utilisateur, [&](Reponse r, const QString& s) {
            reponse = r;
            lu = s;
        });
        return attends(reponse);
    }

    QString range()
    {
        std::optional<Reponse> reponse;
        coffre_.range(adresse, utilisateur, secret, [&](Reponse r) { reponse = r; });
        return attends(reponse);
    }

    QString efface()
    {
        std::optional<Reponse> reponse;
        coffre_.efface(adresse, utilisateur, [&](Reponse r) { reponse = r; });
        return attends(reponse);
    }

private slots:
    void initTestCase()
    {
        for (const char* programme : {"dbus-daemon", "gnome-keyring-daemon", "secret-tool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(programme)).isEmpty())
                QSKIP(qPrintable(QString::fromLatin1(programme)
                                 + QStringLiteral(" manque (bash setup/paquets.sh tests) : le coffre n'est pas essayé")));
        }
        QFile configuration(chemin(QStringLiteral("bus.conf")));
        QVERIFY(configuration.open(QIODevice::WriteOnly));
        configuration.write(configuration_du_bus().toUtf8());
        configuration.close();
        finit_avec_le_test(bus_);
        bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configuration.fileName(),
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY(bus_.waitForStarted());
        // The address printed means the bus listens.
        QTRY_VERIFY_WITH_TIMEOUT(bus_.canReadLine(), 20000);
        QVERIFY(!service_secret_present());
        // One keyring for the whole run: the store's library keeps the session
        // it opened with the first service it met, which a restarted one
        // would not know.
        demarre_le_trousseau();
    }

    void cleanupTestCase()
    {
        arrete(trousseau_);
        arrete(bus_);
    }

    void range_lit_puis_efface()
    {
        QCOMPARE(range(), QStringLiteral("fait"));
        QString lu;
        QCOMPARE(lit(lu), QStringLiteral("fait"));
        QCOMPARE(lu, secret);
        QCOMPARE(QString::fromUtf8(vu_par_secret_tool()), secret);

        // In the store only: neither the data folder, nor any configuration,
        // nor the keyring's own file holds it in the clear.
        const QString trousseau = chemin(QStringLiteral("donnees/keyrings/login.keyring"));
        QVERIFY2(QFileInfo(trousseau).size() > 0, qPrintable(trousseau));
        QCOMPARE(fichiers_contenant(racine(), secret.toUtf8()), QStringList());
        QCOMPARE(fichiers_contenant(QDir::currentPath(), secret.toUtf8()), QStringList());

        QCOMPARE(efface(), QStringLiteral("fait"));
        QCOMPARE(lit(lu), QStringLiteral("absent"));
        QVERIFY(lu.isEmpty());
        QCOMPARE(vu_par_secret_tool(), QByteArray());
        // Deleting what is not there leaves the same state: done.
        QCOMPARE(efface(), QStringLiteral("fait"));
    }

    // Locked, the keyring wants its password through a prompt that cannot
    // appear here, as when the user dismisses it.
    void trousseau_verrouille()
    {
        QCOMPARE(range(), QStringLiteral("fait"));
        // A bare call: an interface object would introspect the service and
        // keep what it learnt in Qt's cache, which the leak check reports.
        QDBusMessage appel = QDBusMessage::createMethodCall(nom_du_service_secret, QStringLiteral("/org/freedesktop/secrets"),
                                                            QStringLiteral("org.freedesktop.Secret.Service"),
                                                            QStringLiteral("Lock"));
        const QList<QDBusObjectPath> trousseaux{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))};
        appel << QVariant::fromValue(trousseaux);
        const QDBusMessage verrou = QDBusConnection::sessionBus().call(appel);
        QVERIFY2(verrou.type() == QDBusMessage::ReplyMessage, qPrintable(verrou.errorMessage()));
        QString lu = QStringLiteral("rien");
        QCOMPARE(lit(lu), QStringLiteral("sans coffre"));
        QVERIFY(lu.isEmpty());
        QCOMPARE(range(), QStringLiteral("sans coffre"));
        QCOMPARE(efface(), QStringLiteral("sans coffre"));
    }

    // In this order, to the same keyring: frozen, it holds its name and
    // each call waits for a reply that never comes; killed, the bus has no
    // Secret Service left.
    void sans_coffre_utilisable_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("service qui ne répond plus") << SIGSTOP;
        QTest::newRow("aucun service sur le bus") << SIGKILL;
    }

    void sans_coffre_utilisable()
    {
        QFETCH(int, signal);
        QCOMPARE(::kill(pid_t(trousseau_.processId()), signal), 0);
        if (signal == SIGKILL)
            QTRY_VERIFY_WITH_TIMEOUT(!service_secret_present(), 20000);
        QString lu = QStringLiteral("rien");
        QCOMPARE(lit(lu), QStringLiteral("sans coffre"));
        QVERIFY(lu.isEmpty());
        QCOMPARE(range(), QStringLiteral("sans coffre"));
        QCOMPARE(efface(), QStringLiteral("sans coffre"));
    }

private:
    QProcess bus_;
    QProcess trousseau_;
    CoffreSecret coffre_;
};

int main(int argc, char** argv)
{
    // Before anything reaches for a session bus: this process knows only the
    // test's own, and keeps its configuration in the temporary home.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + chemin(QStringLiteral("bus"))));
    qputenv("HOME", QFile::encodeName(racine()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(chemin(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(chemin(QStringLiteral("donnees"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(chemin(QStringLiteral(".cache"))));
    // Any desktop's name would steer QtKeychain to that desktop's own wallet.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    qunsetenv("KDE_FULL_SESSION");
    QCoreApplication application(argc, argv);
    TestCoffreSecret test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_coffre_secret.moc"
