#pragma once

#include <QWidget>

class QLabel;
class TLabel3D;

// The picture on screen while the windows are being created.
class TSplashForm : public QWidget
{
    Q_OBJECT

public:
    explicit TSplashForm(QWidget* parent = nullptr);

private:
    QLabel* Image1;
    TLabel3D* Label3D1;
    TLabel3D* Label3D2;
};
