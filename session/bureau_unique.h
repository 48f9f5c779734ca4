#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLocalSocket;

// One desk per data folder: two desks on one folder would ring every alarm
// twice and refuse each other's saves. The desk of a folder holds a lock
// named after the folder's real path, in the user's private runtime
// directory, and listens beside it; a later launch on the same folder finds
// the lock held, hands its launch token to the desk and ends. A desk that
// died leaves a lock no live process holds and a socket nobody listens on:
// both are replaced. Only a desk that answers takes a launch over: whatever
// else goes wrong, the launch opens its desk, and says why another may open.
class BureauUnique : public QObject
{
    Q_OBJECT

public:
    // `dossier`: the data folder, any path to it.
    explicit BureauUnique(const QString& dossier, QObject* parent = nullptr);

    // True when this process is to be the folder's desk. False when the
    // folder's desk took the launch's token and comes forward: this launch
    // is done. Needs no application object: a launch that is handed over
    // ends before any display or font is touched.
    bool prend_la_place(const std::function<QByteArray()>& jeton);

    // For a run without a desk (the sync of the command line): takes the
    // folder's lock, so that no desk opens on the folder meanwhile. False
    // when a desk holds it.
    bool prend_sans_bureau();

    // The sync of the command line, asked of the folder's open desk: the
    // code and reasons of the run it made; nothing when no desk answered.
    struct FinDeSynchro
    {
        int code = 1;
        QStringList raisons;
    };
    std::optional<FinDeSynchro> fait_synchroniser_le_bureau();
    // The desk's answer to such a demand, once its run ended.
    static void repond_a_la_synchro(QLocalSocket* appel, const FinDeSynchro& fin);

    // The desk listens for later launches; once the application object
    // exists, since its event loop is what answers them.
    void ecoute();

    // Why a later launch on the folder may open a second desk (French, no
    // final full stop); empty when it cannot.
    const QString& faille() const { return faille_; }

    // The desk is shown: the launches that came while it started, then
    // every later one, are given to `relance`.
    void bureau_pret();

signals:
    // Another launch on this folder, with its launch token.
    void relance(const QByteArray& jeton);
    // The command line asks for a sync; answered by repond_a_la_synchro.
    void synchronisation_demandee(QLocalSocket* appel);

private:
    bool confie_au_bureau(const QByteArray& jeton);
    void recoit(QLocalSocket* appel);
    void transmet(const QByteArray& jeton);

    // Empty without a private runtime directory.
    QString chemin_;
    std::unique_ptr<QLockFile> verrou_;
    QLocalServer serveur_;
    QString faille_;
    bool pret_ = false;
    QByteArrayList en_attente_;
};
