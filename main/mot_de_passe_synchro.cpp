/*
 * Supplies the sync with its password and keeps the secret store in step with what the server
 * accepts. A request for a password goes to the store first, then to a dialog. A typed password is
 * used at once but waits in a_ranger_ until a sync ends without trouble, and only then goes into
 * the store. The account read by lit_le_compte is the key for the store, so it must be read before
 * the store is used.
 */
#include "main/mot_de_passe_synchro.h"

#include "session/synchro_du_bureau.h"
#include "storage/fichiers.h"
#include "sync/reglages_synchro.h"
#include "systeme/erreurs.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

#include <utility>

MotDePasseSynchro::MotDePasseSynchro(SynchroDuBureau& synchro, QWidget* fenetre)
    : QObject(fenetre), synchro_(synchro), fenetre_(fenetre)
{
    connect(&synchro_, &SynchroDuBureau::mot_de_passe_requis, this, &MotDePasseSynchro::trouve);
    connect(&synchro_, &SynchroDuBureau::etat_change, this, [this] {
        const SynchroDuBureau::Etat& etat = synchro_.etat();
        // A state met midway says nothing yet about the password.
        if (etat.en_cours)
            return;
        if (etat.mot_de_passe_refuse && !synchro_.a_un_mot_de_passe()) {
            // Dropped first, so that a refused password cannot be stored by a later success.
            a_ranger_.clear();
            refuse();
        } else if (!a_ranger_.isEmpty() && etat.raisons.isEmpty()) {
            // The exchange empties a_ranger_, so later state changes do not store the same
            // password again.
            coffre_.range(adresse_, utilisateur_, std::exchange(a_ranger_, {}), [](CoffreSecret::Reponse) {});
        }
    });
}

// Returns false when there are no settings or they cannot be read; adresse_ and utilisateur_ then
// keep their earlier values.
bool MotDePasseSynchro::lit_le_compte()
{
    try {
        const auto reglages = lit_reglages(chemin_donnee(nom_reglages_synchro));
        if (!reglages)
            return false;
        adresse_ = QString::fromStdString(reglages->adresse);
        utilisateur_ = QString::fromStdString(reglages->utilisateur);
        return true;
    } catch (const ErreurTavelorn&) {
        return false;
    }
}

void MotDePasseSynchro::choisi(const QString& mot_de_passe)
{
    synchro_.fixe_mot_de_passe(mot_de_passe);
    // Without a readable account there is no key to store the password under, so it serves from
    // memory only.
    if (lit_le_compte())
        a_ranger_ = mot_de_passe;
    synchro_.synchronise_maintenant();
}

void MotDePasseSynchro::oublie()
{
    synchro_.fixe_mot_de_passe({});
    // Uses the account last read, without going back to the settings. An empty address means none
    // was read, hence nothing to erase.
    if (!adresse_.isEmpty())
        coffre_.efface(adresse_, utilisateur_, [](CoffreSecret::Reponse) {});
}

// The store first, once; then the user, at start and whenever they ask for
// a sync, never again behind their back after they said no.
void MotDePasseSynchro::trouve(bool demande_de_l_utilisateur)
{
    if (!lit_le_compte())
        return;
    if (!coffre_lu_) {
        coffre_lu_ = true;
        coffre_.lit(adresse_, utilisateur_, [this](CoffreSecret::Reponse reponse, const QString& secret) {
            if (reponse == CoffreSecret::Reponse::fait && !secret.isEmpty()) {
                synchro_.fixe_mot_de_passe(secret);
                synchro_.synchronise_maintenant();
            } else {
                demande();
            }
        });
        return;
    }
    if (!demande_ || demande_de_l_utilisateur)
        demande();
}

// Asks even if the user was asked before, since demande_ is tested only in trouve. The stored copy
// goes first, or the next start would try it again.
void MotDePasseSynchro::refuse()
{
    coffre_.efface(adresse_, utilisateur_, [](CoffreSecret::Reponse) {});
    demande();
}

void MotDePasseSynchro::demande()
{
    // One box at a time; the one just answered may not be gone yet.
    for (const QInputDialog* ouverte : fenetre_->findChildren<QInputDialog*>(QStringLiteral("mot_de_passe_synchro")))
        if (ouverte->isVisible())
            return;
    // Set when the box is made, not when it is answered: after a cancel, only a sync the user asks
    // for brings it back through trouve.
    demande_ = true;
    auto* dialogue = new QInputDialog(fenetre_);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setObjectName(QStringLiteral("mot_de_passe_synchro"));
    dialogue->setWindowTitle(QStringLiteral("Synchronisation"));
    const QString compte = QStringLiteral("« %1 » sur %2").arg(utilisateur_, QUrl(adresse_).host());
    dialogue->setLabelText(synchro_.etat().mot_de_passe_refuse
                               ? QStringLiteral("Le serveur a refusé le mot de passe de %1.\nMot de passe :").arg(compte)
                               : QStringLiteral("Mot de passe de %1 :").arg(compte));
    dialogue->setTextEchoMode(QLineEdit::Password);
    dialogue->setOkButtonText(QStringLiteral("OK"));
    dialogue->setCancelButtonText(QStringLiteral("Annuler"));
    connect(dialogue, &QInputDialog::textValueSelected, this, [this](const QString& mot_de_passe) {
        // An empty entry counts as no answer: nothing is set and no sync starts.
        if (!mot_de_passe.isEmpty())
            choisi(mot_de_passe);
    });
    // From its own event, never inside the timer's slot that found no password.
    QTimer::singleShot(0, dialogue, [dialogue] { dialogue->open(); });
}
