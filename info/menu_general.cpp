/*
 * Builds the small frameless menu that the desk opens, six clickable words over a background
 * picture, and leads from each word to a dialog. TForm1::menuClick places it and blocks in exec();
 * a word's click runs another modal dialog inside that loop, so closing the inner one falls back
 * to the menu. Nothing is returned to the desk, which simply redraws itself from the shared
 * configuration once the menu ends.
 */
#include "info/menu_general.h"

#include "alarms/alarme_horloge.h"
#include "config/configuration.h"
#include "info/a_propos.h"
#include "controles/aide.h"
#include "controles/label_cliquable.h"
#include "resources/ressources.h"
#include "saints/saints.h"
#include "storage/fichiers.h"
#include "widgets/logo.h"
#include "controles/polices.h"


// Stays null until code outside the constructor assigns it; TForm1::menuClick uses it unchecked,
// so the menu must exist before the first click.
Tmenu_general* menu_general = nullptr;

namespace {

QLabel* fond(QWidget* parent, const QString& nom_objet, const QString& nom)
{
    auto image = new QLabel(parent);
    image->setObjectName(nom_objet);
    // Covers the whole dialog: this size and the setFixedSize of the constructor must change
    // together.
    image->setGeometry(0, 0, 132, 232);
    image_au_premier_affichage(image, nom);
    return image;
}

} // namespace

Tmenu_general::Tmenu_general(QWidget* parent)
    : DialogueTavelorn(parent, Qt::Dialog | Qt::FramelessWindowHint, Placement::par_l_appelant)
{
    setObjectName(QStringLiteral("menu_general"));
    setFixedSize(132, 232);
    const QFont systeme = police_pixels(QStringLiteral("System"), 13);
    setFont(systeme);

    // The pictures are created before the words because Qt stacks later siblings on top; made
    // afterwards, they would hide the words and take their clicks.
    fond1 = fond(this, QStringLiteral("fond1"), QStringLiteral("menu1"));
    fond2 = fond(this, QStringLiteral("fond2"), QStringLiteral("menu2"));
    fond2->hide();

    const QFont police = police_pixels(QStringLiteral("Times New Roman"), 15, true);
    const QCursor main_haut = curseur_ressource(QStringLiteral("main_haut"));
    auto mot = [&](const QRect& place, const QString& legende, const QString& bulle) {
        auto label = new LabelCliquable(this);
        label->setGeometry(place);
        label->setText(legende);
        label->setToolTip(bulle);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(police);
        // The label gives its palette read-only, so a copy is altered and set back.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
        label->setCursor(main_haut);
        return label;
    };
    // The rows must not overlap, or the later label would take the clicks: this one spans 14 to
    // 33, and the next starts at 52.
    auto m1 = mot(QRect(0, 14, 132, 19), QStringLiteral("Saint"), QStringLiteral("Modification des saints"));
    auto m2 = mot(QRect(0, 52, 131, 16), QStringLiteral("Alarme"),
                  QStringLiteral("Modification et création d'alarmes"));
    auto m3 = mot(QRect(0, 88, 131, 19), QStringLiteral("Configuration"),
                  QStringLiteral("Accès au panneau de configuration"));
    auto m4 = mot(QRect(0, 124, 131, 16), QStringLiteral("Aide"), QStringLiteral("Consulter la documentation"));
    auto m5 = mot(QRect(0, 160, 131, 16), QStringLiteral("A propos"),
                  QStringLiteral("Informations diverses sur le logiciel"));
    auto m6 = mot(QRect(0, 196, 131, 16), QStringLiteral("Annuler"), QStringLiteral("Quitter ce menu"));
    m1->setObjectName(QStringLiteral("m1"));
    m2->setObjectName(QStringLiteral("m2"));
    m3->setObjectName(QStringLiteral("m3"));
    m4->setObjectName(QStringLiteral("m4"));
    m5->setObjectName(QStringLiteral("m5"));
    m6->setObjectName(QStringLiteral("m6"));

    connect(m1, &LabelCliquable::clicked, this, &Tmenu_general::m1Click);
    connect(m2, &LabelCliquable::clicked, this, &Tmenu_general::m2Click);
    connect(m3, &LabelCliquable::clicked, this, &Tmenu_general::m3Click);
    connect(m4, &LabelCliquable::clicked, this, &Tmenu_general::m4Click);
    connect(m5, &LabelCliquable::clicked, this, &Tmenu_general::m5Click);
    // Ends the exec() that TForm1::menuClick is waiting in; the result code is not looked at
    // there.
    connect(m6, &LabelCliquable::clicked, this, &QDialog::accept);
}


void Tmenu_general::active()
{
    // The two tests are opposites, so one picture shows whatever the mode: 1 gives fond1, while 0,
    // 2 or another value gives fond2.
    fond1->setVisible(fiche_config.mode_video == 1);
    fond2->setVisible(fiche_config.mode_video != 1);
}

void Tmenu_general::m1Click()
{
    saints->exec();
}

void Tmenu_general::m2Click()
{
    alarme_horloge->exec();
}

void Tmenu_general::m3Click()
{
    configuration->exec();
}

void Tmenu_general::m4Click()
{
    ouvre_aide(1);
}

void Tmenu_general::m5Click()
{
    // exec() returns only once the box is closed, so the animation has to start before it and stop
    // after it.
    a_propos->LOGO1->demarre_animation();
    a_propos->exec();
    a_propos->LOGO1->arrete_animation();
}

