#pragma once

#include <QLabel>

// A label (or a picture: setPixmap) that reports clicks and double clicks.
// It paints no background of its own, so what lies underneath shows.
//
// A double click gives one clicked() and one doubleClicked(), as on the
// platform the windows were designed for: Qt's second release of a double
// click is not a click, so an action on clicked() runs once.
class LabelCliquable : public QLabel
{
    Q_OBJECT

public:
    explicit LabelCliquable(QWidget* parent = nullptr);

    // An assistive tool's press: the label's click, or its double click
    // where that is all it answers to (the agenda hours, the saint).
    void actionne();

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* evenement) override;
    void mouseReleaseEvent(QMouseEvent* evenement) override;
    void mouseDoubleClickEvent(QMouseEvent* evenement) override;

private:
    bool fin_de_double_clic_ = false;
};
