#include "main/form1.h"

#include "main/calendrier_mois.h"
#include "calendar/calend.h"
#include "calendar/outils.h"
#include "systeme/cp1252.h"
#include "controles/edit_limite.h"
#include "systeme/erreurs.h"
#include "controles/geometrie.h"
#include "controles/label_cliquable.h"
#include "controles/memo_limite.h"
#include "systeme/temps.h"
#include "saints/saints.h"
#include "storage/fichiers.h"
#include "sync/synchronisation.h"
#include "widgets/apparence.h"
#include "widgets/horloge.h"

#include <QFrame>
#include <QLabel>
#include <QTextCursor>

namespace {

// The day number at the head of a saint's "JJ/MM"; anything else matches no day.
int jour_du_saint(const std::string& date_saint)
{
    const std::string tete = date_saint.substr(0, 2);
    if (tete.empty() || tete.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(tete);
}

} // namespace

void TForm1::reset()
{
    colore_texte(jour, couleur_qt(fiche_config.couleur_jour));
    colore_texte(mois, couleur_qt(fiche_config.couleur_mois_annee));
    colore_fond(fond_date, couleur_qt(fiche_config.couleur_fond_date));
    colore_texte(annee, couleur_qt(fiche_config.couleur_mois_annee));
    colore_texte(semaine, couleur_qt(fiche_config.couleur_semaine));
    colore_texte(saint_du_jour, couleur_qt(fiche_config.couleur_saint));
    // Both clocks follow the setting, so the hand colour shows in either display mode.
    HORLOGE1->couleur_aiguille = couleur_qt(fiche_config.couleur_aiguilles);
    HORLOGE2->couleur_aiguille = HORLOGE1->couleur_aiguille;

    applique_police(edit_bloc_note, fiche_config.police_note);
    applique_police(edit_bloc_calendrier, fiche_config.police_calendrier);

    jour->setText(depuis_cp1252(nom_jour(jour_semaine_page)));
    mois->setText(depuis_cp1252(nom_mois(mois_page)));
    date_jour->setText(QString::fromStdString(texte_zero(jour_page, 2)));
    annee->setText(QString::fromStdString(texte_zero(annee_page, 4)));
    semaine->setText(QStringLiteral("Semaine ")
                     + QString::fromStdString(texte_zero(numero_semaine(jour_page, mois_page, annee_page), 2)));

    montre_saint();
}

// A saint that cannot be read leaves the saint blank and is told once; it
// must never stop what called for it halfway.
void TForm1::montre_saint()
{
    try {
        lit_saint_page();
        if (saints_illisibles == nom_saints_page())
            saints_illisibles.clear();
    } catch (const std::exception& erreur) {
        saint_page.clear();
        const std::string fichier = nom_saints_page();
        if (saints_illisibles != fichier) {
            saints_illisibles = fichier;
            signale(QStringLiteral("« %1 » : %2. Le saint du jour reste vide.")
                        .arg(nom_affiche(fichier), QString::fromUtf8(erreur.what())));
        }
    }
    saint_du_jour->setText(depuis_cp1252(saint_page));
}

void TForm1::lit_saint_page()
{
    signale_reparation(repare_saints(mois_page), nom_saints_page(), "les saints lisibles y restent");
    ouvre_saints(mois_page);
    const std::vector<TFicheSaint> saints_du_mois = lit_saints();
    ferme_saints();
    for (const TFicheSaint& saint : saints_du_mois) {
        if (jour_du_saint(saint.date_saint) == jour_page)
            saint_page = saint.nom_saint.substr(0, 20);
    }
}

void TForm1::joue_son_page()
{
    if (fiche_config.son_page != 0)
        joue_son(repertoire_donnees + "papier.wav", 1);
}

void TForm1::corne_gaucheClick()
{
    int jour = jour_page - 1;
    int mois = mois_page;
    int annee = annee_page;
    if (jour < 1) {
        if (--mois == 0) {
            mois = 12;
            --annee;
        }
        jour = longueur_mois(mois, annee);
    }
    tourne_vers(jour, mois, annee, jour_semaine_page == 1 ? 7 : jour_semaine_page - 1);
}

void TForm1::corne_droiteClick()
{
    int jour = jour_page + 1;
    int mois = mois_page;
    int annee = annee_page;
    if (jour > longueur_mois(mois, annee)) {
        jour = 1;
        if (++mois == 13) {
            mois = 1;
            ++annee;
        }
    }
    tourne_vers(jour, mois, annee, jour_semaine_page == 7 ? 1 : jour_semaine_page + 1);
}

// Back to today's page from any day, saved first as when a corner turns it.
void TForm1::page_d_aujourdhui()
{
    lit_date_systeme(1);
    if (jour_page == jour_systeme && mois_page == mois_systeme && annee_page == annee_systeme)
        return;
    tourne_vers(jour_systeme, mois_systeme, annee_systeme, jour_semaine_systeme);
}

// Every way to another date goes through here, so the date shown, the text
// shown and the files the next save writes never part: a save that fails
// keeps the page as it was, and past it the new date's page replaces the old
// one whole, or stands unreadable, never holding the old day's text.
void TForm1::tourne_vers(int jour, int mois, int annee, int jour_semaine)
{
    sauve_bloc_calendrier();
    joue_son_page();
    jour_page = jour;
    mois_page = mois;
    annee_page = annee;
    jour_semaine_page = jour_semaine;
    reset();
    charge_bloc_calendrier();
}

// The month calendar, opened from the square, the month, the year or
// Ctrl+G: the date chosen there is a page turn like any other.
void TForm1::ouvre_calendrier_du_mois()
{
    if (!calendrier_mois)
        calendrier_mois = new Tcalendrier_mois(this);
    const QDate date_page(annee_page, mois_page, jour_page);
    const std::optional<QDate> choix = calendrier_mois->choisit(date_page, fond_date);
    if (!choix || *choix == date_page)
        return;
    tourne_vers(choix->day(), choix->month(), choix->year(), jour_semaine_de(*choix));
}

void TForm1::page_calendrier_lisible(bool lisible)
{
    etat_calendrier = lisible ? EtatPage::modifiable : EtatPage::illisible;
    if (!lisible) {
        // Nothing of the page shown before may stay: its bells would ring
        // for a date that is not theirs.
        fiche_agenda = TFicheAgenda{};
        affiche_cloche();
    }
    edit_bloc_calendrier->rend_inscriptible(lisible);
    for (EditLimite* edit : champ) {
        edit->setReadOnly(!lisible);
        if (!lisible)
            edit->clear();
    }
}

// Shown as its files hold it, bells ringing; nothing typed could be saved.
void TForm1::page_calendrier_en_lecture_seule()
{
    const std::string jour = nom_fichier_jour(jour_page, mois_page, annee_page);
    std::optional<std::string> raison = raison_de_lecture_seule_donnee(jour + ".TAV");
    if (!raison)
        raison = raison_de_lecture_seule_donnee(jour + ".ENG");
    if (!raison)
        return;
    etat_calendrier = EtatPage::non_modifiable;
    edit_bloc_calendrier->montre_en_lecture_seule(
        QStringLiteral("Page en lecture seule, %1.").arg(QString::fromUtf8(*raison)));
    for (EditLimite* edit : champ)
        edit->setReadOnly(true);
}

void TForm1::charge_bloc_calendrier()
{
    if (!acces_fichiers)
        return;
    Garde garde(acces_fichiers);
    try {
        signale_reparation(repare_agenda(jour_page, mois_page, annee_page),
                           nom_fichier_jour(jour_page, mois_page, annee_page) + ".ENG",
                           "l'agenda de ce jour repart vide");
        ouvre_jour(jour_page, mois_page, annee_page);
        // A memo longer than the limit (made elsewhere) is shown whole; the
        // limit then only refuses new characters, so saving loses nothing.
        memo_lu = lit_memo_jour();
        edit_bloc_calendrier->setPlainText(texte_affiche(memo_lu));
        lit_agenda();
        agenda_lu = encode_agenda(fiche_agenda);
        affiche_agenda();
        ferme_jour();
        affiche_cloche();
    } catch (...) {
        page_calendrier_lisible(false);
        throw;
    }
    page_calendrier_lisible(true);
    if (jour_en_lecture_seule())
        page_calendrier_en_lecture_seule();
}

void TForm1::affiche_agenda()
{
    for (int k = 0; k < nombre_creneaux; ++k)
        champ[k]->setText(depuis_cp1252(fiche_agenda.actions[k]));
    affiche_alarme();
}

void TForm1::sauve_bloc_calendrier()
{
    if (!acces_fichiers || etat_calendrier != EtatPage::modifiable)
        return;
    const std::string memo = texte_stocke(edit_bloc_calendrier->toPlainText());
    for (int k = 0; k < nombre_creneaux; ++k)
        fiche_agenda.actions[k] = vers_cp1252(champ[k]->text());
    const bool changee_ici = memo != memo_lu || encode_agenda(fiche_agenda) != agenda_lu;
    Garde garde(acces_fichiers);
    ouvre_jour(jour_page, mois_page, annee_page);
    std::string memo_du_fichier;
    OctetsAgenda agenda_du_fichier;
    lit_page_du_fichier(memo_du_fichier, agenda_du_fichier);
    if (memo_du_fichier != memo_lu || agenda_du_fichier != agenda_lu) {
        ferme_jour();
        // Another copy of the program saved this page meanwhile. With nothing
        // of the user's to keep, its page stays; otherwise the user is told
        // once, and saving again writes this page over it.
        if (!changee_ici)
            return;
        memo_lu = memo_du_fichier;
        agenda_lu = agenda_du_fichier;
        throw ErreurConflit();
    }
    // Writing what the files already hold would gain nothing, and a shared
    // file the user may only read must not stop the page from turning. A new
    // day's memo file is still empty and gets its zero byte.
    if (!changee_ici && taille_memo_jour() > 0) {
        ferme_jour();
        return;
    }
    remplace_memo_jour(memo);
    ecrit_agenda();
    ferme_jour();
    memo_lu = memo;
    agenda_lu = encode_agenda(fiche_agenda);
    emit page_enregistree();
}

void TForm1::sauve_la_page_du_jour()
{
    if (!calendrier->isHidden() && bascule_libre)
        sauve_bloc_calendrier();
}

// What the user left alone takes the files' text; what both changed keeps
// the user's, the other text going to the memo under "Modifié ailleurs :",
// as the sync itself does. The next save then writes the page over the files
// without a conflict.
void TForm1::prend_les_changements_du_disque()
{
    if (!acces_fichiers || !bascule_libre || etat_calendrier == EtatPage::illisible || calendrier->isHidden())
        return;
    std::string memo_disque;
    OctetsAgenda agenda_disque;
    {
        Garde garde(acces_fichiers);
        ouvre_jour(jour_page, mois_page, annee_page);
        lit_page_du_fichier(memo_disque, agenda_disque);
        ferme_jour();
    }
    if (memo_disque == memo_lu && agenda_disque == agenda_lu)
        return;
    const TFicheAgenda base = decode_agenda(agenda_lu);
    const TFicheAgenda disque = decode_agenda(agenda_disque);
    std::vector<std::string> ailleurs;
    for (int k = 0; k < nombre_creneaux; ++k) {
        const std::string tape = vers_cp1252(champ[k]->text());
        if (tape == base.actions[k])
            champ[k]->setText(depuis_cp1252(disque.actions[k]));
        else if (disque.actions[k] != base.actions[k] && disque.actions[k] != tape && !disque.actions[k].empty())
            ailleurs.push_back(QStringLiteral("%1h00 ").arg(8 + k, 2, 10, QLatin1Char('0')).toStdString()
                               + disque.actions[k]);
        fiche_agenda.actions[k] = vers_cp1252(champ[k]->text());
    }
    fiche_agenda.cloches = disque.cloches;
    const std::string memo_tape = texte_stocke(edit_bloc_calendrier->toPlainText());
    if (memo_tape == memo_lu)
        edit_bloc_calendrier->setPlainText(texte_affiche(memo_disque));
    else if (memo_disque != memo_lu && memo_disque != memo_tape && !memo_disque.empty())
        ailleurs.push_back(memo_disque);
    if (!ailleurs.empty()) {
        std::string bloc = std::string(titre_modifie_ailleurs);
        for (const std::string& texte : ailleurs)
            bloc += "\r\n" + texte;
        // At the end, by a cursor of its own: the user's stays where it is.
        QTextCursor fin(edit_bloc_calendrier->document());
        fin.movePosition(QTextCursor::End);
        fin.insertText(QLatin1Char('\n') + texte_affiche(bloc));
    }
    memo_lu = memo_disque;
    agenda_lu = agenda_disque;
    affiche_cloche();
}

// The page's files as they are, leaving the page typed in fiche_agenda.
void TForm1::lit_page_du_fichier(std::string& memo, OctetsAgenda& agenda)
{
    memo = lit_memo_jour();
    const TFicheAgenda saisi = fiche_agenda;
    lit_agenda();
    agenda = encode_agenda(fiche_agenda);
    fiche_agenda = saisi;
}

// The dates from 179 to 5 days back, oldest first.
void TForm1::rafraichi_fichier()
{
    const QDate aujourdhui = maintenant().date();
    for (int jours = 179; jours >= 5; --jours) {
        const QDate date = aujourdhui.addDays(-jours);
        efface_memo_jour(date.day(), date.month(), date.year());
        efface_agenda(date.day(), date.month(), date.year());
    }
}

void TForm1::saint_du_jourDblClick()
{
    position_main();
    saints->exec();
}
