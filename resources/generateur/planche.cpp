/*
 * Lays the generated pictures out on one contact sheet for checking by eye. planche_contact first
 * adds mock-ups of the program's windows, made by painting sample words over the pictures found by
 * name. It then works in two passes: the first places the cells in rows and so finds the sheet's
 * height, the second paints them at the stored corners. case_de and dessine_case must agree on
 * what counts as a small picture, since one reserves the room that the other fills.
 */
#include "familles.h"

#include <QFont>
#include <QPainter>
#include <algorithm>

namespace {

// The width is fixed; the height follows from the number of rows.
const int marge = 10, hauteur_nom = 16, largeur_planche = 1300;
// Small pictures are also shown three times larger, so that their pixels can be judged.
const int petite = 64, loupe = 3;

// Room for a picture and its name. A 32 x 32 picture takes 32 + 10 + 96 = 138 by 96 + 16 = 112; a
// 100 x 100 one is shown once and takes 100 by 116.
QSize case_de(const QImage& image)
{
    QSize s = image.size();
    if (std::max(s.width(), s.height()) <= petite)
        s.rwidth() += marge + image.width() * loupe, s.setHeight(image.height() * loupe);
    return s + QSize(0, hauteur_nom);
}

// A checkerboard under the picture makes its transparent parts visible. Squares at the edge are
// cut to the zone.
void damier(QPainter& p, const QRect& zone)
{
    for (int y = zone.top(); y < zone.bottom(); y += 4)
        for (int x = zone.left(); x < zone.right(); x += 4)
            p.fillRect(QRect(x, y, 4, 4).intersected(zone), ((x + y) / 4) % 2 ? QColor(200, 200, 200) : Qt::white);
}

void dessine_case(QPainter& p, QPoint coin, const Image_nommee& n)
{
    const QImage& image = n.image;
    // The same test as in case_de; if they differed, the enlarged copy would run into the next
    // cell.
    const bool agrandie = std::max(image.width(), image.height()) <= petite;
    damier(p, QRect(coin, image.size()));
    p.drawImage(coin, image);
    if (agrandie) {
        const QRect grand(coin + QPoint(image.width() + marge, 0), image.size() * loupe);
        damier(p, grand);
        // No smoothing is asked of the painter, so source pixels become hard squares of 3 x 3.
        p.drawImage(grand, image);
        // A negative x means that the picture has no hot spot.
        if (n.point_chaud.x() >= 0) {
            p.setPen(QPen(Qt::red, 1));
            p.setBrush(Qt::NoBrush);
            // The added (1, 1) moves the mark from the first to the middle pixel of the enlarged 3
            // x 3 square.
            p.drawEllipse(grand.topLeft() + n.point_chaud * loupe + QPoint(1, 1), 4, 4);
        }
    }
    p.setPen(Qt::black);
    const QSize c = case_de(image);
    // The name sits at the bottom of the cell and gets at least 60 pixels, even under a narrower
    // picture.
    p.drawText(QRect(coin.x(), coin.y() + c.height() - hauteur_nom, std::max(c.width(), 60), hauteur_nom),
               Qt::AlignLeft | Qt::AlignVCenter, QString("%1 %2x%3").arg(n.nom).arg(image.width()).arg(image.height()));
}

// The reference points into the list, so the list must outlive it. An unknown name gives a null
// image, static so that the reference stays valid after the return.
const QImage& cherche(const Images& images, const QString& nom)
{
    static const QImage vide;
    for (const Image_nommee& n : images)
        if (n.nom == nom)
            return n.image;
    return vide;
}

// One piece of text. The callers fill it by position, so the order of the fields matters, and
// giving an alignment means giving ombre as well.
struct Ecriture
{
    // Relative to the origin passed to ecrit.
    QRect place;
    QString texte;
    QString police;
    int pixels;
    bool gras, italique;
    QColor couleur;
    bool ombre = false;
    int alignement = Qt::AlignCenter;
};

void ecrit(QPainter& p, QPoint origine, const Ecriture& e)
{
    QFont police(e.police);
    police.setPixelSize(e.pixels);
    police.setBold(e.gras);
    police.setItalic(e.italique);
    p.setFont(police);
    const QRect r = e.place.translated(origine);
    if (e.ombre) {
        // The shadow goes first, one pixel down and right, so that the text covers it.
        p.setPen(Qt::black);
        p.drawText(r.translated(1, 1), e.alignement, e.texte);
    }
    p.setPen(e.couleur);
    p.drawText(r, e.alignement, e.texte);
}

// The windows as the program shows them: pictures with their words in place,
// to judge that every word stays readable.
Image_nommee apercu_bureau(const Images& images)
{
    // A copy: painting on it leaves the picture in the list unchanged.
    QImage image = cherche(images, "fond1");
    QPainter p(&image);
    p.drawImage(11, 147, cherche(images, "fond_calendrier1"));
    p.drawImage(252, 4, cherche(images, "horloge1"));
    p.drawImage(14, 16, cherche(images, "calculette1"));
    // The display behind the digit: the origin (14, 16) plus the text's own (11, 11) gives (25,
    // 27). It is 3 pixels wider than the text, which leaves a gap on the right.
    p.fillRect(QRect(25, 27, 199, 21), Qt::black);
    ecrit(p, {14, 16}, {{11, 11, 196, 21}, "0", "Arial", 13, true, false, Qt::white, false, Qt::AlignRight | Qt::AlignVCenter});
    const char* touches = "789C*/456.+-1230=";
    const int gauches[] = {7, 41, 75, 109, 147, 181};
    for (int k = 0; k < 17; ++k) {
        const int largeur = k == 16 ? 63 : 30;
        // Six keys to a row, 27 pixels apart. The last, '=', is k = 16: row 2, column 4, so x 147
        // and y 93, with a width of 63 that spans two columns.
        const QRect place(gauches[k % 6], 39 + 27 * (k / 6), largeur, 22);
        ecrit(p, {14, 16}, {place, QString(touches[k]), "Arial", 13, true, false, Qt::black});
    }
    const QPoint page(11, 147);
    ecrit(p, page, {{22, 20, 80, 15}, "Septembre", "Times New Roman", 13, true, false, Qt::black});
    ecrit(p, page, {{20, 40, 80, 15}, "1995", "Times New Roman", 13, true, false, Qt::black});
    p.fillRect(QRect(page + QPoint(110, 18), QSize(51, 45)), Qt::red);
    ecrit(p, page, {{110, 18, 51, 45}, "10", "Arial", 37, true, false, Qt::white});
    ecrit(p, page, {{20, 64, 60, 15}, "Dimanche", "Times New Roman", 13, true, false, QColor(0, 0, 128), false, Qt::AlignLeft});
    ecrit(p, page, {{104, 252, 60, 15}, "Semaine 35", "Times New Roman", 9, false, false, Qt::black, false, Qt::AlignRight});
    for (int k = 0; k < 13; ++k)
        ecrit(p, page, {{218, 22 + 18 * k, 30, 14}, QString("%1h00").arg(8 + k, 2, 10, QChar('0')), "Arial", 11, false, false, Qt::black, false, Qt::AlignLeft});
    // Row 3 is the line of 11h00; the step of 18 is that of the calendar's ruling.
    p.drawImage(page + QPoint(361, 23 + 18 * 3), cherche(images, "cloche"));
    ecrit(p, {}, {{22, 431, 129, 17}, "Bloc-Notes", "Times New Roman", 13, true, false, Qt::black});
    ecrit(p, {}, {{176, 430, 129, 17}, "Menu Général", "Times New Roman", 13, true, false, Qt::black});
    ecrit(p, {}, {{326, 430, 67, 17}, "Quitter", "Times New Roman", 13, true, false, Qt::white});
    return {"aperçu bureau", image};
}

Image_nommee apercu_menu(const Images& images, const QString& fond)
{
    QImage image = cherche(images, fond);
    QPainter p(&image);
    const char* mots[] = {"Saint", "Alarme", "Configuration", "Aide", "A propos", "Annuler"};
    // These arrays run in step with the words above; an entry added to one needs its match in the
    // others and in the loop's limit.
    const int hauts[] = {14, 52, 88, 124, 160, 196}, hauteurs[] = {19, 16, 19, 16, 16, 16};
    for (int k = 0; k < 6; ++k)
        ecrit(p, {}, {{0, hauts[k], 131, hauteurs[k]}, mots[k], "Times New Roman", 15, true, false, Qt::black});
    return {"aperçu " + fond, image};
}

Image_nommee apercu_message(const Images& images, const QString& fond)
{
    QImage image = cherche(images, fond);
    QPainter p(&image);
    ecrit(p, {}, {{25, 22, 185, 97}, "Rendez-vous chez le dentiste\nà 15 heures.", "Arial", 11, false, false, Qt::black, false, Qt::AlignLeft | Qt::AlignTop});
    ecrit(p, {}, {{82, 122, 71, 17}, "OK", "Times New Roman", 13, true, false, Qt::black});
    return {"aperçu " + fond, image};
}

Image_nommee apercu_splash(const Images& images)
{
    QImage image = cherche(images, "splash");
    QPainter p(&image);
    ecrit(p, {}, {{27, 104, 270, 63}, "Tavelorn", "Times New Roman", 56, true, true, Qt::white, true});
    ecrit(p, {}, {{67, 172, 189, 24}, "Chargement en cours ...", "Times New Roman", 19, true, true, Qt::red, true});
    return {"aperçu splash", image};
}

Image_nommee apercu_a_propos(const Images& images)
{
    QImage image(324, 215, QImage::Format_RGB32);
    QPainter p(&image);
    p.drawImage(1, 1, cherche(images, "a_propos"));
    p.drawImage(12, 4, cherche(images, "logo"));
    ecrit(p, {}, {{20, 99, 284, 66}, "Tavelorn", "Times New Roman", 59, true, true, Qt::white, true});
    ecrit(p, {}, {{107, 156, 111, 19}, "Version 2.32", "Times New Roman", 16, true, true, Qt::white});
    ecrit(p, {}, {{87, 182, 149, 14}, "Conception et programmation", "Arial", 11, true, false, Qt::cyan, true});
    ecrit(p, {}, {{11, 196, 303, 14}, "Organiseur de bureau pour la maison et le travail", "Arial", 11, true, false, Qt::red, true});
    return {"aperçu a_propos", image};
}

} // namespace

QImage planche_contact(const Images& dessins)
{
    Images images = dessins;
    // The previews look pictures up in dessins, not in the list that grows here, so their
    // references stay valid.
    for (Image_nommee apercu : {apercu_bureau(dessins), apercu_splash(dessins), apercu_a_propos(dessins),
                                apercu_menu(dessins, "menu1"), apercu_menu(dessins, "menu2"),
                                apercu_message(dessins, "message1"), apercu_message(dessins, "message2")})
        images.push_back(apercu);
    std::vector<QPoint> coins;
    int x = marge, y = marge, hauteur_rangee = 0;
    for (const Image_nommee& n : images) {
        // At least 90 wide, to leave room for the name under small pictures.
        const QSize c = case_de(n.image).expandedTo(QSize(90, 0));
        // A cell that would pass x 1290 opens a new row. At the left margin it is placed whatever
        // its width, or an oversized picture would leave an empty row before it.
        if (x + c.width() > largeur_planche - marge && x > marge) {
            x = marge;
            y += hauteur_rangee + marge;
            hauteur_rangee = 0;
        }
        coins.push_back({x, y});
        x += c.width() + marge;
        hauteur_rangee = std::max(hauteur_rangee, c.height());
    }
    // y is still the top of the last row, so that row's height is added here.
    QImage planche(largeur_planche, y + hauteur_rangee + marge, QImage::Format_RGB32);
    planche.fill(QColor(150, 150, 156));
    QPainter p(&planche);
    QFont police("Arial");
    police.setPixelSize(11);
    p.setFont(police);
    // Corners and pictures share an index, so the list must not change between the two passes.
    for (size_t i = 0; i < images.size(); ++i)
        dessine_case(p, coins[i], images[i]);
    return planche;
}
