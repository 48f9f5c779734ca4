/*
 * Keeps a line edit's text within what the records can store, by a length and a validator.
 */
#include "controles/edit_limite.h"

#include "systeme/cp1252.h"

#include <QValidator>

namespace {

class ValidateurCp1252 : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& texte, int&) const override
    {
        // Invalid rather than Intermediate makes QLineEdit refuse the change at once.
        return representable_cp1252(texte) ? Acceptable : Invalid;
    }
};

} // namespace

EditLimite::EditLimite(int limite, QWidget* parent)
    : QLineEdit(parent)
{
    if (limite > 0)
        setMaxLength(limite);
    setValidator(new ValidateurCp1252(this));
}
