#pragma once

#include <QLineEdit>

// A one-line edit that takes only characters Windows-1252 can hold;
// limite 0 means no length limit.
class EditLimite : public QLineEdit
{
    Q_OBJECT

public:
    explicit EditLimite(int limite = 0, QWidget* parent = nullptr);
};
