#pragma once

#include "controles/dialogue.h"

class TLOGO;

// The product name over a picture with the animated logo; a click on the
// picture, the logo, the name or the year line closes it.
class Ta_propos : public DialogueTavelorn
{
    Q_OBJECT

public:
    explicit Ta_propos(QWidget* parent = nullptr);

    // Started by whoever shows the window, stopped when it closes.
    TLOGO* LOGO1;
};

extern Ta_propos* a_propos;
