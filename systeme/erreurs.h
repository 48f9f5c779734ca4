#pragma once

#include <functional>
#include <stdexcept>
#include <string>

// Every error that ends a user action and reaches the application's error box.
// what() is the French message in UTF-8, without the final full stop.
class ErreurTavelorn : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Input/output error of the data files, carrying its code.
class ErreurES : public ErreurTavelorn
{
public:
    explicit ErreurES(int code);
    ErreurES(int code, const std::string& message);
    int code() const { return code_; }

private:
    int code_;
};

// Floating-point errors of the number conversions and the calculator.
class ErreurFlottante : public ErreurTavelorn
{
public:
    using ErreurTavelorn::ErreurTavelorn;
};

// A file changed by another copy of the program since this one read it: the
// action stops rather than write over what the other copy did.
class ErreurConflit : public ErreurTavelorn
{
public:
    ErreurConflit();
};

// A change of a file that can only be read: `fichier` as the user names it,
// `raison` why it cannot be written ("car il appartient à root"), in UTF-8.
class ErreurLectureSeule : public ErreurES
{
public:
    ErreurLectureSeule(const std::string& fichier, const std::string& raison);
};

// A link in place of a file, put there by someone who is neither the user,
// nor root, nor the owner of its folder: not followed. `lien` as the user
// names it, `auteur` its owner ("nobody", "l'utilisateur 12345"), in UTF-8.
class ErreurLienEtranger : public ErreurES
{
public:
    ErreurLienEtranger(const std::string& lien, const std::string& auteur);
};

std::string message_erreur_es(int code);

// What the user must learn of an action that went on all the same (a saved
// file that lost its group), in UTF-8 without the final full stop: given to
// the receiver the desk sets, or else written on standard error.
void avertit(const std::string& avis);
void fixe_destinataire_des_avis(std::function<void(const std::string&)> destinataire);

// Code of a failed system call, from errno.
int code_erreur_systeme(int numero_errno);

// The error of a failed system call. An errno value the table does not
// translate is shown by its number, even where it equals a code of the table
// (EIO is 5, yet no access was refused).
ErreurES erreur_systeme(int numero_errno);

inline constexpr const char* debordement_flottant = "Débordement flottant";
inline constexpr const char* division_par_zero = "Division flottante par zéro";
inline constexpr const char* operation_incorrecte = "Opération flottante incorrecte";
