/*
 * Replaces Qt's tooltips with one box of the program's own, reused for every widget. A filter on
 * the application sees each tooltip request, shows the box with the widget's hint and stops the
 * event before Qt draws its own; a proxy style sets how long the pointer must rest before Qt sends
 * that request. The filter remembers the widget the box speaks for, so that only that widget's
 * leaving, hiding or deactivation takes it down, while a key, click or wheel turn anywhere does.
 */
#include "controles/bulle.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>

namespace {

constexpr int marge = 3;
constexpr int ombre = 3;
const QPoint decalage_pointeur(4, 20);

// Qt's wake-up delay before a tooltip is asked for.
class StyleDelaiBulle : public QProxyStyle
{
public:
    int styleHint(StyleHint indice, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* retour) const override
    {
        if (indice == SH_ToolTip_WakeUpDelay)
            return StyleBulles::delai_ms;
        return QProxyStyle::styleHint(indice, option, widget, retour);
    }
};

class Bulle : public QWidget
{
public:
    Bulle()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("bulle"));
        // The window being typed in must stay active when a hint appears.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont police(QStringLiteral("Arial"));
        police.setPixelSize(11);
        setFont(police);
    }

    void fixe_texte(const QString& texte)
    {
        texte_ = texte;
        const QSize taille_texte = fontMetrics().size(0, texte_);
        // A text of 60 by 13 gives a box of 66 by 19, in a window of 69 by 22 with the shadow.
        const QRect boite(0, 0, taille_texte.width() + 2 * marge, taille_texte.height() + 2 * marge);
        resize(boite.width() + ombre, boite.height() + ombre);
        // Only the box and its shadow belong to the window: no compositor is
        // needed for the corners to show what lies beneath.
        setMask(QRegion(boite) | QRegion(boite.translated(ombre, ombre)));
        update();
    }

    QString texte() const { return texte_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter peintre(this);
        const QRect boite(0, 0, width() - ombre, height() - ombre);
        // The shadow goes first: the box then covers all of it but a strip 3 pixels wide at the
        // right and bottom.
        peintre.fillRect(boite.translated(ombre, ombre), Qt::black);
        peintre.fillRect(boite, QColor(255, 255, 128));
        peintre.setPen(Qt::black);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the -1
        // that keeps the border inside the box.
        peintre.drawRect(boite.adjusted(0, 0, -1, -1));
        peintre.drawText(boite, Qt::AlignCenter, texte_);
    }

private:
    QString texte_;
};

} // namespace

StyleBulles::StyleBulles(QObject* parent)
    : QObject(parent), bulle_(new Bulle)
{
    // The box is a top-level widget without a parent to delete it, so the end of this object asks
    // for its deletion.
    connect(this, &QObject::destroyed, bulle_, &QObject::deleteLater);
}

void StyleBulles::montre(QWidget* cible, const QString& texte, const QPoint& pointeur)
{
    auto bulle = static_cast<Bulle*>(bulle_);
    // A repeated request for the same hint leaves the box where it is instead of making it follow
    // the pointer.
    if (bulle->isVisible() && cible_ == cible && bulle->texte() == texte)
        return;
    cible_ = cible;
    bulle->fixe_texte(texte);
    QPoint coin = pointeur + decalage_pointeur;
    if (QScreen* ecran = QGuiApplication::screenAt(pointeur)) {
        const QRect zone = ecran->availableGeometry();
        // right() is the last pixel inside the area, hence the + 1: on an area 1920 wide starting
        // at 0, a box 69 wide goes no further than x = 1851.
        coin.setX(qMin(coin.x(), zone.right() + 1 - bulle->width()));
        coin.setY(qMin(coin.y(), zone.bottom() + 1 - bulle->height()));
    }
    bulle->move(coin);
    bulle->show();
    bulle->raise();
}

void StyleBulles::cache()
{
    cible_ = nullptr;
    bulle_->hide();
}

bool StyleBulles::eventFilter(QObject* objet, QEvent* evenement)
{
    switch (evenement->type()) {
    case QEvent::ToolTip: {
        auto widget = qobject_cast<QWidget*>(objet);
        // Left unhandled, the request goes on to the parent widget, whose own hint may then show.
        if (!widget || widget->toolTip().isEmpty())
            return false;
        montre(widget, widget->toolTip(), static_cast<QHelpEvent*>(evenement)->globalPos());
        return true;
    }
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        // The filter sees the events of every object, so those of other widgets must not hide the
        // box.
        if (objet == cible_)
            cache();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        if (bulle_->isVisible())
            cache();
        // The event still does its work in the widget it was meant for.
        return false;
    default:
        return false;
    }
}

void installe_style_bulles()
{
    QApplication::setStyle(new StyleDelaiBulle);
    qApp->installEventFilter(new StyleBulles(qApp));
}
