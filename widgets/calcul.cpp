/*
 * Builds the calculator's face from a table of keys and passes each press to the calculation
 * engine. A mouse signal carries the key's code to appui_touche, which updates the engine and then
 * copies its text to the display.
 */
#include "widgets/calcul.h"

#include "controles/label_cliquable.h"

#include <QLabel>

namespace {

struct Touche
{
    const char* texte;
    char code;
    int gauche;
    int haut;
    int largeur;
    // What a screen reader says of the key.
    const char* nom;
};

// The order and number of entries must suit the touches array, which cree_touches fills index by
// index.
const Touche table_touches[17] = {
    {"7", '7', 7,   39, 30, "sept"},
    {"8", '8', 41,  39, 30, "huit"},
    {"9", '9', 75,  39, 30, "neuf"},
    {"C", 'c', 109, 39, 30, "effacer"},
    {"*", '*', 147, 39, 30, "multiplié par"},
    {"/", '/', 181, 39, 30, "divisé par"},
    {"4", '4', 7,   66, 30, "quatre"},
    {"5", '5', 41,  66, 30, "cinq"},
    {"6", '6', 75,  66, 30, "six"},
    {".", '.', 109, 66, 30, "virgule"},
    {"+", '+', 147, 66, 30, "plus"},
    {"-", '-', 181, 66, 30, "moins"},
    {"1", '1', 7,   93, 30, "un"},
    {"2", '2', 41,  93, 30, "deux"},
    {"3", '3', 75,  93, 30, "trois"},
    {"0", '0', 109, 93, 30, "zéro"},
    {"=", '=', 147, 93, 63, "égal"},
};

const int hauteur_touche = 22;

} // namespace

Tcalculette::Tcalculette(QWidget* parent)
    : QFrame(parent)
    , image_fond(new QLabel(this))
    , afficheur(new QLabel(this))
{
    setGeometry(position_x, position_y, 218, 122);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);

    // Created before the display and the keys, the background stays beneath them, as later
    // siblings are stacked on top.
    image_fond->setGeometry(0, 0, 218, 122);

    afficheur->setGeometry(11, 11, 199, 21);
    afficheur->setAccessibleDescription(QStringLiteral("Affichage de la calculatrice"));
    afficheur->setAlignment(Qt::AlignRight | Qt::AlignTop);
    afficheur->setAutoFillBackground(true);
    QPalette couleurs = afficheur->palette();
    couleurs.setColor(QPalette::Window, Qt::black);
    couleurs.setColor(QPalette::WindowText, Qt::white);
    afficheur->setPalette(couleurs);

    cree_touches();
    // Shows the engine's initial text, so the display is not blank before the first key.
    affiche_saisie();
}

void Tcalculette::cree_touches()
{
    for (size_t i = 0; i < touches.size(); ++i) {
        const Touche& touche = table_touches[i];
        touches[i] = new LabelCliquable(this);
        touches[i]->setGeometry(touche.gauche, touche.haut, touche.largeur, hauteur_touche);
        touches[i]->setText(QString::fromLatin1(touche.texte));
        touches[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        touches[i]->setAccessibleName(QString::fromUtf8(touche.nom));
        // Copied into the connections, so each key keeps its own code after the loop has moved on.
        const char code = touche.code;
        // Every press is a key, the second of a double click too: a quick "1 1" is 11.
        connect(touches[i], &LabelCliquable::clicked, this, [this, code] { appui_touche(code); });
        connect(touches[i], &LabelCliquable::doubleClicked, this, [this, code] { appui_touche(code); });
    }
}

QPixmap Tcalculette::texture() const
{
    return image_fond->pixmap();
}

void Tcalculette::setTexture(const QPixmap& image)
{
    image_fond->setPixmap(image);
}

// If the engine throws, the refresh is skipped and the exception goes on to the caller, so the old
// text stays.
void Tcalculette::appui_touche(char code)
{
    calcul.appui_touche(code);
    affiche_saisie();
}

void Tcalculette::affiche_saisie()
{
    afficheur->setText(QString::fromLatin1(calcul.texte_affiche()));
}
