/*
 * Shows alarm messages one at a time in a frameless window. montre_texte puts a message in a
 * queue; if the window is hidden, montre_suivant takes the oldest, cuts its text and shows the
 * window, and active copies the stored texts to the labels. Closing the window emits finished,
 * which calls montre_suivant again, so the queue empties without any loop that waits.
 */
#include "alarms/message_alarme.h"

#include "controles/aide.h"
#include "systeme/cp1252.h"
#include "controles/label_cliquable.h"
#include "resources/ressources.h"
#include "storage/fichiers.h"
#include "controles/polices.h"

#include <QFont>
#include <utility>

Tmessage_alarme* message_alarme = nullptr;

namespace {

// The text holder is 201 bytes: a text without its zero shows all of them.
constexpr size_t taille_texte_message = 201;

} // namespace

Tmessage_alarme::Tmessage_alarme(QWidget* parent)
    : DialogueTavelorn(parent, Qt::Dialog | Qt::FramelessWindowHint, Placement::sous_le_haut_du_bureau)
{
    setObjectName(QStringLiteral("message_alarme"));
    setFixedSize(231, 161);
    setFont(police_pixels(QStringLiteral("System"), 13));
    setAttribute(Qt::WA_NoSystemBackground);

    // Children created later lie on top, so the two backgrounds come first. They cover the whole
    // window, whose own background is not painted.
    fond1 = new QLabel(this);
    fond1->setObjectName(QStringLiteral("fond1"));
    fond1->setGeometry(0, 0, 231, 161);
    fond2 = new QLabel(this);
    fond2->setObjectName(QStringLiteral("fond2"));
    fond2->setGeometry(0, 0, 231, 161);
    fond2->hide();

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(25, 22, 185, 97);
    Label1->setFont(police_pixels(QStringLiteral("Arial"), 11));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setWordWrap(false);
    // Plain text keeps characters such as "<" from being read as markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setStyleSheet(QStringLiteral("color: black; background: transparent;"));

    // In the paper's top margin, small and dark red: a text of seven lines
    // fills the label below.
    mention = new QLabel(this);
    mention->setObjectName(QStringLiteral("mention"));
    mention->setGeometry(25, 12, 185, 10);
    mention->setFont(police_pixels(QStringLiteral("Arial"), 8, true));
    mention->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    mention->setTextFormat(Qt::PlainText);
    mention->setStyleSheet(QStringLiteral("color: #800000; background: transparent;"));
    mention->hide();

    ok = new LabelCliquable(this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(82, 122, 71, 17);
    ok->setText(QStringLiteral("OK"));
    ok->setAlignment(Qt::AlignCenter);
    ok->setFont(police_pixels(QStringLiteral("Times New Roman"), 13, true));
    ok->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    ok->setToolTip(QStringLiteral("Cliquez pour effacer ce message"));
    connect(ok, &LabelCliquable::clicked, this, &QDialog::accept);
    setWindowModality(Qt::ApplicationModal);
    setProperty(propriete_fenetre_passagere, true);
    // finished is emitted on reject as well as on accept, so a message closed with Escape also
    // makes way for the next one.
    connect(this, &QDialog::finished, this, &Tmessage_alarme::montre_suivant);
}

void Tmessage_alarme::montre_texte(const std::string& texte, const std::string& mention)
{
    // Here mention is the parameter, which hides the label of the same name.
    messages_en_attente.push_back({texte, mention});
    if (!isVisible())
        montre_suivant();
}

void Tmessage_alarme::montre_suivant()
{
    if (messages_en_attente.empty())
        return;
    // Moved out before pop_front, which destroys the entry in the queue.
    const Message message = std::move(messages_en_attente.front());
    messages_en_attente.pop_front();
    // Without a zero, find gives npos and the first substr keeps everything, so a text of 250
    // bytes ends up as 201.
    texte_message = message.texte.substr(0, message.texte.find('\0')).substr(0, taille_texte_message);
    mention_message = message.mention;
    show();
}

void Tmessage_alarme::active()
{
    const bool mode1 = fiche_config.mode_video == 1;
    fond1->setPixmap(bitmap_ressource(QStringLiteral("message1")));
    fond2->setPixmap(bitmap_ressource(QStringLiteral("message2")));
    fond1->setVisible(mode1);
    fond2->setVisible(!mode1);
    Label1->setText(texte_affiche(texte_message));
    mention->setText(texte_affiche(mention_message));
    // The window is reused, so the mention of a late alarm has to be hidden again for a message
    // that has none.
    mention->setVisible(!mention_message.empty());
}


