#include "platform/bureau_unique.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <optional>
#include <stdexcept>

namespace {

// Long enough for a desk still starting up (its windows are being made
// before it answers), short enough that a launch never seems to hang.
constexpr int attente_ms = 5000;
constexpr char reponse[] = "ok\n";

// The real path names the folder: through a link or a relative path it is
// still the same diary.
QString chemin_du_bureau(const QString& dossier)
{
    const QFileInfo info(dossier);
    const QString reel = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray empreinte = QCryptographicHash::hash(QFile::encodeName(reel), QCryptographicHash::Sha256).toHex();
    QString repertoire = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (repertoire.isEmpty())
        repertoire = QDir::tempPath();
    return repertoire + QStringLiteral("/tavelorn-") + QString::fromLatin1(empreinte.left(24));
}

} // namespace

BureauUnique::BureauUnique(const QString& dossier, QObject* parent)
    : QObject(parent), chemin_(chemin_du_bureau(dossier)), verrou_(chemin_ + QStringLiteral(".verrou"))
{
    // Only a dead holder makes the lock stale, however long the desk runs.
    verrou_.setStaleLockTime(0);
    connect(&serveur_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* appel = serveur_.nextPendingConnection())
            recoit(appel);
    });
}

bool BureauUnique::prend_la_place(const std::function<QByteArray()>& jeton)
{
    std::optional<QByteArray> jeton_lu;
    const QDeadlineTimer delai(attente_ms);
    while (!delai.hasExpired()) {
        if (verrou_.tryLock(0))
            return ecoute();
        // Held: a desk runs, or is starting and not yet listening.
        if (verrou_.error() == QLockFile::LockFailedError) {
            if (!jeton_lu)
                jeton_lu = jeton();
            if (confie_au_bureau(*jeton_lu))
                return false;
        }
        if (verrou_.error() == QLockFile::PermissionError)
            break;
        QThread::msleep(50);
    }
    throw std::runtime_error("le bureau déjà ouvert sur ce dossier ne répond pas, et aucun autre ne peut s'ouvrir");
}

bool BureauUnique::ecoute()
{
    const QString socle = chemin_ + QStringLiteral(".socle");
    // What a killed desk left; the lock says nobody listens there any more.
    QLocalServer::removeServer(socle);
    serveur_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!serveur_.listen(socle))
        throw std::runtime_error(("le bureau ne peut attendre les lancements suivants : "
                                  + serveur_.errorString()).toStdString());
    return true;
}

bool BureauUnique::confie_au_bureau(const QByteArray& jeton)
{
    QLocalSocket appel;
    appel.connectToServer(chemin_ + QStringLiteral(".socle"));
    if (!appel.waitForConnected(500))
        return false;
    appel.write(jeton + '\n');
    if (!appel.waitForBytesWritten(500))
        return false;
    QByteArray recu;
    const QDeadlineTimer delai(attente_ms);
    while (!recu.endsWith('\n') && appel.waitForReadyRead(int(delai.remainingTime())))
        recu += appel.readAll();
    return recu == reponse;
}

void BureauUnique::recoit(QLocalSocket* appel)
{
    connect(appel, &QLocalSocket::disconnected, appel, &QObject::deleteLater);
    connect(appel, &QLocalSocket::readyRead, this, [this, appel] {
        if (!appel->canReadLine())
            return;
        const QByteArray jeton = appel->readLine().chopped(1);
        emit relance(jeton);
        appel->write(reponse);
        appel->flush();
    });
}
