#include "session/coffre_secret.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <chrono>

namespace {

const QString service = QStringLiteral("tavelorn");
// A Secret Service that holds its bus name but never replies would keep a
// job for D-Bus's own 25 seconds, or longer behind an unlock prompt.
constexpr std::chrono::seconds attente_maximale{5};

QString cle(const QString& adresse, const QString& utilisateur)
{
    return utilisateur + QLatin1Char('@') + adresse;
}

} // namespace

CoffreSecret::CoffreSecret(QObject* parent) : QObject(parent)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

void CoffreSecret::lit(const QString& adresse, const QString& utilisateur,
                       std::function<void(Reponse, const QString&)> reponse)
{
    const QString compte = cle(adresse, utilisateur);
    auto* travail = new QKeychain::ReadPasswordJob(service);
    travail->setKey(compte);
    lance(travail, [this, compte, reponse = std::move(reponse)](const QKeychain::Job* fini) {
        if (fini && fini->error() == QKeychain::NoError)
            reponse(Reponse::fait, static_cast<const QKeychain::ReadPasswordJob*>(fini)->textData());
        else if (fini && fini->error() == QKeychain::EntryNotFound)
            cherche_verrouille(compte, [reponse](bool verrouille) {
                reponse(verrouille ? Reponse::sans_coffre : Reponse::absent, {});
            });
        else
            reponse(Reponse::sans_coffre, {});
    });
}

void CoffreSecret::range(const QString& adresse, const QString& utilisateur, const QString& secret,
                         std::function<void(Reponse)> reponse)
{
    auto* travail = new QKeychain::WritePasswordJob(service);
    travail->setKey(cle(adresse, utilisateur));
    travail->setTextData(secret);
    lance(travail, [reponse = std::move(reponse)](const QKeychain::Job* fini) {
        reponse(fini && fini->error() == QKeychain::NoError ? Reponse::fait : Reponse::sans_coffre);
    });
}

void CoffreSecret::efface(const QString& adresse, const QString& utilisateur, std::function<void(Reponse)> reponse)
{
    const QString compte = cle(adresse, utilisateur);
    auto* travail = new QKeychain::DeletePasswordJob(service);
    travail->setKey(compte);
    lance(travail, [this, compte, reponse = std::move(reponse)](const QKeychain::Job* fini) {
        if (fini && (fini->error() == QKeychain::NoError || fini->error() == QKeychain::EntryNotFound))
            cherche_verrouille(compte, [reponse](bool verrouille) {
                reponse(verrouille ? Reponse::sans_coffre : Reponse::fait);
            });
        else
            reponse(Reponse::sans_coffre);
    });
}

// `fin` gets the finished job, or nothing when the wait ran out. The job has
// no parent and deletes itself when it finishes, never before: the store's
// library still calls into it after a timeout or after this object is gone.
void CoffreSecret::lance(QKeychain::Job* travail, std::function<void(const QKeychain::Job*)> fin)
{
    travail->setAutoDelete(true);
    auto* delai = new QTimer(this);
    delai->setSingleShot(true);
    connect(delai, &QTimer::timeout, delai, [delai, fin] {
        delai->deleteLater();
        fin(nullptr);
    });
    // The timer as context: a job finishing after the timeout reaches nobody.
    connect(travail, &QKeychain::Job::finished, delai, [delai, fin](QKeychain::Job* fini) {
        if (!delai->isActive())
            return;
        delai->stop();
        delai->deleteLater();
        fin(fini);
    });
    delai->start(attente_maximale);
    travail->start();
}

// QtKeychain takes a password in a locked keyring, whose unlock prompt was
// dismissed or could not appear, for no password at all, and its deletion
// for done. The Secret Service itself lists the locked items that match;
// when it does not answer, QtKeychain's word holds.
void CoffreSecret::cherche_verrouille(const QString& compte, std::function<void(bool)> suite)
{
    QDBusMessage recherche = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // The attributes QtKeychain files a password under.
    recherche << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("user"), compte},
                                                            {QStringLiteral("server"), service}});
    const int delai = int(std::chrono::milliseconds(attente_maximale).count());
    auto* attente = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(recherche, delai), this);
    connect(attente, &QDBusPendingCallWatcher::finished, this, [suite = std::move(suite)](QDBusPendingCallWatcher* fini) {
        fini->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> trouves = *fini;
        suite(!trouves.isError() && !trouves.argumentAt<1>().isEmpty());
    });
}
