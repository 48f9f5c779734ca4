#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalSocket;
#include <functional>

// One desk per data folder: two desks on one folder would ring every alarm
// twice and refuse each other's saves. The desk of a folder holds a lock
// named after the folder's real path, in the user's runtime directory, and
// listens beside it; a later launch on the same folder finds the lock held,
// hands its launch token to the desk and ends. A desk that died leaves a lock
// no live process holds and a socket nobody listens on: both are replaced.
class BureauUnique : public QObject
{
    Q_OBJECT

public:
    // `dossier`: the data folder, any path to it.
    explicit BureauUnique(const QString& dossier, QObject* parent = nullptr);

    // True when this process is the folder's desk from now on. False when
    // the folder's desk took the launch's token and comes forward: this
    // launch is done. Throws std::runtime_error (French) when neither can be.
    bool prend_la_place(const std::function<QByteArray()>& jeton);

signals:
    // Another launch on this folder, with its launch token.
    void relance(const QByteArray& jeton);

private:
    bool ecoute();
    bool confie_au_bureau(const QByteArray& jeton);
    void recoit(QLocalSocket* appel);

    QString chemin_;
    QLockFile verrou_;
    QLocalServer serveur_;
};
