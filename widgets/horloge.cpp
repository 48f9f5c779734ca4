/*
 * Ticking and painting are kept apart: each second the tick reads the time, computes the hands and
 * stores them with their colour, and paintEvent only draws that stored state over the face. A
 * repaint between ticks therefore shows the same hands. Screen readers bypass the stored state
 * through a separate accessible object.
 */
#include "widgets/horloge.h"

#include "systeme/temps.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QTimer>
#include <string>

namespace {

// Reads two characters from debut as a number: in "12:34:56", debut 3 gives 34. std::stoi throws
// if no number starts there.
int nombre(const std::string& heure, size_t debut)
{
    return std::stoi(heure.substr(debut, 2));
}

void dessine(QPainter& peintre, QPoint centre, const Aiguille& aiguille)
{
    QPen crayon = peintre.pen();
    crayon.setWidth(aiguille.largeur);
    peintre.setPen(crayon);
    peintre.drawLine(centre, aiguille.pointe);
    peintre.drawLine(centre, aiguille.queue);
}

// A screen reader reads the clock's time as its value, taken when it asks.
// Linux's accessibility bus carries neither a clock role nor a text value:
// there the clock is a text whose description is the time.
class AccessibleHorloge : public QAccessibleWidget
{
public:
    explicit AccessibleHorloge(QWidget* horloge)
        : QAccessibleWidget(horloge, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text genre) const override
    {
        if (genre == QAccessible::Value || genre == QAccessible::Description)
            return QString::fromStdString(heure_courante_texte());
        return QAccessibleWidget::text(genre);
    }
};

QAccessibleInterface* fabrique_accessible(const QString& classe, QObject* objet)
{
    // Qt passes the class name from the meta-object, so this string must follow any renaming of
    // the class. Returning nullptr leaves other widgets to their usual interface.
    if (classe == QLatin1String("THORLOGE"))
        return new AccessibleHorloge(static_cast<QWidget*>(objet));
    return nullptr;
}

} // namespace

THORLOGE::THORLOGE(QWidget* parent)
    : QFrame(parent)
    , minuterie(new QTimer(this))
{
    // The static's initialiser runs once per process, so further clocks do not install the factory
    // again.
    [[maybe_unused]] static const bool fabrique_installee = [] {
        QAccessible::installFactory(&fabrique_accessible);
        return true;
    }();
    setAccessibleName(QStringLiteral("Horloge"));
    connect(minuterie, &QTimer::timeout, this, &THORLOGE::dessine_aiguilles);
    minuterie->start(1000);
    setGeometry(0, 0, 154, 154);
    setFrameShape(QFrame::NoFrame);
}

QPixmap THORLOGE::texture() const
{
    return image_fond;
}

void THORLOGE::setTexture(const QPixmap& image)
{
    image_fond = image;
    update();
}

void THORLOGE::dessine_aiguilles()
{
    const std::string heure = heure_courante_texte();
    aiguilles = position_aiguilles(nombre(heure, 0), nombre(heure, 3), nombre(heure, 6),
                                   QPoint(position_x, position_y),
                                   {taille_heure, taille_minute, taille_seconde});
    couleur_tracee = couleur_aiguille;
    update();
}

void THORLOGE::paintEvent(QPaintEvent*)
{
    QPainter peintre(this);
    peintre.drawPixmap(0, 0, image_fond);
    // Before the first tick only the face shows.
    if (!aiguilles)
        return;
    peintre.setPen(QPen(couleur_tracee, 1, Qt::SolidLine));
    // The order matters where hands overlap: the hour hand, drawn last, ends on top.
    dessine(peintre, aiguilles->centre, aiguilles->seconde);
    dessine(peintre, aiguilles->centre, aiguilles->minute);
    dessine(peintre, aiguilles->centre, aiguilles->heure);
}
