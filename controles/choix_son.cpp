#include "controles/choix_son.h"

#include "systeme/cp1252.h"
#include "controles/dialogue.h"
#include "storage/enregistrements.h"

#include <QFileDialog>

namespace {

// The alarm's sound and the bells' sound are stored in fields of one width,
// a zero byte closing the path.
static_assert(alarme::son.largeur == config::son_alarme_agenda.largeur);
constexpr std::size_t longueur_chemin_son = alarme::son.largeur - 1;

} // namespace

std::string choisit_son(QFileDialog* dialogue, const std::string& son)
{
    dialogue->selectFile(depuis_cp1252(son));
    if (dialogue->exec() != QDialog::Accepted || dialogue->selectedFiles().isEmpty())
        return son;
    const QString chemin = dialogue->selectedFiles().constFirst();
    if (!representable_cp1252(chemin)) {
        montre_boite_erreur(dialogue->parentWidget(), QStringLiteral("Erreur"),
                            QString::fromUtf8(chemin_de_son_refuse));
        return son;
    }
    return vers_cp1252(chemin).substr(0, longueur_chemin_son);
}
