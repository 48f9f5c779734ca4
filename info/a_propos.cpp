/*
 * Builds a frameless window of fixed size: a background picture, the animated logo, the product
 * name and three lines of text, all children of one panel that fills it. The constructor does all
 * the work here; placing the window at each showing belongs to the base class, and the logo's
 * animation to the code that shows it. Clicks on four of the labels lead to accept().
 */
#include "info/a_propos.h"

#include "controles/label_cliquable.h"
#include "resources/ressources.h"
#include "widgets/label3d.h"
#include "widgets/logo.h"
#include "controles/polices.h"

#include <QFrame>

Ta_propos* a_propos = nullptr;

namespace {

void colore(QWidget* widget, const QColor& couleur)
{
    // Works on a copy of the widget's palette, so its other colours stay as they were.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, couleur);
    widget->setPalette(palette);
}

// The parent owns the line; the pointer is returned only for callers that name it or connect it.
TLabel3D* ligne_ombree(QWidget* parent, const QRect& place, const QString& texte, const QFont& police,
                       const QColor& couleur)
{
    auto ligne = new TLabel3D(parent);
    ligne->setGeometry(place);
    ligne->setText(texte);
    ligne->setFont(police);
    colore(ligne, couleur);
    ligne->setShadowColor(Qt::black);
    return ligne;
}

} // namespace

Ta_propos::Ta_propos(QWidget* parent)
    : DialogueTavelorn(parent, Qt::Dialog | Qt::FramelessWindowHint, Placement::centre_sur_le_bureau)
{
    setObjectName(QStringLiteral("a_propos"));
    setFixedSize(324, 215);
    const QFont systeme = police_pixels(QStringLiteral("System"), 13);
    setFont(systeme);

    auto Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 324, 215);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);

    auto Image1 = new LabelCliquable(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    // One pixel in on each side leaves the panel's raised border visible: 1 + 322 + 1 = 324
    // across, 1 + 213 + 1 = 215 down.
    Image1->setGeometry(1, 1, 322, 213);
    image_au_premier_affichage(Image1, QStringLiteral("a_propos"));

    // Created after the picture, and so stacked above it, like the labels that follow.
    LOGO1 = new TLOGO(Panel1);
    LOGO1->setObjectName(QStringLiteral("LOGO1"));
    LOGO1->setGeometry(12, 4, 100, 100);
    image_au_premier_affichage(LOGO1, QStringLiteral("logo"));

    auto Label3D2 = ligne_ombree(Panel1, QRect(20, 99, 284, 66), QStringLiteral("Tavelorn"),
                                 police_pixels(QStringLiteral("Times New Roman"), 59, true, true), Qt::white);
    Label3D2->setObjectName(QStringLiteral("Label3D2"));

    auto Label4 = new LabelCliquable(Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(107, 156);
    Label4->setText(QStringLiteral("Version 2.32 — 2026"));
    Label4->setFont(police_pixels(QStringLiteral("Times New Roman"), 16, true, true));
    colore(Label4, Qt::white);
    // Measuring its text loads a font; the window may never be opened.
    au_premier_affichage(Label4, [Label4] { Label4->adjustSize(); });

    // This line and the next are not kept, so they stay out of the loop below and do not close the
    // window themselves.
    ligne_ombree(Panel1, QRect(87, 182, 149, 14), QStringLiteral("L'équipe Tavelorn"),
                 police_pixels(QStringLiteral("Arial"), 11, true, false), Qt::cyan);
    ligne_ombree(Panel1, QRect(11, 196, 303, 14),
                 QStringLiteral("Organiseur de bureau, libre et écrit pour vous"),
                 police_pixels(QStringLiteral("Arial"), 11, true, false), Qt::red);

    // The casts give the list a single element type, which the loop needs to deduce it. Without a
    // frame there is no close box, and the base class ignores Escape, so these clicks are the
    // window's own way out.
    for (LabelCliquable* fermeture : {Image1, static_cast<LabelCliquable*>(LOGO1),
                                      static_cast<LabelCliquable*>(Label3D2), Label4})
        connect(fermeture, &LabelCliquable::clicked, this, &QDialog::accept);
}


