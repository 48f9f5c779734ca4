/*
 * Switches the desk between its day page and its note, and loads and saves the note. A load keeps
 * the text it read in note_lue; a save reads the file again and compares it with note_lue, which
 * tells the user's own changes from those made elsewhere. etat_note links the two: a save writes
 * only after a load that ended as modifiable.
 */
#include "main/form1.h"

#include "systeme/cp1252.h"
#include "systeme/erreurs.h"
#include "controles/label_cliquable.h"
#include "controles/memo_limite.h"
#include "storage/fichiers.h"

#include <QFrame>

void TForm1::blocClick()
{
    if (!bascule_libre)
        return;
    Garde garde(bascule_libre);
    if (!calendrier->isHidden()) {
        // Saved while still shown: if the save throws, the page, the caption and the hint all stay
        // as they were.
        sauve_bloc_calendrier();
        calendrier->hide();
        bloc_note->show();
        charge_bloc_note();
        bloc_note->repaint();
        bloc->setText(QStringLiteral("Bloc-Calendrier"));
        bloc->setToolTip(QStringLiteral("Cliquez pour accèder au Bloc-Calendier"));
        edit_bloc_note->setFocus();
    } else {
        sauve_bloc_note();
        bloc_note->hide();
        calendrier->show();
        calendrier->repaint();
        charge_bloc_calendrier();
        bloc->setText(QStringLiteral("Bloc-Notes"));
        bloc->setToolTip(QStringLiteral("Cliquez pour accèder au Bloc-Notes"));
        edit_bloc_calendrier->setFocus();
    }
}

void TForm1::charge_bloc_note()
{
    if (!acces_fichiers)
        return;
    Garde garde(acces_fichiers);
    // Set before the first read, so a load that throws leaves a state in which sauve_bloc_note
    // refuses to write over the file.
    etat_note = EtatPage::illisible;
    try {
        ouvre_bloc_note();
        // As for the memo: a longer note made elsewhere is kept whole.
        note_lue = lit_texte_note();
        edit_bloc_note->setPlainText(texte_affiche(note_lue));
        ferme_bloc_note();
    } catch (...) {
        edit_bloc_note->rend_inscriptible(false);
        throw;
    }
    const std::optional<std::string> raison =
        bloc_note_en_lecture_seule() ? raison_de_lecture_seule_donnee("TAV") : std::nullopt;
    if (raison) {
        edit_bloc_note->montre_en_lecture_seule(
            QStringLiteral("Bloc-notes en lecture seule, %1.").arg(QString::fromUtf8(*raison)));
        etat_note = EtatPage::non_modifiable;
        return;
    }
    edit_bloc_note->rend_inscriptible(true);
    etat_note = EtatPage::modifiable;
}

void TForm1::sauve_bloc_note()
{
    if (!acces_fichiers || etat_note != EtatPage::modifiable)
        return;
    const std::string note = texte_stocke(edit_bloc_note->toPlainText());
    Garde garde(acces_fichiers);
    ouvre_bloc_note();
    const std::string note_du_fichier = lit_texte_note();
    // With "A" loaded and "B" now in the file, a screen still showing "A" has nothing to save and
    // leaves quietly. A screen showing "C" throws, but note_lue is "B" by then, so the next save
    // finds no conflict and writes "C".
    if (note_du_fichier != note_lue) {
        ferme_bloc_note();
        // As for the day page: another copy saved the note meanwhile.
        if (note == note_lue)
            return;
        note_lue = note_du_fichier;
        throw ErreurConflit();
    }
    // As for the day page: an unchanged note is not written again.
    if (note == note_lue && taille_bloc_note() > 0) {
        ferme_bloc_note();
        return;
    }
    remplace_texte_note(note);
    ferme_bloc_note();
    // Updated only once the write and the close have succeeded.
    note_lue = note;
}
