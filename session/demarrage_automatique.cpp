/*
 * Turns the opening of the desk at login on or off for one data folder, by writing or removing a
 * desktop entry in the user's autostart folder. The command first makes the folder's path
 * absolute, and that one form then feeds the entry's file name, its text and the search for an
 * older shared entry, so that the three agree. Nothing is remembered between calls: the files on
 * disk are the record. File errors are thrown by the helpers, and ecrit and retire turn them into
 * a French line and a return of 1.
 */
#include "session/demarrage_automatique.h"

#include "systeme/erreurs.h"
#include "systeme/fichier_atomique.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// One argument of an Exec line, quoted: the characters the line gives a
// meaning escaped once for the line and once more for the entry's own text.
std::string argument_exec(const std::string& argument)
{
    // The folder a$b comes out as "a\\$b", quotes included: reading the entry's text makes one
    // backslash of the two, and reading the quoted argument then drops that one. A backslash ends
    // up as four for the same reason; a percent sign is doubled because Exec uses it for field
    // codes.
    std::string cite = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$')
            cite += "\\\\";
        else if (c == '\\')
            cite += "\\\\\\";
        else if (c == '%')
            cite += '%';
        cite += c;
    }
    return cite + "\"";
}

// An entry's text is UTF-8, one line per key: a path it cannot hold is refused.
bool inscriptible_dans_une_entree(const std::string& chemin)
{
    // Stateless makes a sequence cut off at the end of the path an error too, instead of holding
    // it for a next call. hasError tells something only once the conversion to QString has run.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texte = utf8(QByteArray::fromStdString(chemin));
    if (utf8.hasError())
        return false;
    // A line feed is valid UTF-8, but it would end the line and let the rest of the path pass for
    // another key.
    for (QChar c : texte)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

// The program takes the folder it starts in as its data folder.
std::string programme()
{
    // The kernel's link gives the absolute path of the running executable, whatever PATH holds and
    // however the command was typed.
    return QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).toStdString();
}

// Escapes once, for a value without quoting of its own such as Path: a backslash becomes two here,
// where argument_exec writes four.
std::string texte_d_entree(const std::string& texte)
{
    std::string echappe;
    for (char c : texte) {
        if (c == '\\')
            echappe += '\\';
        echappe += c;
    }
    return echappe;
}

std::string entree(const std::string& lanceur, const std::string& dossier)
{
    std::string texte = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Tavelorn\n"
                        "Comment=Ouvre l'organiseur avec la session, pour que ses alarmes sonnent\n"
                        "Icon=fr.tavelorn.Tavelorn\n"
                        "Terminal=false\n";
    // Without a launcher the folder is handed over as the working directory, with one as an
    // argument. ancienne_entree_du_dossier searches for these two spellings, so a change here must
    // be matched there.
    if (lanceur.empty())
        texte += "Exec=" + argument_exec(programme()) + "\nPath=" + texte_d_entree(dossier) + "\n";
    else
        texte += "Exec=" + argument_exec(lanceur) + " " + argument_exec(dossier) + "\n";
    return texte;
}

// One name for a folder, however it was typed.
std::string dossier_absolu(const std::string& dossier)
{
    // /home/a/../b/ and /home/b both give /home/b. Only the text of the path is worked on:
    // symbolic links are not followed.
    const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(dossier)));
    return QFile::encodeName(QDir::cleanPath(info.absoluteFilePath())).toStdString();
}

std::string dossier_des_entrees()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* maison = std::getenv("HOME");
    // An empty or relative XDG_CONFIG_HOME is passed over for ~/.config. An unset HOME is read as
    // empty, since a std::string cannot be built from null.
    const std::string dossier = config && *config == '/' ? config : std::string(maison ? maison : "") + "/.config";
    return dossier + "/autostart";
}

// The one entry earlier versions wrote for whichever folder was asked last:
// it stands for `dossier` when it names it.
std::string ancienne_entree_du_dossier(const std::string& dossier)
{
    const std::string chemin = dossier_des_entrees() + "/fr.tavelorn.Tavelorn.desktop";
    QFile fichier(QFile::decodeName(QByteArray::fromStdString(chemin)));
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    const std::string texte = fichier.read(64 * 1024).toStdString();
    // The closing newline keeps /a/b from matching a Path of /a/bc, and the start of each pattern
    // ties it to an argument or to the key.
    const bool du_dossier = texte.find(" " + argument_exec(dossier) + "\n") != std::string::npos
                            || texte.find("\nPath=" + texte_d_entree(dossier) + "\n") != std::string::npos;
    return du_dossier ? chemin : std::string();
}

// Whether `chemin` was there and is no more; throws when it stays.
bool retire_le_fichier(const std::string& chemin)
{
    if (std::remove(chemin.c_str()) == 0)
        return true;
    // A file already absent is no error, so removing an entry twice still succeeds.
    if (errno != ENOENT)
        throw std::runtime_error("impossible de retirer « " + chemin + " » : " + erreur_systeme(errno).what());
    return false;
}

int ecrit(const std::string& lanceur, const std::string& dossier, std::ostream& sortie, std::ostream& erreurs)
{
    const std::string chemin = chemin_entree_demarrage(dossier);
    if (!inscriptible_dans_une_entree(dossier) || !inscriptible_dans_une_entree(lanceur)) {
        erreurs << "TAVELORN : le chemin « " << dossier
                << " » ne peut s'écrire dans une entrée de bureau (caractères hors UTF-8 ou de contrôle).\n";
        return 1;
    }
    try {
        if (!QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(dossier_de(chemin)))))
            throw erreur_systeme(errno);
        ecrit_entier(chemin, entree(lanceur, dossier));
    } catch (const std::exception& erreur) {
        erreurs << "TAVELORN : impossible d'écrire « " << chemin << " » : " << erreur.what() << ".\n";
        return 1;
    }
    sortie << "Tavelorn s'ouvrira avec la session, sur le dossier « " << dossier << " » (" << chemin << ").\n";
    try {
        // The new entry is in place before the old one goes: a failure here leaves the folder
        // opening twice rather than not at all.
        if (const std::string ancienne = ancienne_entree_du_dossier(dossier); !ancienne.empty())
            retire_le_fichier(ancienne);
    } catch (const std::exception& erreur) {
        erreurs << "TAVELORN : " << erreur.what() << " ; le dossier s'ouvrira deux fois avec la session.\n";
        return 1;
    }
    return 0;
}

int retire(const std::string& dossier, std::ostream& sortie, std::ostream& erreurs)
{
    const std::string chemin = chemin_entree_demarrage(dossier);
    bool retiree = false;
    try {
        retiree = retire_le_fichier(chemin);
        if (const std::string ancienne = ancienne_entree_du_dossier(dossier); !ancienne.empty())
            retiree = retire_le_fichier(ancienne) || retiree;
    } catch (const std::exception& erreur) {
        erreurs << "TAVELORN : " << erreur.what() << ".\n";
        return 1;
    }
    if (!retiree)
        sortie << "Tavelorn ne s'ouvrait pas avec la session sur le dossier « " << dossier << " » : rien à retirer.\n";
    else
        sortie << "Tavelorn ne s'ouvrira plus avec la session sur le dossier « " << dossier << " » (" << chemin
               << " retiré).\n";
    return 0;
}

} // namespace

std::string chemin_entree_demarrage(const std::string& dossier)
{
    // Stable and distinct for each folder: the entry of one folder is never
    // another's.
    const QByteArray empreinte =
        QCryptographicHash::hash(QByteArray::fromStdString(dossier_absolu(dossier)), QCryptographicHash::Sha256).toHex();
    // Writing and removing must arrive at the same name: another hash or length would leave the
    // entries already on disk out of reach of retire.
    return dossier_des_entrees() + "/fr.tavelorn.Tavelorn-" + empreinte.left(16).toStdString() + ".desktop";
}

int commande_demarrage_automatique(const std::vector<std::string>& arguments, const std::string& lanceur,
                                   std::ostream& sortie, std::ostream& erreurs)
{
    if (arguments.size() == 1 || arguments.size() == 2) {
        // The session starts the entry from a directory of its own, so a relative path has to be
        // resolved now.
        const std::string dossier = dossier_absolu(arguments.size() == 2 ? arguments[1] : ".");
        if (arguments[0] == "oui")
            return ecrit(lanceur, dossier, sortie, erreurs);
        if (arguments[0] == "non")
            return retire(dossier, sortie, erreurs);
    }
    erreurs << "usage : tavelorn " << option_demarrage_automatique << " oui|non [dossier]\n";
    return 2;
}
