/*
 * Starts a real server process and hands tests its address. demarre finds the program, picks a
 * port, writes the settings where the server needs them, then polls until a TCP connection
 * succeeds. racine builds its URL from the port chosen there, so it is of use only after demarre
 * has returned an empty string. The destructor stops the process before the temporary folder goes.
 */
#pragma once

#include "tests/support/soutien_noyau.h"

#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>

// Real CalDAV servers for the tests, on 127.0.0.1 only, their collections in
// a folder of their own.

inline const QString alice = QStringLiteral("alice");
inline const QString mot_de_passe_alice = QStringLiteral("sel-de-guerande-1871");
inline const QString bob = QStringLiteral("bob");
inline const QString mot_de_passe_bob = QStringLiteral("fleur-de-sel-1907");

inline quint16 port_libre()
{
    // Port 0 lets the system choose. The listener closes on return, which frees the number for the
    // server to bind, so this is called just before the start.
    QTcpServer serveur;
    serveur.listen(QHostAddress::LocalHost, 0);
    return serveur.serverPort();
}

enum class Logiciel { radicale, xandikos };

// Radicale with two users, Xandikos open to anyone.
class ServeurReel
{
public:
    ~ServeurReel()
    {
        if (processus_.state() == QProcess::NotRunning)
            return;
        // A polite stop first, with five seconds to finish, then a kill. The last wait returns
        // once the process is gone, so nothing writes to the folder while it is removed.
        processus_.terminate();
        if (!processus_.waitForFinished(5000))
            processus_.kill();
        processus_.waitForFinished();
    }

    // Empty when it started, else why not.
    QString demarre(Logiciel logiciel)
    {
        const QString nom = logiciel == Logiciel::radicale ? QStringLiteral("radicale") : QStringLiteral("xandikos");
        const QString programme = QStandardPaths::findExecutable(nom);
        if (programme.isEmpty())
            return nom + QStringLiteral(" manque : bash setup/paquets.sh tests");
        port_ = port_libre();
        // Their logs stay out of the test's output, read only when a start fails.
        const QString journal = dossier_.filePath(QStringLiteral("journal"));
        processus_.setProcessChannelMode(QProcess::MergedChannels);
        // A test that dies leaves no server behind.
        processus_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Standard error is merged in, so this one file holds all that a failed start has to say.
        processus_.setStandardOutputFile(journal);
        if (logiciel == Logiciel::radicale)
            processus_.start(programme, {QStringLiteral("--config"), configure_radicale()});
        else
            processus_.start(programme, {QStringLiteral("--defaults"), QStringLiteral("-d"),
                                         dossier_.filePath(QStringLiteral("agendas")), QStringLiteral("-l"),
                                         QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_)});
        // The server needs time before it listens. A refused connection fails at once, so 200
        // tries with 50 ms between them give about 10 seconds; if each probe uses its full 100 ms,
        // about 30.
        for (int essai = 0; essai < 200; ++essai) {
            // A server that has already exited will never listen: its log is returned at once
            // instead of waiting out the tries.
            if (processus_.state() == QProcess::NotRunning)
                return nom + QStringLiteral(" s'est arrêté au démarrage : ") +
                       QString::fromUtf8(lit_fichier(journal));
            QTcpSocket sonde;
            sonde.connectToHost(QHostAddress::LocalHost, port_);
            if (sonde.waitForConnected(100))
                return {};
            QTest::qWait(50);
        }
        return nom + QStringLiteral(" n'écoute pas");
    }

    QUrl racine() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }

private:
    // Reads port_, so demarre must have set it before. Returns the path of the file to pass to
    // --config.
    QString configure_radicale()
    {
        const QString utilisateurs = dossier_.filePath(QStringLiteral("utilisateurs"));
        ecrit_fichier(utilisateurs, (alice + ':' + mot_de_passe_alice + '\n' + bob + ':' + mot_de_passe_bob + '\n').toUtf8());
        const QString configuration = dossier_.filePath(QStringLiteral("configuration"));
        // The port fills %1 first; the two paths then fill %2 and %3 in a single call, so a
        // percent sign in one path is not taken for a place to fill.
        ecrit_fichier(configuration, QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n"
                                                    "[auth]\ntype = htpasswd\nhtpasswd_filename = %2\n"
                                                    "htpasswd_encryption = plain\ndelay = 0\n"
                                                    "[rights]\ntype = owner_only\n"
                                                    "[storage]\nfilesystem_folder = %3\n"
                                                    "[logging]\nlevel = warning\n")
                                         .arg(port_)
                                         .arg(utilisateurs, dossier_.filePath(QStringLiteral("agendas")))
                                         .toUtf8());
        return configuration;
    }

    // Declared before the process, hence destroyed after it.
    QTemporaryDir dossier_;
    QProcess processus_;
    quint16 port_ = 0;
};

