#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace QKeychain {
class Job;
}

// The sync password of one account in the desktop's secret store, so that it
// never lies in a file. Every call returns at once and answers later, once,
// on this thread: the store may sit behind a locked keyring or a hung D-Bus
// service, and the desk must not freeze meanwhile. A store that has not
// answered within a few seconds counts as none, as do a locked keyring and
// any error, so the caller has one fallback: ask the user. Answers stop when
// this object goes.
class CoffreSecret : public QObject
{
    Q_OBJECT

public:
    enum class Reponse {
        fait,        // read: the secret is given; store and delete: done
        absent,      // read: the store holds nothing for the account
        sans_coffre, // no store usable now, or locked; nothing was kept or removed
    };

    explicit CoffreSecret(QObject* parent = nullptr);

    // The account is the server's address and the user's name there.
    void lit(const QString& adresse, const QString& utilisateur,
             std::function<void(Reponse, const QString& secret)> reponse);
    void range(const QString& adresse, const QString& utilisateur, const QString& secret,
               std::function<void(Reponse)> reponse);
    // Done too when there was nothing to delete.
    void efface(const QString& adresse, const QString& utilisateur, std::function<void(Reponse)> reponse);

private:
    void lance(QKeychain::Job* travail, std::function<void(const QKeychain::Job*)> fin);
    void cherche_verrouille(const QString& compte, std::function<void(bool)> suite);
};
