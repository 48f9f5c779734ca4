/*
 * Runs the two command-line sync commands: one sets a data folder up for a CalDAV server, the
 * other synchronises it. Both check their arguments first, then fix the data folder, and take the
 * password from the input stream as late as they can. Setup saves the address, user, agenda and
 * authentication choice but not the password. The sync reads those settings back, then either does
 * the work under the folder's lock or has the open desk do it. Exit codes are 0 for success, 1 for
 * a refusal or a run with reasons to report, 2 for a malformed command line.
 */
#include "session/commande_synchro.h"

#include "session/bureau_unique.h"
#include "storage/fichiers.h"
#include "sync/reglages_synchro.h"
#include "sync/synchronisation.h"
#include "systeme/erreurs.h"
#include "systeme/temps.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

// libical tells standard error, in English, of every item it cannot read;
// the command says what matters in French, so that goes nowhere meanwhile.
class ErreurStandardMuette
{
public:
    ErreurStandardMuette()
    {
        // Text already buffered belongs to the real standard error, so it leaves before the
        // descriptor changes.
        std::fflush(stderr);
        // Keeps a second descriptor on the real standard error. If that stream is closed this
        // gives -1, and then nothing is redirected or restored.
        sauvegarde_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int nul = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (sauvegarde_ >= 0 && nul >= 0)
            ::dup2(nul, STDERR_FILENO);
        if (nul >= 0)
            ::close(nul);
    }
    // A copy would restore and close the same saved descriptor a second time.
    ErreurStandardMuette(const ErreurStandardMuette&) = delete;
    ErreurStandardMuette& operator=(const ErreurStandardMuette&) = delete;
    ~ErreurStandardMuette()
    {
        // What was buffered during the silence must go to /dev/null, so it is flushed before the
        // real stream comes back.
        std::fflush(stderr);
        if (sauvegarde_ >= 0) {
            ::dup2(sauvegarde_, STDERR_FILENO);
            ::close(sauvegarde_);
        }
    }

private:
    int sauvegarde_ = -1;
};

// Echo off while a terminal types the password.
std::string lit_mot_de_passe(std::istream& entree, std::ostream& erreurs)
{
    termios avant{};
    // A pipe, a file or a stream other than std::cin gets no prompt and no terminal change; the
    // password is then simply its first line.
    const bool terminal = &entree == &std::cin && ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &avant) == 0;
    if (terminal) {
        // The prompt goes to the error stream, which keeps the normal output free for results.
        erreurs << "Mot de passe : " << std::flush;
        termios sans_echo = avant;
        // Only the echo is cleared: line editing stays on, so Backspace still corrects the
        // password.
        sans_echo.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &sans_echo);
    }
    std::string mot_de_passe;
    // At end of input the string stays empty, which both callers refuse.
    std::getline(entree, mot_de_passe);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &avant);
        // The user's Enter was not echoed, so the line is ended here.
        erreurs << "\n";
    }
    // A line piped with CRLF endings keeps its carriage return after getline, and the password
    // would be wrong with it.
    if (mot_de_passe.ends_with('\r'))
        mot_de_passe.pop_back();
    return mot_de_passe;
}

// The data folder as the system names it; nothing when it is no folder.
std::optional<std::string> dossier_des_donnees(const std::string& argument)
{
    const QFileInfo dossier(QFile::decodeName(QByteArray::fromStdString(argument)));
    if (!dossier.isDir())
        return std::nullopt;
    // Made absolute, so "." keeps its meaning whatever the current directory becomes; links are
    // not resolved here.
    return QFile::encodeName(dossier.absoluteFilePath()).toStdString();
}

std::string guillemets(const std::string& texte)
{
    return "« " + texte + " »";
}

int refuse(std::ostream& erreurs, const std::string& raison)
{
    erreurs << "tavelorn : " << raison << "\n";
    return 1;
}

int mal_forme(std::ostream& erreurs, const std::string& usage, const std::string& faute)
{
    erreurs << "tavelorn : " << faute << "\nusage : tavelorn " << usage << "\n";
    return 2;
}

std::string pluriel(int nombre, const std::string& mot)
{
    // French keeps the singular for zero: 0 gives "0 conflit", 2 gives "2 conflits".
    return std::to_string(nombre) + " " + mot + (nombre > 1 ? "s" : "");
}

std::string phrase_du_bilan(const BilanSynchro& bilan)
{
    // Participles follow the same rule as the nouns: with 2 sent and 1 deleted, the sentence reads
    // "2 éléments envoyés, 1 supprimé sur le serveur".
    const auto accord = [](int nombre) { return nombre > 1 ? "s" : ""; };
    return "Synchronisation : " + pluriel(bilan.envoyes, "élément") + " envoyé" + accord(bilan.envoyes) + ", "
           + std::to_string(bilan.supprimes_serveur) + " supprimé" + accord(bilan.supprimes_serveur) + " sur le serveur, "
           + pluriel(bilan.recus, "place") + " écrite" + accord(bilan.recus) + " ici, "
           + std::to_string(bilan.supprimes_ici) + " effacée" + accord(bilan.supprimes_ici) + ", "
           + pluriel(bilan.conflits, "conflit") + ".\n";
}

// The folder's desk runs it, with its own password; its answer is this
// command's.
int synchronisation_par_le_bureau(BureauUnique& bureau, std::ostream& sortie, std::ostream& erreurs)
{
    const std::optional<BureauUnique::FinDeSynchro> fin = bureau.fait_synchroniser_le_bureau();
    if (!fin)
        return refuse(erreurs, "le bureau ouvert sur ce dossier ne répond pas : la synchronisation n'a pas été faite");
    // Reasons are printed whatever the code.
    for (const QString& raison : fin->raisons)
        erreurs << "tavelorn : " << raison.toStdString() << "\n";
    if (fin->code == 0)
        sortie << "Synchronisation faite par le bureau ouvert sur ce dossier.\n";
    // Any other code becomes 1, since 2 is kept for a malformed command line.
    return fin->code == 0 ? 0 : 1;
}

} // namespace

int commande_synchronisation(const std::vector<std::string>& arguments, std::istream& entree, std::ostream& sortie,
                             std::ostream& erreurs)
{
    const std::string usage = std::string(option_synchronisation) + " ADRESSE UTILISATEUR [dossier]";
    if (arguments.size() < 2 || arguments.size() > 3)
        return mal_forme(erreurs, usage, arguments.size() < 2 ? "il manque l'adresse ou l'utilisateur" : "trop d'arguments");
    const QUrl adresse(QString::fromStdString(arguments[0]), QUrl::StrictMode);
    if (!adresse_acceptee(adresse))
        return mal_forme(erreurs, usage, guillemets(arguments[0]) + " n'est pas une adresse http:// ou https://");
    if (arguments[1].empty() || arguments[1].find_first_of("\t\r\n") != std::string::npos)
        return mal_forme(erreurs, usage, "nom d'utilisateur vide ou invalide");
    const std::optional<std::string> dossier = dossier_des_donnees(arguments.size() == 3 ? arguments[2] : ".");
    if (!dossier)
        return refuse(erreurs, guillemets(arguments.size() == 3 ? arguments[2] : ".") + " n'est pas un dossier");
    fixe_repertoire_donnees(*dossier);

    // Read after every argument check, so a mistyped command costs no password entry.
    const std::string mot_de_passe = lit_mot_de_passe(entree, erreurs);
    if (mot_de_passe.empty())
        return refuse(erreurs, "aucun mot de passe lu sur l'entrée standard");
    try {
        ClientCalDAV client(adresse, QString::fromStdString(arguments[1]), QString::fromStdString(mot_de_passe));
        // Before any request with credentials, which the client then keeps.
        const bool basic = client.sonde_le_defi() == DefiCalDAV::basic;
        // An agenda is created on the server only when discovery yields no default one.
        const std::optional<AgendaCalDAV> trouve = agenda_par_defaut(client.decouvre(), adresse);
        const AgendaCalDAV agenda = trouve ? *trouve : client.cree_agenda(QString::fromLatin1(nom_agenda_par_defaut));
        // Reached only once the server has answered and an agenda is known: an error thrown
        // earlier leaves existing settings as they were.
        enregistre_reglages({arguments[0], arguments[1], agenda.href.toStdString(), basic});
        sortie << "Synchronisation réglée : agenda " << guillemets(agenda.nom.isEmpty() ? agenda.href.toStdString() : agenda.nom.toStdString())
               << " de " << arguments[1] << " sur " << adresse.host().toStdString()
               << " ; « tavelorn --synchroniser » la lance.\n";
        return 0;
    } catch (const ErreurTavelorn& erreur) {
        return refuse(erreurs, erreur.what());
    }
}

int commande_synchroniser(const std::vector<std::string>& arguments, std::istream& entree, std::ostream& sortie,
                          std::ostream& erreurs, bool pour_le_bureau)
{
    const std::string usage = std::string(option_synchroniser) + " [--accepter-suppressions | --renvoyer] [dossier]";
    Suppressions suppressions = Suppressions::retenues;
    std::optional<std::string> argument_dossier;
    for (const std::string& argument : arguments) {
        // The initial value also means "not chosen yet". A second choice, even the same one
        // repeated, fails this test and is rejected below as an unexpected argument.
        if ((argument == "--accepter-suppressions" || argument == "--renvoyer") && suppressions == Suppressions::retenues)
            suppressions = argument == "--renvoyer" ? Suppressions::renvoyees : Suppressions::acceptees;
        else if (argument.starts_with("--") || argument_dossier)
            return mal_forme(erreurs, usage, "argument inattendu " + guillemets(argument));
        else
            argument_dossier = argument;
    }
    const std::optional<std::string> dossier = dossier_des_donnees(argument_dossier.value_or("."));
    if (!dossier)
        return refuse(erreurs, guillemets(argument_dossier.value_or(".")) + " n'est pas un dossier");
    fixe_repertoire_donnees(*dossier);
    try {
        const std::optional<ReglagesSynchro> reglages = lit_reglages(chemin_donnee(nom_reglages_synchro));
        if (!reglages)
            return refuse(erreurs, "ce dossier n'est pas réglé pour la synchronisation : "
                                   "tavelorn --synchronisation ADRESSE UTILISATEUR");
        // Lives until the end of the try block, so a lock it takes covers the whole run, settings
        // update included.
        BureauUnique bureau(QString::fromStdString(*dossier));
        // A run made for the desk skips the lock: finding it held, it would pass the request back
        // to the desk.
        if (!pour_le_bureau && !bureau.prend_sans_bureau()) {
            // The request sent to the desk carries no such option, so the user's choice would be
            // silently lost.
            if (suppressions != Suppressions::retenues)
                return refuse(erreurs, "un bureau est ouvert sur ce dossier : répondez à sa question, ou fermez-le");
            return synchronisation_par_le_bureau(bureau, sortie, erreurs);
        }
        // Asked for only now, because a desk that takes the run over uses its own password.
        const std::string mot_de_passe = lit_mot_de_passe(entree, erreurs);
        if (mot_de_passe.empty())
            return refuse(erreurs, "aucun mot de passe lu sur l'entrée standard");
        ClientCalDAV client(QUrl(QString::fromStdString(reglages->adresse)), QString::fromStdString(reglages->utilisateur),
                            QString::fromStdString(mot_de_passe));
        client.fixe_basic_d_emblee(reglages->basic_d_emblee);
        ContexteIcs contexte;
        contexte.horodatage = maintenant();
        BilanSynchro bilan;
        {
            // The block ends the silence before the reasons are written. If the sync throws,
            // unwinding restores standard error before the handlers report.
            const ErreurStandardMuette muette;
            bilan = synchronise(client, reglages->agenda, suppressions, contexte);
        }
        // One tab-separated line for a program to read: 2 sent, 1 deleted on the server and
        // nothing else gives "bilan", 2, 1, 0, 0, 0, 0. The last field, the retained deletions,
        // does not appear in the sentence for users.
        if (pour_le_bureau)
            sortie << "bilan\t" << bilan.envoyes << '\t' << bilan.supprimes_serveur << '\t' << bilan.recus << '\t'
                   << bilan.supprimes_ici << '\t' << bilan.conflits << '\t' << bilan.suppressions_retenues << '\n';
        else
            sortie << phrase_du_bilan(bilan);
        for (const std::string& raison : bilan.raisons)
            erreurs << "tavelorn : " << raison << "\n";
        // Basic sent from the start was not enough: the server asks otherwise now.
        if (reglages->basic_d_emblee && client.defi_recu())
            ecrit_reglages(chemin_donnee(nom_reglages_synchro), {reglages->adresse, reglages->utilisateur, reglages->agenda, false});
        // A run that finished but has reasons to report still ends with 1, after its totals were
        // printed.
        return bilan.raisons.empty() ? 0 : 1;
    } catch (const ErreurCalDAV& erreur) {
        // The desk then forgets that password and asks for another.
        if (pour_le_bureau && erreur.cause() == CauseCalDAV::refuse)
            sortie << "refuse\n";
        return refuse(erreurs, std::string(erreur.what()) + " ; les changements attendent la prochaine synchronisation");
    } catch (const ErreurTavelorn& erreur) {
        return refuse(erreurs, std::string(erreur.what()) + " ; les changements attendent la prochaine synchronisation");
    }
}
