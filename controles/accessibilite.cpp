#include "controles/accessibilite.h"

#include "controles/label_cliquable.h"

#include <QAccessibleWidget>
#include <QTimer>

namespace {

// As Qt's own buttons: what the mouse cannot reach cannot be pressed.
bool actionnable(const QWidget* controle)
{
    return controle->isEnabled() && controle->isVisible();
}

class AccessibleLabelCliquable : public QAccessibleWidget
{
public:
    explicit AccessibleLabelCliquable(LabelCliquable* label)
        : QAccessibleWidget(label, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text genre) const override
    {
        // A word of the desk is read as it is shown ("Bloc-Notes", then "Bloc-Calendrier").
        if (genre == QAccessible::Name && label()->accessibleName().isEmpty())
            return label()->text();
        return QAccessibleWidget::text(genre);
    }

    QStringList actionNames() const override
    {
        if (!actionnable(label()))
            return {};
        return {pressAction()};
    }

    // What the press does, where the label says it (the day's square: "Aller à une date").
    QString localizedActionDescription(const QString& action) const override
    {
        if (action == pressAction() && !label()->accessibleDescription().isEmpty())
            return label()->accessibleDescription();
        return QAccessibleWidget::localizedActionDescription(action);
    }

    // The press acts from the event loop, as a click would: a window it opens
    // modally must not hold the screen reader until it closes. By then the
    // label may have gone out of reach.
    void doAction(const QString& action) override
    {
        if (action != pressAction())
            return;
        QTimer::singleShot(0, label(), [label = label()] {
            if (actionnable(label))
                label->actionne();
        });
    }

private:
    LabelCliquable* label() const { return static_cast<LabelCliquable*>(widget()); }
};

class AccessibleImage : public QAccessibleWidget
{
public:
    explicit AccessibleImage(QLabel* image)
        : QAccessibleWidget(image, QAccessible::Graphic)
    {
    }

    QString text(QAccessible::Text genre) const override
    {
        if (genre == QAccessible::Name && image()->pixmap().isNull())
            return {};
        return QAccessibleWidget::text(genre);
    }

private:
    QLabel* image() const { return static_cast<QLabel*>(widget()); }
};

QAccessibleInterface* fabrique(const QString& classe, QObject* objet)
{
    if (classe == QLatin1String("LabelCliquable"))
        return new AccessibleLabelCliquable(static_cast<LabelCliquable*>(objet));
    if (classe == QLatin1String("ImageNommee"))
        return new AccessibleImage(static_cast<QLabel*>(objet));
    return nullptr;
}

} // namespace

void installe_accessibilite()
{
    [[maybe_unused]] static const bool installee = [] {
        QAccessible::installFactory(&fabrique);
        return true;
    }();
}

ImageNommee::ImageNommee(QWidget* parent)
    : QLabel(parent)
{
    installe_accessibilite();
}
