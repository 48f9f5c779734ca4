#include "main/form1.h"

#include "calendar/calend.h"
#include "calendar/outils.h"
#include "controles/edit_limite.h"
#include "info/menu_general.h"
#include "session/application.h"
#include "controles/dialogue.h"
#include "systeme/erreurs.h"
#include "controles/geometrie.h"
#include "controles/label_cliquable.h"
#include "controles/placement.h"
#include "controles/polices.h"
#include "systeme/signaux.h"
#include "systeme/temps.h"
#include "resources/ressources.h"
#include "systeme/lecture_seule.h"
#include "storage/fichiers.h"
#include "widgets/calcul.h"
#include "widgets/horloge.h"

#include <QCloseEvent>
#include <algorithm>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

TForm1* Form1 = nullptr;

namespace {

bool une_seule_cause(const std::vector<RefusEcriture>& refus)
{
    return std::all_of(refus.begin(), refus.end(), [&](const RefusEcriture& r) {
        return r.cause == refus.front().cause && r.proprietaire == refus.front().proprietaire;
    });
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("TAVELORN V2.32"));
    setWindowIcon(icone_programme());
    setProperty("contexte_aide", 1);
    setFont(police_pixels("System", 13));
    setFixedSize(411, 455);
    if (QScreen* ecran = QGuiApplication::primaryScreen())
        move(ecran->availableGeometry().center() - rect().center());

    cree_bureau();
    cree_calendrier();
    cree_bloc_note();

    connect(qApp, &QGuiApplication::commitDataRequest, this, &TForm1::commitDataRequest);

    // The creation event. Each file step recovers on its own; only a data
    // directory that cannot be named at all (removed under the program)
    // stops it, and the error box says so.
    try {
        FormCreate();
    } catch (const std::exception& erreur) {
        ApplicationTavelorn::montre_erreur(QString::fromUtf8(erreur.what()));
    }
}

void TForm1::FormCreate()
{
    fixe_repertoire_donnees();
    fixe_destinataire_des_avis([this](const std::string& avis) { signale(QString::fromUtf8(avis) + '.'); });
    nettoie_temporaires();

    const QCursor main_gauche = curseur_ressource(QStringLiteral("main_gauche"));
    const QCursor main_droite = curseur_ressource(QStringLiteral("main_droite"));
    const QCursor main_haut = curseur_ressource(QStringLiteral("main_haut"));
    corne_gauche->setCursor(main_gauche);
    corne_droite->setCursor(main_droite);
    bloc->setCursor(main_haut);
    menu->setCursor(main_haut);
    quitter->setCursor(main_haut);

    lit_date_systeme(1);
    jour_page = jour_systeme;
    mois_page = mois_systeme;
    annee_page = annee_systeme;
    jour_semaine_page = jour_semaine_systeme;
    demarre_surveillance();
    bascule_libre = true;

    // A file that cannot be read stops its own step only: the desk always
    // starts whole, on today's page, with both timers on.
    etape_de_demarrage(nom_affiche("TAV.CFG"),
                       QStringLiteral("La configuration par défaut sert jusqu'à la fermeture du programme"),
                       [this] { lit_configuration(); });
    video();
    rafraichi_fichier();
    reset();
    Timer1->start();
    Timer2->start();
    position_main();
    setWindowTitle(QStringLiteral("TAVELORN 2.32"));
    acces_fichiers = true;
    etape_de_demarrage(nom_affiche("ALARME"), QStringLiteral("Les alarmes ne peuvent être vérifiées"), [this] {
        signale_reparation(repare_alarmes(), "ALARME", "les alarmes lisibles y restent");
    });
    etape_de_demarrage(fichiers_en_vue(), QStringLiteral("La page du jour ne peut être modifiée"),
                       [this] { charge_bloc_calendrier(); });
    signale_lectures_seules();
    demarrage_fini = true;
    if (!avis_de_demarrage.isEmpty())
        QTimer::singleShot(0, this, [this] { montre_avis(avis_de_demarrage.join(QStringLiteral("\n\n"))); });
    if (!avis_de_lecture_seule.isEmpty())
        QTimer::singleShot(0, this, [this] {
            montre_boite_information(this, QString::fromUtf8(titre_application), avis_de_lecture_seule,
                                     QStringLiteral("avis_lecture_seule"));
        });
}

void TForm1::etape_de_demarrage(const QString& fichiers, const QString& suite, const std::function<void()>& etape)
{
    try {
        etape();
    } catch (const std::exception& erreur) {
        avis_de_demarrage << QStringLiteral("« %1 » : %2. %3.").arg(fichiers, QString::fromUtf8(erreur.what()), suite);
    }
}

// The configuration in memory is the defaults whenever the file gives nothing.
void TForm1::lit_configuration()
{
    try {
        signale_reparation(repare_config(), "TAV.CFG", "la configuration par défaut la remplace");
        ouvre_config();
        lit_config();
        ferme_config();
    } catch (...) {
        config_par_defaut();
        throw;
    }
}

// Files that can be read but not written are shown as they are; the user
// learns which, and why, before trying to change them: in one sentence when
// they are refused for one cause, as when the whole folder is someone else's.
void TForm1::signale_lectures_seules()
{
    const std::string jour = nom_fichier_jour(jour_page, mois_page, annee_page);
    std::vector<std::string> noms;
    std::vector<RefusEcriture> refus;
    for (const std::string& nom : {std::string("TAV.CFG"), nom_saints_page(), jour + ".TAV", jour + ".ENG",
                                   std::string("TAV"), std::string("ALARME")}) {
        if (const std::optional<RefusEcriture> cause = cause_de_lecture_seule(chemin_donnee(nom))) {
            noms.push_back(nom);
            refus.push_back(*cause);
        }
    }
    QStringList phrases;
    if (refus.size() > 1 && une_seule_cause(refus)) {
        phrases << QStringLiteral("Les fichiers du dossier « %1 » sont montrés en lecture seule, %2.")
                       .arg(dossier_affiche(), QString::fromUtf8(raison_commune(refus)));
    } else {
        for (const std::string& nom : noms)
            phrases << QStringLiteral("« %1 » est montré en lecture seule, %2.")
                           .arg(nom_affiche(nom), QString::fromUtf8(raison_de_lecture_seule_donnee(nom).value_or("")));
    }
    avis_de_lecture_seule = phrases.join(QStringLiteral("\n\n"));
}

// A damaged file was put aside and replaced.
void TForm1::signale_reparation(const std::string& copie, const std::string& fichier, const char* suite)
{
    if (copie.empty())
        return;
    signale(QStringLiteral("Le fichier « %1 » était endommagé. Une copie en est gardée telle quelle, "
                           "dans le même dossier, sous le nom « %2 » ; %3.")
                .arg(nom_affiche(fichier), QString::fromLatin1(copie), QString::fromUtf8(suite)));
}

// Told at the end of start-up, or later once the action in progress is over:
// a box opened halfway through a page turn would let the timers and the end
// of the session see a page half turned.
void TForm1::signale(const QString& avis)
{
    if (!demarrage_fini) {
        avis_de_demarrage << avis;
        return;
    }
    QTimer::singleShot(0, this, [this, avis] { montre_avis(avis); });
}

void TForm1::montre_avis(const QString& texte)
{
    montre_boite_erreur(this, QStringLiteral("Erreur"), texte, QStringLiteral("avis_fichiers"));
}

void TForm1::video()
{
    fond1->show();
    fond_calendrier1->show();
    fond_note1->show();
    const bool couleurs_256 = fiche_config.mode_video == 1;
    HORLOGE1->setVisible(couleurs_256);
    calculette1->setVisible(couleurs_256);
    HORLOGE2->setVisible(!couleurs_256);
    calculette2->setVisible(!couleurs_256);
}

void TForm1::position_main()
{
    const QRect cadre = frameGeometry();
    geometrie_main = {cadre.left(), cadre.top(), cadre.width(), cadre.height(),
                      geometry().left() - cadre.left(), geometry().top() - cadre.top()};
}

void TForm1::menuClick()
{
    position_main();
    place_fenetre(menu_general, QPoint(geometrie_main.left + 168, geometrie_main.top + 210));
    menu_general->exec();
    video();
    reset();
}

void TForm1::quitterClick()
{
    close();
}

void TForm1::sauve_page_en_vue()
{
    if (!calendrier->isHidden())
        sauve_bloc_calendrier();
    else
        sauve_bloc_note();
}

void TForm1::closeEvent(QCloseEvent* evenement)
{
    // A page that could not be saved keeps the window open: its text is still
    // on screen, and the error box says why. At a signalled end nobody is
    // there to read a box, and the program ends anyway.
    try {
        sauve_page_en_vue();
    } catch (const std::exception& erreur) {
        if (!fin_demandee_par_signal()) {
            evenement->ignore();
            throw;
        }
        rapporte_echec_de_fin(QStringLiteral("TAVELORN : échec de l'enregistrement, %1 (%2) : %3.")
                                  .arg(page_en_vue(), fichiers_en_vue(), QString::fromUtf8(erreur.what())));
    }
    evenement->accept();
}

QString TForm1::page_en_vue() const
{
    if (calendrier->isHidden())
        return QStringLiteral("Bloc-Notes");
    return QStringLiteral("page du %1/%2/%3")
        .arg(QString::fromStdString(texte_zero(jour_page, 2)), QString::fromStdString(texte_zero(mois_page, 2)),
             QString::fromStdString(texte_zero(annee_page, 4)));
}

QString TForm1::fichiers_en_vue() const
{
    if (calendrier->isHidden())
        return nom_affiche("TAV");
    const std::string jour = nom_fichier_jour(jour_page, mois_page, annee_page);
    return nom_affiche(jour + ".TAV") + QStringLiteral(", ") + nom_affiche(jour + ".ENG");
}

// A data file as the user finds it in the file manager.
QString TForm1::nom_affiche(const std::string& nom)
{
    return QFile::decodeName(QByteArray::fromStdString(chemin_donnee(nom)));
}

QString TForm1::dossier_affiche()
{
    std::string dossier = chemin_donnee("");
    if (dossier.size() > 1 && dossier.back() == '/')
        dossier.pop_back();
    return QFile::decodeName(QByteArray::fromStdString(dossier));
}

std::string TForm1::nom_saints_page() const
{
    return nom_fichier_saints(mois_page);
}

void TForm1::commitDataRequest()
{
    sauve_page_en_vue();
}

bool TForm1::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() == QEvent::MouseButtonDblClick) {
        for (int k = 0; k < nombre_creneaux; ++k)
            if (objet == champ[k])
                (this->*doubles_clics[k])();
    }
    return QWidget::eventFilter(objet, evenement);
}
