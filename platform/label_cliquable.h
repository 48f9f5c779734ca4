#pragma once

#include <QLabel>

// A label (or a picture: setPixmap) that reports clicks and double clicks.
// It paints no background of its own, so what lies underneath shows.
class LabelCliquable : public QLabel
{
    Q_OBJECT

public:
    explicit LabelCliquable(QWidget* parent = nullptr);

signals:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* evenement) override;
    void mouseDoubleClickEvent(QMouseEvent* evenement) override;
};
