#include "main/calendrier_mois.h"

#include "systeme/erreurs.h"
#include "controles/placement.h"
#include "systeme/temps.h"
#include "storage/enregistrements.h"
#include "systeme/fichier_atomique.h"
#include "storage/fichiers.h"
#include "widgets/apparence.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <algorithm>
#include <dirent.h>

// Qt's month grid, with today's day outlined in the colour of the page's square.
class GrilleMois : public QCalendarWidget
{
public:
    using QCalendarWidget::QCalendarWidget;

    QDate aujourdhui;

protected:
    void paintCell(QPainter* peintre, const QRect& place, QDate date) const override
    {
        QCalendarWidget::paintCell(peintre, place, date);
        if (date != aujourdhui)
            return;
        peintre->save();
        peintre->setPen(QPen(couleur_qt(fiche_config.couleur_fond_date), 2));
        peintre->setBrush(Qt::NoBrush);
        peintre->drawRect(place.adjusted(1, 1, -1, -1));
        peintre->restore();
    }
};

namespace {

const QLocale francais(QLocale::French, QLocale::France);

// Two-digit years in the file names: these 22 years never share a file.
QDate premiere_date_offerte(QDate aujourdhui)
{
    return QDate(aujourdhui.year() - 1, 1, 1);
}

QDate derniere_date_offerte(QDate aujourdhui)
{
    return QDate(aujourdhui.year() + 20, 12, 31);
}

// The load skips zero bytes: any other byte is text.
bool memo_rempli(const std::string& octets)
{
    return std::any_of(octets.begin(), octets.end(), [](char c) { return c != '\0'; });
}

// A slot text or a bell, in as much of the record as the file holds.
bool agenda_rempli(const std::string& octets)
{
    for (std::size_t k = 0; k < agenda::cloches.largeur; ++k) {
        const std::size_t texte = k * agenda::largeur_action;
        const std::size_t cloche = agenda::cloches.debut + k;
        if ((texte < octets.size() && octets[texte] != '\0') || (cloche < octets.size() && octets[cloche] != '\0'))
            return true;
    }
    return false;
}

// A file that cannot be read is left plain: the calendar only points the way,
// the page itself will say what is wrong with it.
bool fichier_rempli(const std::string& nom, bool (*rempli)(const std::string&))
{
    try {
        const std::optional<std::string> octets = lit_sans_verrou(chemin_donnee(nom));
        return octets && rempli(*octets);
    } catch (const ErreurTavelorn&) {
        return false;
    }
}

// One reading of the folder, as the system gives it: with ten years of
// pages, Qt's own listing cost more than all the rest of the opening.
std::unordered_set<std::string> noms_du_dossier_des_donnees()
{
    std::unordered_set<std::string> noms;
    const std::string dossier = chemin_donnee("");
    DIR* flux = ::opendir(dossier.empty() ? "." : dossier.c_str());
    if (!flux)
        return noms;
    while (const dirent* entree = ::readdir(flux))
        noms.insert(entree->d_name);
    ::closedir(flux);
    return noms;
}

QString nom_jour_en_toutes_lettres(QDate date)
{
    return francais.toString(date, QStringLiteral("dddd d MMMM yyyy"));
}

} // namespace

Tcalendrier_mois::Tcalendrier_mois(QWidget* parent)
    : DialogueTavelorn(parent, Qt::Popup | Qt::FramelessWindowHint, Placement::par_l_appelant)
{
    setObjectName(QStringLiteral("calendrier_mois"));
    setAccessibleName(QStringLiteral("Calendrier du mois"));
    // A click outside only closes the calendar: it must not reach the desk too.
    setAttribute(Qt::WA_NoMouseReplay);

    grille = new GrilleMois(this);
    grille->setObjectName(QStringLiteral("grille"));
    grille->setLocale(francais);
    grille->setFirstDayOfWeek(Qt::Monday);
    // The page counts its weeks its own way: another number would only mislead.
    grille->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    grille->setGridVisible(true);
    connect(grille, &QCalendarWidget::activated, this, &Tcalendrier_mois::choisit_date);
    connect(grille, &QCalendarWidget::currentPageChanged, this, &Tcalendrier_mois::marque_jours_remplis);
    connect(grille, &QCalendarWidget::selectionChanged, this, &Tcalendrier_mois::nomme_jour_choisi);

    auto aujourdhui = new QPushButton(QStringLiteral("&Aujourd'hui"), this);
    aujourdhui->setObjectName(QStringLiteral("aujourdhui"));
    aujourdhui->setToolTip(QStringLiteral("Aller à la page du jour"));
    // The grid keeps the keys, Return included.
    aujourdhui->setFocusPolicy(Qt::NoFocus);
    aujourdhui->setAutoDefault(false);
    connect(aujourdhui, &QPushButton::clicked, this, [this] { choisit_date(maintenant().date()); });

    auto colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(2, 2, 2, 2);
    colonne->setSpacing(2);
    colonne->addWidget(grille);
    colonne->addWidget(aujourdhui);
}

std::optional<QDate> Tcalendrier_mois::choisit(QDate date_page, QWidget* carre)
{
    prepare(date_page);
    place_sous(carre);
    exec();
    noms_du_dossier.clear();
    return date_choisie;
}

void Tcalendrier_mois::prepare(QDate date_page)
{
    date_choisie.reset();
    const QDate aujourdhui = maintenant().date();
    grille->aujourdhui = aujourdhui;
    noms_du_dossier = noms_du_dossier_des_donnees();
    {
        // One reading below, whether the month shown changes or not.
        const QSignalBlocker silence(grille);
        grille->setDateRange(premiere_date_offerte(aujourdhui), derniere_date_offerte(aujourdhui));
        grille->setSelectedDate(date_page);
    }
    marque_jours_remplis();
    nomme_jour_choisi();
    grille->setFocus();
}

// Against the page, its top left corner under the square's, moved in where
// the screen would cut it.
void Tcalendrier_mois::place_sous(QWidget* carre)
{
    adjustSize();
    const QRect ecran = carre->screen()->availableGeometry();
    const QPoint sous_le_carre = carre->mapToGlobal(QPoint(0, carre->height()));
    const int gauche = std::max(ecran.left(), std::min(sous_le_carre.x(), ecran.right() + 1 - width()));
    const int haut = std::max(ecran.top(), std::min(sous_le_carre.y(), ecran.bottom() + 1 - height()));
    place_fenetre(this, QPoint(gauche, haut));
}

// Every day of the grid, the shown month's and its neighbours', from the
// names listed at the showing: only the files found are read.
void Tcalendrier_mois::marque_jours_remplis()
{
    grille->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat gras;
    gras.setFontWeight(QFont::Bold);
    const QDate premier(grille->yearShown(), grille->monthShown(), 1);
    for (QDate date = premier.addDays(-14); date <= premier.addMonths(1).addDays(13); date = date.addDays(1)) {
        const std::string nom = nom_fichier_jour(date.day(), date.month(), date.year());
        const bool memo = noms_du_dossier.contains(nom + ".TAV");
        const bool agenda = noms_du_dossier.contains(nom + ".ENG");
        if ((memo && fichier_rempli(nom + ".TAV", memo_rempli)) || (agenda && fichier_rempli(nom + ".ENG", agenda_rempli)))
            grille->setDateTextFormat(date, gras);
    }
    grille->findChild<QTableView*>()->setAccessibleName(
        QStringLiteral("Jours de ") + francais.toString(premier, QStringLiteral("MMMM yyyy")));
}

void Tcalendrier_mois::nomme_jour_choisi()
{
    const QDate date = grille->selectedDate();
    const bool remplie = grille->dateTextFormat(date).fontWeight() == QFont::Bold;
    grille->findChild<QTableView*>()->setAccessibleDescription(
        nom_jour_en_toutes_lettres(date) + (remplie ? QStringLiteral(", page remplie") : QString()));
}

void Tcalendrier_mois::choisit_date(QDate date)
{
    date_choisie = date;
    accept();
}

// Escape closes with no change, as a click outside does.
void Tcalendrier_mois::keyPressEvent(QKeyEvent* evenement)
{
    if (evenement->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    DialogueTavelorn::keyPressEvent(evenement);
}
