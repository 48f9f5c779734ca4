// Run by CTest with QT_SCALE_FACTOR=2: a screen with two pixels per point.
#include "resources/ressources.h"
#include "tests/support/soutien_fenetres.h"

#include "calendar/calend.h"
#include "controles/geometrie.h"
#include "saints/saints.h"
#include "storage/fichiers.h"

#include <QFile>
#include <QGuiApplication>
#include <QtEndian>
#include <QImage>
#include <QPushButton>

namespace {

// The picture of the ordinary set, as embedded: a PNG, or the raw pixels
// after width, height and format (little-endian words).
QImage image_simple(const QString& nom)
{
    // The raw form is tried first. When there is none the PNG is read, and a name that has neither
    // gives a null image.
    QFile brute(":/images/" + nom + ".brut");
    if (!brute.open(QIODevice::ReadOnly))
        return QImage(":/images/" + nom + ".png").convertToFormat(QImage::Format_ARGB32);
    const QByteArray octets = brute.readAll();
    // rang counts 4-byte words: 0 is the width, 1 the height and 2 the format, so the pixels start
    // at byte 12.
    const auto mot = [&](int rang) { return qFromLittleEndian<qint32>(octets.constData() + 4 * rang); };
    const QImage pixels(reinterpret_cast<const uchar*>(octets.constData()) + 12, mot(0), mot(1), QImage::Format(mot(2)));
    return pixels.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestHauteDensite : public QObject
{
    Q_OBJECT

private slots:
    void ecran_a_deux_pixels_par_point()
    {
        // The other tests count on this ratio. Run without the scale factor, this one fails first
        // and tells why.
        QCOMPARE(qGuiApp->devicePixelRatio(), 2.0);
    }

    void chaque_image_a_sa_taille_en_points_et_deux_fois_plus_de_pixels_data()
    {
        QTest::addColumn<QString>("nom");
        for (const char* nom : {"fond1", "horloge1", "horloge2", "calculette1", "calculette2", "fond_calendrier1",
                                "fond_note1", "splash", "menu1", "menu2", "message1", "message2", "a_propos", "logo",
                                "L7", "coche1", "plus1", "pm1", "moins1", "fleche_g1", "fleche_d1", "coche2",
                                "plus2", "pm2", "moins2", "fleche_g2", "fleche_d2", "haut_parleur", "cloche"})
            QTest::newRow(nom) << QString(nom);
    }
    void chaque_image_a_sa_taille_en_points_et_deux_fois_plus_de_pixels()
    {
        QFETCH(QString, nom);
        const QPixmap image = bitmap_ressource(nom);
        // The ordinary picture sets the size in points: one of 100 by 100 must come as 200 by 200
        // pixels and still measure 100 by 100 points.
        const QSize taille = image_simple(nom).size();
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QCOMPARE(image.deviceIndependentSize().toSize(), taille);
        QCOMPARE(image.size(), taille * 2);
    }

    // Brought back to one pixel per point, the dense picture is the ordinary
    // one; it is no mere enlargement of it: its edges are drawn finer.
    void dessinee_pour_l_ecran_pas_agrandie_data()
    {
        QTest::addColumn<QString>("nom");
        // The largest mean gap allowed between the reduced dense picture and the ordinary one, set
        // for each picture.
        QTest::addColumn<double>("ecart_maximal");
        QTest::newRow("bureau et son cadran") << "fond1" << 6.0;
        QTest::newRow("page du jour") << "fond_calendrier1" << 6.0;
        QTest::newRow("coche lisse") << "coche2" << 10.0;
        QTest::newRow("flèche 16 couleurs") << "fleche_g1" << 12.0;
        QTest::newRow("fond du message") << "message2" << 6.0;
    }
    void dessinee_pour_l_ecran_pas_agrandie()
    {
        QFETCH(QString, nom);
        QFETCH(double, ecart_maximal);
        const QImage simple = image_simple(nom);
        const QImage dense = image_de(nom);
        // Smooth scaling blends neighbouring pixels on the way down, so finer edges come close to
        // those of the ordinary picture without matching them exactly.
        const QImage reduite = dense.scaled(simple.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY2(ecart_moyen(reduite, simple) < ecart_maximal, qPrintable(QString::number(ecart_moyen(reduite, simple))));
        // Fast scaling only repeats pixels. A dense picture made that way would show a gap of 0
        // here, so the gap must exceed 0.5.
        const QImage agrandie = simple.scaled(dense.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QVERIFY2(ecart_moyen(agrandie, dense) > 0.5, qPrintable(QString::number(ecart_moyen(agrandie, dense))));
    }

    void la_cloche_reste_en_pixels_nets()
    {
        // The bell is the exception to the test above: each of its 11 by 11 pixels must become a
        // plain block of 2 by 2, with no smoothing.
        QImage attendue = image_simple("cloche").scaled(22, 22, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        attendue.setDevicePixelRatio(2);
        QCOMPARE(image_de("cloche"), attendue);
    }

    // The glyph buttons keep the size of their glyph in points, not in pixels.
    void les_boutons_de_l_editeur_des_saints_gardent_leur_place()
    {
        lit_la_configuration();
        lit_date_systeme(1);
        // geometrie_main is a global, set together with the configuration and the date before the
        // window is built.
        geometrie_main = geometrie_du_bureau(100, 100);
        Tsaints fenetre;
        const QList<QPushButton*> boutons = fenetre.findChildren<QPushButton*>();
        // Without this check, a window with no buttons would pass the loop without testing
        // anything.
        QVERIFY(!boutons.isEmpty());
        for (QPushButton* bouton : boutons) {
            // A button without an icon has no glyph to measure.
            if (bouton->icon().isNull())
                continue;
            // Both widths are in points. An icon size taken from the pixels of the dense picture
            // would be twice too large and could spill over its button.
            QVERIFY2(bouton->iconSize().width() <= bouton->width(), qPrintable(bouton->objectName()));
            QVERIFY2(bouton->iconSize().height() <= 40, qPrintable(bouton->objectName()));
        }
    }
};

TAV_TEST_MAIN(TestHauteDensite)
#include "test_haute_densite.moc"
