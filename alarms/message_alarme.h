#pragma once

#include "controles/dialogue.h"
#include <deque>
#include <string>

class LabelCliquable;
class QLabel;

// The borderless window that shows a fired alarm's text until "OK" is clicked.
class Tmessage_alarme : public DialogueTavelorn
{
    Q_OBJECT

public:
    explicit Tmessage_alarme(QWidget* parent = nullptr);

    // Shows the text (Windows-1252, up to its zero, at most 201 bytes), modal to
    // the user, and returns at once: the alarm watch that calls it must keep
    // its minutes while the message waits for "OK". A text that comes while
    // one is shown waits its turn; they show one after another, in order.
    // A late alarm says so, `mention` (Windows-1252 too), on a line of its
    // own above the text's label, taking none of the text's room.
    void montre_texte(const std::string& texte, const std::string& mention = {});

private:
    struct Message
    {
        std::string texte;
        std::string mention;
    };

    void montre_suivant();
    void active() override;

    std::string texte_message;
    std::string mention_message;
    std::deque<Message> messages_en_attente;
    QLabel* fond1;
    QLabel* fond2;
    QLabel* Label1;
    QLabel* mention;
    LabelCliquable* ok;
};

extern Tmessage_alarme* message_alarme;
