#pragma once

#include <QLabel>

// What assistive tools (screen readers, through Qt's accessibility bridge)
// learn of the program's own widgets that Qt cannot describe by itself: a
// click area is a button whose press does what the mouse does on it.
// The widgets it describes install it when made; installing it again does
// nothing.
void installe_accessibilite();

// A picture that assistive tools name (setAccessibleName) only while it
// shows one: a bell mark has nothing to say while the bell is off.
class ImageNommee : public QLabel
{
    Q_OBJECT

public:
    explicit ImageNommee(QWidget* parent = nullptr);
};
