#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QTimer;

// The program's hint style: every tooltip is a yellow box with a black drop
// shadow, below and to the right of the pointer, after a 600 ms rest, in black
// Arial 11 px. Installed once on the application; Qt's own tooltip never shows.
class StyleBulles : public QObject
{
    Q_OBJECT

public:
    explicit StyleBulles(QObject* parent);

    static constexpr int delai_ms = 600;

    // Shows `texte` for `cible` with its top left corner near `pointeur`.
    void montre(QWidget* cible, const QString& texte, const QPoint& pointeur);
    void cache();
    QWidget* bulle() const { return bulle_; }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    QWidget* bulle_;
    QPointer<QWidget> cible_;
};

// Installs the hint style on the running application.
void installe_style_bulles();
