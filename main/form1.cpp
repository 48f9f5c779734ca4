#include "main/form1.h"

#include "alarms/message_alarme.h"
#include "calendar/calend.h"
#include "info/menu_general.h"
#include "calendar/outils.h"
#include "platform/application.h"
#include "platform/cp1252.h"
#include "platform/edit_limite.h"
#include "platform/erreurs.h"
#include "platform/geometrie.h"
#include "platform/placement.h"
#include "platform/label_cliquable.h"
#include "platform/memo_limite.h"
#include "platform/temps.h"
#include "resources/ressources.h"
#include "saints/saints.h"
#include "storage/fichiers.h"
#include "widgets/apparence.h"
#include "widgets/calcul.h"
#include "widgets/horloge.h"
#include "platform/polices.h"
#include "platform/signaux.h"

#include <QCloseEvent>
#include <QFile>
#include <QMessageBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

TForm1* Form1 = nullptr;

namespace {

constexpr int longueur_memo = 5000;
constexpr int longueur_action = 60;
constexpr int nombre_creneaux = 13;

// Clears a re-entry flag for one load, save or switch and sets it again on
// every way out, a failed file operation included: one error box must not
// silently stop every later save.
class Garde
{
public:
    explicit Garde(bool& libre) : libre_(libre) { libre_ = false; }
    ~Garde() { libre_ = true; }
    Garde(const Garde&) = delete;
    Garde& operator=(const Garde&) = delete;

private:
    bool& libre_;
};

bool deja_de_couleur(const QPalette& palette, QPalette::ColorRole role, const QColor& couleur)
{
    for (QPalette::ColorGroup groupe : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        if (palette.color(groupe, role) != couleur)
            return false;
    return true;
}

// Every page turn and every minute recolour the slots; handing a widget the
// palette it already has still costs Qt a look-up of its class's palette.
void colore_texte(QWidget* widget, const QColor& couleur)
{
    QPalette palette = widget->palette();
    if (deja_de_couleur(palette, QPalette::WindowText, couleur) && deja_de_couleur(palette, QPalette::Text, couleur))
        return;
    palette.setColor(QPalette::WindowText, couleur);
    palette.setColor(QPalette::Text, couleur);
    widget->setPalette(palette);
}

void colore_fond(QWidget* widget, const QColor& couleur)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, couleur);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void applique_police(QWidget* memo, const TFichePolice& police)
{
    colore_texte(memo, couleur_qt(police.couleur));
    memo->setFont(police_qt(police, memo->font()));
}

// A page that could not be read can never be saved: it takes no typing and
// says why, instead of losing what the user types.
void memo_inscriptible(MemoLimite* memo, bool inscriptible)
{
    memo->setReadOnly(!inscriptible);
    if (inscriptible) {
        memo->setPlaceholderText(QString());
        return;
    }
    memo->clear();
    memo->setPlaceholderText(QStringLiteral("Cette page n'a pu être lue : elle ne peut être modifiée."));
}

QLabel* cree_image(QWidget* parent, const char* nom, const QRect& place, const char* ressource)
{
    auto image = new QLabel(parent);
    image->setObjectName(QString::fromLatin1(nom));
    image->setGeometry(place);
    if (ressource)
        image->setPixmap(bitmap_ressource(QString::fromLatin1(ressource)));
    return image;
}

template <typename Label = QLabel>
Label* cree_label(QWidget* parent, const char* nom, const QRect& place, const QString& texte,
                  const QFont& police, const QColor& couleur, Qt::Alignment alignement = Qt::AlignLeft)
{
    auto label = new Label(parent);
    label->setObjectName(QString::fromLatin1(nom));
    label->setGeometry(place);
    label->setText(texte);
    label->setFont(police);
    label->setAlignment(alignement | Qt::AlignTop);
    colore_texte(label, couleur);
    return label;
}

QFrame* cree_panneau(QWidget* parent, const char* nom, const QRect& place)
{
    auto panneau = new QFrame(parent);
    panneau->setObjectName(QString::fromLatin1(nom));
    panneau->setFrameShape(QFrame::NoFrame);
    panneau->setGeometry(place);
    return panneau;
}

QFrame* cree_trait(QWidget* parent, const char* nom, const QRect& place)
{
    auto trait = cree_panneau(parent, nom, place);
    colore_fond(trait, Qt::black);
    return trait;
}

// A data file as the user finds it in the file manager.
QString nom_affiche(const std::string& nom)
{
    return QFile::decodeName(QByteArray::fromStdString(chemin_donnee(nom)));
}

// Number of days of the page's month: February follows the page's own year.
int jours_dans_mois(int mois, int annee)
{
    switch (mois) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return bissextile(annee) ? 29 : 28;
    default: return 31;
    }
}

int heure_courante()
{
    return std::stoi(heure_courante_texte().substr(0, 2));
}

// The day number at the head of a saint's "JJ/MM"; anything else matches no day.
int jour_du_saint(const std::string& date_saint)
{
    const std::string tete = date_saint.substr(0, 2);
    if (tete.empty() || tete.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(tete);
}

} // namespace

// The k-th hour label and the k-th slot edit both call the k-th handler.
const std::array<void (TForm1::*)(), 13> TForm1::doubles_clics = {
    &TForm1::champ1DblClick, &TForm1::champ2DblClick, &TForm1::champ3DblClick,
    &TForm1::champ4DblClick, &TForm1::champ5DblClick, &TForm1::champ6DblClick,
    &TForm1::champ7DblClick, &TForm1::champ8DblClick, &TForm1::champ9DblClick,
    &TForm1::champ10DblClick, &TForm1::champ11DblClick, &TForm1::champ12DblClick,
    &TForm1::champ13DblClick};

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

void TForm1::cree_bureau()
{
    fond1 = cree_image(this, "fond1", QRect(0, 0, 411, 455), "fond1");

    HORLOGE1 = new THORLOGE(this);
    HORLOGE1->setObjectName(QStringLiteral("HORLOGE1"));
    HORLOGE1->setGeometry(252, 4, 154, 154);
    // Only the faces of the display mode in use are read at start-up.
    au_premier_affichage(HORLOGE1, [this] { HORLOGE1->setTexture(bitmap_ressource(QStringLiteral("horloge1"))); });
    HORLOGE1->taille_heure = 30;
    HORLOGE1->taille_minute = 40;
    HORLOGE1->taille_seconde = 50;
    HORLOGE1->position_x = 73;
    HORLOGE1->position_y = 69;

    HORLOGE2 = new THORLOGE(this);
    HORLOGE2->setObjectName(QStringLiteral("HORLOGE2"));
    HORLOGE2->setGeometry(251, 4, 154, 154);
    au_premier_affichage(HORLOGE2, [this] { HORLOGE2->setTexture(bitmap_ressource(QStringLiteral("horloge2"))); });
    HORLOGE2->taille_heure = 30;
    HORLOGE2->taille_minute = 40;
    HORLOGE2->taille_seconde = 50;
    HORLOGE2->position_x = 77;
    HORLOGE2->position_y = 74;
    HORLOGE2->hide();

    calculette1 = new Tcalculette(this);
    calculette1->setObjectName(QStringLiteral("calculette1"));
    calculette1->setGeometry(14, 16, 218, 122);
    au_premier_affichage(calculette1,
                         [this] { calculette1->setTexture(bitmap_ressource(QStringLiteral("calculette1"))); });

    calculette2 = new Tcalculette(this);
    calculette2->setObjectName(QStringLiteral("calculette2"));
    calculette2->setGeometry(14, 16, 218, 122);
    au_premier_affichage(calculette2,
                         [this] { calculette2->setTexture(bitmap_ressource(QStringLiteral("calculette2"))); });
    calculette2->hide();

    calendrier = cree_panneau(this, "calendrier", QRect(11, 147, 387, 278));
    bloc_note = cree_panneau(this, "bloc_note", QRect(11, 147, 387, 278));
    bloc_note->hide();

    const QFont mot = police_pixels("Times New Roman", 13, true);
    bloc = cree_label<LabelCliquable>(this, "bloc", QRect(22, 431, 129, 17), QStringLiteral("Bloc-Notes"),
                                      mot, Qt::black, Qt::AlignHCenter);
    bloc->setToolTip(QStringLiteral("Cliquez pour accèder au Bloc-Notes"));
    menu = cree_label<LabelCliquable>(this, "menu", QRect(176, 430, 129, 17), QStringLiteral("Menu Général"),
                                      mot, Qt::black, Qt::AlignHCenter);
    menu->setToolTip(QStringLiteral("Cliquez pour accèder au Menu Général"));
    quitter = cree_label<LabelCliquable>(this, "quitter", QRect(326, 430, 67, 17), QStringLiteral("Quitter"),
                                         mot, Qt::white, Qt::AlignHCenter);
    quitter->setToolTip(QStringLiteral("Cliquez pour quitter ce logiciel"));
    connect(bloc, &LabelCliquable::clicked, this, &TForm1::blocClick);
    connect(menu, &LabelCliquable::clicked, this, &TForm1::menuClick);
    connect(quitter, &LabelCliquable::clicked, this, &TForm1::quitterClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(30000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(60000);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
}

void TForm1::cree_calendrier()
{
    fond_calendrier1 = cree_image(calendrier, "fond_calendrier1", QRect(0, 0, 387, 278), "fond_calendrier1");

    const QFont titre = police_pixels("Times New Roman", 13, true);
    mois = cree_label(calendrier, "mois", QRect(22, 20, 80, 15), QStringLiteral("Septembre"), titre,
                      Qt::black, Qt::AlignHCenter);
    annee = cree_label(calendrier, "annee", QRect(20, 40, 80, 15), QStringLiteral("1995"), titre,
                       Qt::black, Qt::AlignHCenter);
    fond_date = cree_panneau(calendrier, "fond_date", QRect(110, 18, 51, 45));
    colore_fond(fond_date, Qt::red);
    date_jour = cree_label(fond_date, "date_jour", QRect(0, 0, 51, 45), QStringLiteral("10"),
                           police_pixels("Arial", 37, true), Qt::white, Qt::AlignHCenter);
    jour = cree_label(calendrier, "jour", QRect(20, 64, 60, 15), QStringLiteral("Dimanche"), titre,
                      QColor(0, 0, 128));
    saint_du_jour = cree_label<LabelCliquable>(calendrier, "saint_du_jour", QRect(96, 66, 69, 15),
                                               QStringLiteral("St Sébastien"),
                                               police_pixels("Times New Roman", 11, false, true),
                                               QColor(0, 128, 128), Qt::AlignRight);
    saint_du_jour->setToolTip(QStringLiteral("Double-cliquez pour modifier les saints"));
    connect(saint_du_jour, &LabelCliquable::doubleClicked, this, &TForm1::saint_du_jourDblClick);
    Shape2 = cree_trait(calendrier, "Shape2", QRect(20, 78, 145, 1));

    edit_bloc_calendrier = new MemoLimite(longueur_memo, calendrier);
    edit_bloc_calendrier->setObjectName(QStringLiteral("edit_bloc_calendrier"));
    edit_bloc_calendrier->setGeometry(18, 80, 149, 167);
    edit_bloc_calendrier->setFrameShape(QFrame::NoFrame);
    edit_bloc_calendrier->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_bloc_calendrier->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_bloc_calendrier->setFont(police_pixels("Times New Roman", 11));
    // Tab leads on to the slots, as the tab order of the page says.
    edit_bloc_calendrier->setTabChangesFocus(true);
    colore_texte(edit_bloc_calendrier, Qt::black);

    Shape1 = cree_trait(calendrier, "Shape1", QRect(18, 249, 145, 1));
    semaine = cree_label(calendrier, "semaine", QRect(104, 252, 60, 15), QStringLiteral("Semaine 35"),
                         police_pixels("Times New Roman", 9), Qt::black, Qt::AlignRight);

    QWidget* precedent = edit_bloc_calendrier;
    for (int k = 0; k < nombre_creneaux; ++k) {
        const int haut = 18 * k;
        const QByteArray numero = QByteArray::number(k + 1);
        h[k] = cree_label<LabelCliquable>(calendrier, ("h" + numero).constData(), QRect(218, 22 + haut, 30, 14),
                                          QString::asprintf("%02dh00", 8 + k), police_pixels("Arial", 11),
                                          Qt::black);
        connect(h[k], &LabelCliquable::doubleClicked, this, doubles_clics[k]);

        champ[k] = new EditLimite(longueur_action, calendrier);
        champ[k]->setObjectName(QString::fromLatin1("champ" + numero));
        champ[k]->setGeometry(250, 23 + haut, 111, 16);
        champ[k]->setFrame(false);
        champ[k]->setFont(police_pixels("Arial", 9));
        champ[k]->installEventFilter(this);
        setTabOrder(precedent, champ[k]);
        precedent = champ[k];

        a[k] = cree_image(calendrier, ("a" + numero).constData(), QRect(361, 23 + haut, 11, 11), nullptr);
    }

    corne_gauche = new LabelCliquable(calendrier);
    corne_gauche->setObjectName(QStringLiteral("corne_gauche"));
    corne_gauche->setGeometry(1, 248, 35, 20);
    corne_gauche->setToolTip(QStringLiteral("Jour précédent"));
    connect(corne_gauche, &LabelCliquable::clicked, this, &TForm1::corne_gaucheClick);
    corne_droite = new LabelCliquable(calendrier);
    corne_droite->setObjectName(QStringLiteral("corne_droite"));
    corne_droite->setGeometry(349, 248, 35, 20);
    corne_droite->setToolTip(QStringLiteral("Jour suivant"));
    connect(corne_droite, &LabelCliquable::clicked, this, &TForm1::corne_droiteClick);
}

void TForm1::cree_bloc_note()
{
    fond_note1 = cree_image(bloc_note, "fond_note1", QRect(0, 0, 387, 278), nullptr);
    image_au_premier_affichage(fond_note1, QStringLiteral("fond_note1"));
    edit_bloc_note = new MemoLimite(longueur_memo, bloc_note);
    edit_bloc_note->setObjectName(QStringLiteral("edit_bloc_note"));
    edit_bloc_note->setGeometry(26, 56, 333, 203);
    edit_bloc_note->setFrameShape(QFrame::NoFrame);
    edit_bloc_note->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_bloc_note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_bloc_note->setFont(police_pixels("Times New Roman", 16));
    colore_texte(edit_bloc_note, Qt::black);
    setTabOrder(champ[nombre_creneaux - 1], edit_bloc_note);
}

void TForm1::FormCreate()
{
    fixe_repertoire_donnees();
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
    derniere_heure = heure_courante();
    bascule_libre = true;

    // A file that cannot be read stops its own step only: the desk always
    // starts whole, on today's page, with both timers on.
    etape_de_demarrage(nom_affiche("TAV.CFG"),
                       QStringLiteral("La configuration par défaut sert jusqu'à la fermeture du programme"),
                       [this] { lit_configuration(); });
    video();
    rafraichi_fichier();
    // Not the designer's sample name, should the saints file stay unread.
    saint_du_jour->setText(QString());
    etape_de_demarrage(nom_affiche(nom_saints_page()), QStringLiteral("Le saint du jour reste vide"),
                       [this] { reset(); });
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
    demarrage_fini = true;
    if (!avis_de_demarrage.isEmpty())
        QTimer::singleShot(0, this, [this] { montre_avis(avis_de_demarrage.join(QStringLiteral("\n\n"))); });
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

// A damaged file was put aside and replaced: the user is told once, at the
// end of start-up or at once later on.
void TForm1::signale_reparation(const std::string& copie, const std::string& fichier, const char* suite)
{
    if (copie.empty())
        return;
    const QString avis = QStringLiteral("Le fichier « %1 » était endommagé. Une copie en est gardée telle quelle, "
                                        "dans le même dossier, sous le nom « %2 » ; %3.")
                             .arg(nom_affiche(fichier), QString::fromLatin1(copie), QString::fromUtf8(suite));
    if (demarrage_fini)
        montre_avis(avis);
    else
        avis_de_demarrage << avis;
}

void TForm1::montre_avis(const QString& texte)
{
    QMessageBox boite(QMessageBox::Critical, QStringLiteral("Erreur"), texte, QMessageBox::NoButton, this);
    boite.setObjectName(QStringLiteral("avis_fichiers"));
    boite.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    boite.exec();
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

std::string TForm1::nom_saints_page() const
{
    return "SAINT" + texte_zero(mois_page, 2);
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

// ---- Day page -------------------------------------------------------------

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

    lit_saint_page();
    saint_du_jour->setText(depuis_cp1252(saint_page));
}

void TForm1::lit_saint_page()
{
    signale_reparation(repare_saints(mois_page), nom_saints_page(), "les saints lisibles y restent");
    ouvre_saints(mois_page);
    const int nombre = nombre_saints();
    for (int k = 0; k < nombre; ++k) {
        lit_saint(k);
        if (jour_du_saint(fiche_saint.date_saint) == jour_page)
            saint_page = fiche_saint.nom_saint.substr(0, 20);
    }
    ferme_saints();
}

void TForm1::joue_son_page()
{
    if (fiche_config.son_page != 0)
        joue_son(repertoire_donnees + "papier.wav", 1);
}

void TForm1::corne_gaucheClick()
{
    sauve_bloc_calendrier();
    joue_son_page();
    if (--jour_semaine_page < 1)
        jour_semaine_page = 7;
    if (--jour_page < 1) {
        if (--mois_page == 0) {
            mois_page = 12;
            --annee_page;
        }
        jour_page = jours_dans_mois(mois_page, annee_page);
    }
    reset();
    charge_bloc_calendrier();
}

void TForm1::corne_droiteClick()
{
    sauve_bloc_calendrier();
    joue_son_page();
    if (++jour_semaine_page > 7)
        jour_semaine_page = 1;
    if (++jour_page > jours_dans_mois(mois_page, annee_page)) {
        jour_page = 1;
        if (++mois_page == 13) {
            mois_page = 1;
            ++annee_page;
        }
    }
    reset();
    charge_bloc_calendrier();
}

void TForm1::page_calendrier_lisible(bool lisible)
{
    calendrier_charge = lisible;
    memo_inscriptible(edit_bloc_calendrier, lisible);
    for (EditLimite* edit : champ) {
        edit->setReadOnly(!lisible);
        if (!lisible)
            edit->clear();
    }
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
}

void TForm1::affiche_agenda()
{
    for (int k = 0; k < nombre_creneaux; ++k)
        champ[k]->setText(depuis_cp1252(fiche_agenda.actions[k]));
    affiche_alarme();
}

void TForm1::sauve_bloc_calendrier()
{
    if (!acces_fichiers || !calendrier_charge)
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
    remplace_memo_jour(memo);
    ecrit_agenda();
    ferme_jour();
    memo_lu = memo;
    agenda_lu = encode_agenda(fiche_agenda);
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

// ---- Note page ------------------------------------------------------------

void TForm1::blocClick()
{
    if (!bascule_libre)
        return;
    Garde garde(bascule_libre);
    if (!calendrier->isHidden()) {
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
    note_chargee = false;
    try {
        ouvre_bloc_note();
        // As for the memo: a longer note made elsewhere is kept whole.
        note_lue = lit_texte_note();
        edit_bloc_note->setPlainText(texte_affiche(note_lue));
        ferme_bloc_note();
    } catch (...) {
        memo_inscriptible(edit_bloc_note, false);
        throw;
    }
    memo_inscriptible(edit_bloc_note, true);
    note_chargee = true;
}

void TForm1::sauve_bloc_note()
{
    if (!acces_fichiers || !note_chargee)
        return;
    const std::string note = texte_stocke(edit_bloc_note->toPlainText());
    Garde garde(acces_fichiers);
    ouvre_bloc_note();
    const std::string note_du_fichier = lit_texte_note();
    if (note_du_fichier != note_lue) {
        ferme_bloc_note();
        // As for the day page: another copy saved the note meanwhile.
        if (note == note_lue)
            return;
        note_lue = note_du_fichier;
        throw ErreurConflit();
    }
    remplace_texte_note(note);
    ferme_bloc_note();
    note_lue = note;
}

// ---- Alarm watch ----------------------------------------------------------

void TForm1::Timer1Timer()
{
    affiche_alarme();
}

void TForm1::affiche_alarme()
{
    lit_date_systeme(1);
    const int heure = heure_courante();
    if (heure >= 8 && heure <= 20 && heure != derniere_heure) {
        derniere_heure = heure;
        if (fiche_agenda.cloches[heure - 8] != 0)
            joue_son(fiche_config.son_alarme_agenda, 1);
    }
    for (int k = 0; k < nombre_creneaux; ++k) {
        colore_texte(h[k], couleur_qt(fiche_config.couleur_horaires));
        colore_texte(champ[k], couleur_qt(fiche_config.couleur_actions));
    }
    if (jour_page == jour_systeme && mois_page == mois_systeme && annee_page == annee_systeme) {
        const int courant = heure <= 8 ? 0 : heure >= 20 ? nombre_creneaux - 1 : heure - 8;
        colore_texte(h[courant], couleur_qt(fiche_config.couleur_action_courante));
        colore_texte(champ[courant], couleur_qt(fiche_config.couleur_action_courante));
    }
}

void TForm1::affiche_cloche()
{
    for (int k = 0; k < nombre_creneaux; ++k) {
        if (fiche_agenda.cloches[k] != 0)
            a[k]->setPixmap(bitmap_ressource(QStringLiteral("cloche")));
        else
            a[k]->clear();
    }
}

void TForm1::modifier_cloche(int k)
{
    if (!calendrier_charge)
        return;
    std::uint8_t& cloche = fiche_agenda.cloches[k - 1];
    cloche = cloche != 0 ? 0 : 1;
    try {
        ouvre_agenda(jour_page, mois_page, annee_page);
        ecrit_agenda();
        ferme_agenda();
        agenda_lu = encode_agenda(fiche_agenda);
    } catch (...) {
        // The bell shown, the bell in memory and the bell in the file stay alike.
        cloche = cloche != 0 ? 0 : 1;
        throw;
    }
    affiche_cloche();
}

void TForm1::Timer2Timer()
{
    position_main();
    const std::vector<QDateTime> minutes = suivi_minutes.minutes_a_verifier(maintenant());
    if (minutes.empty())
        return;
    std::vector<std::string> minutes_hhmm;
    for (const QDateTime& minute : minutes)
        minutes_hhmm.push_back(minute.time().toString(QStringLiteral("HH:mm")).toStdString());
    ouvre_alarmes();
    const std::vector<TFicheAlarme> alarmes = lit_alarmes_aux_minutes(minutes_hhmm);
    ferme_alarmes();

    std::vector<std::string> textes;
    for (const QDateTime& minute : minutes) {
        const TFicheAlarme* choisie = nullptr;
        for (int k : alarmes_dues(alarmes, minute)) {
            joue_son(alarmes[k].son, 1);
            if (alarmes[k].affiche_texte != 0)
                choisie = &alarmes[k];
        }
        if (choisie)
            textes.push_back(choisie->texte);
    }
    for (const std::string& texte : textes)
        message_alarme->montre_texte(texte);
}
