#include "session/bureau_unique.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Long enough for a desk still starting up (its windows are being made
// before it answers), short enough that a launch never seems to hang.
constexpr int attente_ms = 5000;
constexpr char reponse[] = "ok\n";
// Never a launch token: those are startup ids, or empty.
constexpr char demande_de_synchro[] = "\tsynchroniser";

// Where Qt looks without a usable XDG_RUNTIME_DIR.
QString dossier_d_execution_de_qt()
{
    const passwd* utilisateur = ::getpwuid(::geteuid());
    return QDir::tempPath() + QStringLiteral("/runtime-")
        + (utilisateur ? QString::fromLocal8Bit(utilisateur->pw_name) : QString::number(::geteuid()));
}

// A folder others may write into would let them answer for the desk, or
// hold its lock: only the user's own, closed to everyone else, will do.
// Returns what is wrong with it, or nothing.
QString defaut_du_dossier_d_execution(const QString& dossier)
{
    struct stat etat{};
    if (::lstat(QFile::encodeName(dossier).constData(), &etat) != 0)
        return QStringLiteral("« %1 » n'existe pas et ne peut être créé").arg(dossier);
    if (S_ISLNK(etat.st_mode))
        return QStringLiteral("« %1 » est un lien, non un dossier").arg(dossier);
    if (!S_ISDIR(etat.st_mode))
        return QStringLiteral("« %1 » n'est pas un dossier").arg(dossier);
    if (etat.st_uid != ::geteuid())
        return QStringLiteral("« %1 » appartient à un autre utilisateur").arg(dossier);
    if ((etat.st_mode & 077) != 0)
        return QStringLiteral("« %1 » est ouvert à d'autres utilisateurs (droits %2)")
            .arg(dossier, QString::number(etat.st_mode & 07777, 8));
    return {};
}

// QLockFile tells no cause beyond "permission": a full folder is the other
// one a user can mend.
QString cause_du_verrou(const QLockFile& verrou, const QString& dossier)
{
    if (verrou.error() == QLockFile::PermissionError)
        return QStringLiteral("écriture refusée");
    struct statvfs etat{};
    if (::statvfs(QFile::encodeName(dossier).constData(), &etat) == 0 && (etat.f_bavail == 0 || etat.f_favail == 0))
        return QStringLiteral("le dossier est plein");
    return QStringLiteral("erreur inattendue");
}

QString cause_de_l_ecoute(const QLocalServer& serveur)
{
    switch (serveur.serverError()) {
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("accès refusé");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("ressources épuisées");
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("adresse déjà prise");
    default:
        return serveur.errorString();
    }
}

} // namespace

BureauUnique::BureauUnique(const QString& dossier, QObject* parent) : QObject(parent)
{
    QString execution = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (execution.isEmpty())
        execution = dossier_d_execution_de_qt();
    if (const QString defaut = defaut_du_dossier_d_execution(execution); !defaut.isEmpty()) {
        faille_ = QStringLiteral("aucun dossier d'exécution privé, ") + defaut;
        return;
    }
    // The real path names the folder: through a link or a relative path it
    // is still the same diary.
    const QFileInfo info(dossier);
    const QString reel = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray empreinte = QCryptographicHash::hash(QFile::encodeName(reel), QCryptographicHash::Sha256).toHex();
    chemin_ = execution + QStringLiteral("/tavelorn-") + QString::fromLatin1(empreinte.left(24));
    verrou_ = std::make_unique<QLockFile>(chemin_ + QStringLiteral(".verrou"));
    // Only a dead holder makes the lock stale, however long the desk runs.
    verrou_->setStaleLockTime(0);
    connect(&serveur_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* appel = serveur_.nextPendingConnection())
            recoit(appel);
    });
}

bool BureauUnique::prend_la_place(const std::function<QByteArray()>& jeton)
{
    if (!verrou_)
        return true;
    std::optional<QByteArray> jeton_lu;
    const QDeadlineTimer delai(attente_ms);
    do {
        if (verrou_->tryLock(0))
            return true;
        if (verrou_->error() != QLockFile::LockFailedError) {
            const QString dossier = QFileInfo(chemin_).path();
            faille_ = QStringLiteral("le verrou du bureau ne peut être posé dans « %1 » : %2")
                          .arg(dossier, cause_du_verrou(*verrou_, dossier));
            return true;
        }
        // Held: a desk runs, or is starting and not yet listening.
        if (!jeton_lu)
            jeton_lu = jeton();
        if (confie_au_bureau(*jeton_lu))
            return false;
        QThread::msleep(50);
    } while (!delai.hasExpired());
    faille_ = QStringLiteral("le bureau déjà ouvert sur ce dossier ne répond pas");
    return true;
}

bool BureauUnique::prend_sans_bureau()
{
    return !verrou_ || verrou_->tryLock(0) || verrou_->error() != QLockFile::LockFailedError;
}

void BureauUnique::ecoute()
{
    if (!verrou_ || !verrou_->isLocked())
        return;
    const QString socle = chemin_ + QStringLiteral(".socle");
    QString cause;
    if (QFile::encodeName(socle).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        cause = QStringLiteral("chemin trop long pour une prise locale");
    } else {
        // What a killed desk left; the lock says nobody listens there any more.
        QLocalServer::removeServer(socle);
        serveur_.setSocketOptions(QLocalServer::UserAccessOption);
        if (serveur_.listen(socle))
            return;
        cause = cause_de_l_ecoute(serveur_);
    }
    faille_ = QStringLiteral("le bureau ne peut attendre les lancements suivants sur « %1 » : %2").arg(socle, cause);
    // A later launch finds no lock in its way and opens at once, rather than
    // wait for an answer that cannot come.
    verrou_->unlock();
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
        const QByteArray ligne = appel->readLine().chopped(1);
        if (ligne == demande_de_synchro) {
            emit synchronisation_demandee(appel);
            return;
        }
        transmet(ligne);
        appel->write(reponse);
        appel->flush();
    });
}

std::optional<BureauUnique::FinDeSynchro> BureauUnique::fait_synchroniser_le_bureau()
{
    if (!verrou_)
        return std::nullopt;
    QLocalSocket appel;
    appel.connectToServer(chemin_ + QStringLiteral(".socle"));
    if (!appel.waitForConnected(attente_ms))
        return std::nullopt;
    appel.write(QByteArray(demande_de_synchro) + '\n');
    // As long as the desk's run lasts: a first sync of years takes minutes.
    FinDeSynchro fin;
    for (;;) {
        while (!appel.canReadLine())
            if (!appel.waitForReadyRead(-1))
                return std::nullopt;
        const QString ligne = QString::fromUtf8(appel.readLine()).chopped(1);
        if (ligne.startsWith(QLatin1String("raison\t"))) {
            fin.raisons << ligne.mid(7);
        } else if (ligne.startsWith(QLatin1String("code\t"))) {
            fin.code = ligne.mid(5).toInt();
            return fin;
        }
    }
}

void BureauUnique::repond_a_la_synchro(QLocalSocket* appel, const FinDeSynchro& fin)
{
    for (const QString& raison : fin.raisons)
        appel->write("raison\t" + raison.toUtf8() + '\n');
    appel->write("code\t" + QByteArray::number(fin.code) + '\n');
    appel->flush();
}

// The launch was answered: it has ended, and its token must not be lost
// while the desk is still being made.
void BureauUnique::transmet(const QByteArray& jeton)
{
    if (pret_)
        emit relance(jeton);
    else
        en_attente_ << jeton;
}

void BureauUnique::bureau_pret()
{
    pret_ = true;
    for (const QByteArray& jeton : std::exchange(en_attente_, {}))
        emit relance(jeton);
}
