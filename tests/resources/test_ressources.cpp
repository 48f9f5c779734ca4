/*
 * Checks the embedded pictures, cursors, icon and sounds against figures written in the tests:
 * sizes, colours at chosen points, hot spots and WAV headers. Tests with rows come in pairs, a
 * _data slot that lays out the rows and a slot run once for each. libsndfile reads the sounds
 * straight from memory through a few callbacks that share one small structure. Qt Test runs the
 * slots in the order of their declaration, so the one that gives the pages back must stay first
 * for the others to read after it. Sizes are compared in pixels, which supposes one pixel per
 * point.
 */
#include "resources/ressources.h"
#include "tests/support/soutien_fenetres.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <cstring>
#include <sndfile.h>

namespace {

// What the callbacks below receive as their void pointer: the bytes of a sound and the read
// position. The position stays between 0 and the size, and lit_virtuel relies on that.
struct Octets_virtuels
{
    QByteArray octets;
    sf_count_t position = 0;
};

sf_count_t taille_virtuelle(void* d) { return static_cast<Octets_virtuels*>(d)->octets.size(); }

sf_count_t deplace_virtuel(sf_count_t decalage, int origine, void* d)
{
    auto* v = static_cast<Octets_virtuels*>(d);
    // Whatever is neither SEEK_SET nor SEEK_CUR counts from the end. With 100 bytes, -8 from the
    // end gives 92, and +5 from the end is held at 100.
    const sf_count_t base = origine == SEEK_SET ? 0 : origine == SEEK_CUR ? v->position : v->octets.size();
    v->position = std::clamp<sf_count_t>(base + decalage, 0, v->octets.size());
    return v->position;
}

sf_count_t lit_virtuel(void* tampon, sf_count_t nombre, void* d)
{
    auto* v = static_cast<Octets_virtuels*>(d);
    // Near the end only the bytes left are copied, and at the end the count is 0, which a reader
    // takes as the end of the file.
    const sf_count_t lus = std::min<sf_count_t>(nombre, v->octets.size() - v->position);
    std::memcpy(tampon, v->octets.constData() + v->position, size_t(lus));
    v->position += lus;
    return lus;
}

// The table given to libsndfile has a place for a write function. The sounds are opened for
// reading only, so this one accepts nothing.
sf_count_t ecrit_virtuel(const void*, sf_count_t, void*) { return 0; }
sf_count_t dit_virtuel(void* d) { return static_cast<Octets_virtuels*>(d)->position; }

// i is an offset in bytes, of any alignment. Nothing checks it against the size, so the caller
// must first make sure that the array is long enough.
quint32 mot32(const QByteArray& o, int i) { return qFromLittleEndian<quint32>(o.constData() + i); }
quint16 mot16(const QByteArray& o, int i) { return qFromLittleEndian<quint16>(o.constData() + i); }

} // namespace

class TestRessources : public QObject
{
    Q_OBJECT

private slots:
    void lues_encore_apres_le_rendu_des_pages();
    void taille_des_images_data();
    void taille_des_images();
    void nom_inconnu_donne_une_image_nulle();
    void deuxieme_lecture_vient_du_cache();
    void points_chauds_des_mains_data();
    void points_chauds_des_mains();
    void touches_de_la_calculette_data();
    void touches_de_la_calculette();
    void clou_central_des_horloges_data();
    void clou_central_des_horloges();
    void le_logo_tourne_et_boucle();
    void cloche_noire_sur_blanc();
    void icone_du_programme();
    void sons_wav_pcm_16_bits_data();
    void sons_wav_pcm_16_bits();
    void sons_lus_par_libsndfile_data();
    void sons_lus_par_libsndfile();
    void sons_copies_pour_le_lanceur_data();
    void sons_copies_pour_le_lanceur();
};

// First of the tests: pictures read before and after the pages go back.
void TestRessources::lues_encore_apres_le_rendu_des_pages()
{
    const QImage avant = image_de("fond1");
    rend_les_pages_des_ressources();
    QCOMPARE(image_de("fond1"), avant);
    // This test reads splash and papier.wav only after the pages were given back, unlike fond1,
    // which it had already read before.
    QCOMPARE(image_de("splash").size(), QSize(324, 200));
    // The middle of a picture of 324 by 200: an opaque pixel shows that real contents came back
    // and not just the right size.
    QCOMPARE(image_de("splash").pixelColor(162, 100).alpha(), 255);
    QCOMPARE(son_ressource("papier.wav").left(4), QByteArray("RIFF"));
    // Giving the pages back a second time must work as well, and a picture not yet read in this
    // test must still load.
    rend_les_pages_des_ressources();
    QCOMPARE(image_de("fond_calendrier1").size(), QSize(387, 278));
}

void TestRessources::taille_des_images_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QSize>("taille");
    const QList<std::pair<const char*, QSize>> images = {
        {"fond1", {411, 455}},          {"fond_calendrier1", {387, 278}}, {"fond_note1", {387, 278}},
        {"horloge1", {154, 154}},       {"horloge2", {154, 154}},         {"calculette1", {218, 122}},
        {"calculette2", {218, 122}},    {"splash", {324, 200}},           {"menu1", {132, 232}},
        {"menu2", {132, 232}},          {"message1", {231, 161}},         {"message2", {231, 161}},
        {"a_propos", {322, 213}},       {"logo", {100, 100}},             {"coche1", {25, 25}},
        {"plus1", {32, 32}},            {"pm1", {32, 32}},                {"moins1", {32, 32}},
        {"fleche_g1", {63, 39}},        {"fleche_d1", {63, 39}},          {"coche2", {40, 38}},
        {"plus2", {40, 38}},            {"pm2", {40, 38}},                {"moins2", {40, 38}},
        {"fleche_g2", {50, 35}},        {"fleche_d2", {50, 36}},          {"haut_parleur", {16, 15}},
        {"cloche", {11, 11}},           {"main_gauche", {32, 32}},        {"main_droite", {32, 32}},
        {"main_haut", {32, 32}},
    };
    for (const auto& [nom, taille] : images)
        QTest::newRow(nom) << QString(nom) << taille;
    // The frames of the turning logo are numbered from 1 to 13 and share one size.
    for (int k = 1; k <= 13; ++k)
        QTest::newRow(qPrintable(QString("L%1").arg(k))) << QString("L%1").arg(k) << QSize(100, 100);
    // Names are found whatever their case, for one digit or two and for capitals or mixed letters.
    QTest::newRow("l1 en minuscules trouve L1") << QString("l1") << QSize(100, 100);
    QTest::newRow("l13 en minuscules trouve L13") << QString("l13") << QSize(100, 100);
    QTest::newRow("FOND1 en majuscules") << QString("FOND1") << QSize(411, 455);
    QTest::newRow("Coche2 en casse mêlée") << QString("Coche2") << QSize(40, 38);
}

void TestRessources::taille_des_images()
{
    QFETCH(QString, nom);
    QFETCH(QSize, taille);
    const QPixmap image = bitmap_ressource(nom);
    QVERIFY2(!image.isNull(), qPrintable(nom));
    QCOMPARE(image.size(), taille);
}

// A name that is not there gives an empty object instead of an error. L14 is one past the last
// frame, and fond1.png shows that the extension is not part of a picture's name.
void TestRessources::nom_inconnu_donne_une_image_nulle()
{
    QVERIFY(bitmap_ressource("inexistant").isNull());
    QVERIFY(bitmap_ressource("").isNull());
    QVERIFY(bitmap_ressource("L14").isNull());
    QVERIFY(bitmap_ressource("fond1.png").isNull());
    QVERIFY(curseur_ressource("main_inconnue").pixmap().isNull());
    QVERIFY(son_ressource("inconnu.wav").isEmpty());
}

void TestRessources::deuxieme_lecture_vient_du_cache()
{
    // Two pixmaps have the same cacheKey only when they share their data, so a picture decoded
    // again would show a new key. FOND1 must reach the same entry as fond1.
    const QPixmap premiere = bitmap_ressource("fond1");
    QCOMPARE(bitmap_ressource("fond1").cacheKey(), premiere.cacheKey());
    QCOMPARE(bitmap_ressource("FOND1").cacheKey(), premiere.cacheKey());
}

void TestRessources::points_chauds_des_mains_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("x_attendu"); // -1: anywhere along the edge
    QTest::addColumn<int>("y_attendu");
    QTest::newRow("main_gauche: bout du doigt au bord gauche") << "main_gauche" << 0 << -1;
    // The cursor is 32 pixels wide, so its last column is 31.
    QTest::newRow("main_droite: bout du doigt au bord droit") << "main_droite" << 31 << -1;
    QTest::newRow("main_haut: bout de l'index en haut") << "main_haut" << -1 << 0;
}

void TestRessources::points_chauds_des_mains()
{
    QFETCH(QString, nom);
    QFETCH(int, x_attendu);
    QFETCH(int, y_attendu);
    const QCursor curseur = curseur_ressource(nom);
    QCOMPARE(curseur.pixmap().size(), QSize(32, 32));
    const QPoint point = curseur.hotSpot();
    // The -1 of the rows means that this coordinate is free; only the edge the finger points to is
    // fixed.
    if (x_attendu >= 0)
        QCOMPARE(point.x(), x_attendu);
    if (y_attendu >= 0)
        QCOMPARE(point.y(), y_attendu);
    // The hot spot lies on the finger itself, not on the transparent ground.
    const QImage image = curseur.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(qAlpha(image.pixel(point)) > 128, qPrintable(QString("%1,%2").arg(point.x()).arg(point.y())));
}

void TestRessources::touches_de_la_calculette_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<QString>("teinte");
    // Left, top and width of each key in pixels, the same on both faces. The rows of keys start at
    // 39, 66 and 93.
    const struct { const char* texte; int gauche, haut, largeur; const char* teinte; } touches[] = {
        {"7", 7, 39, 30, "vert"},  {"8", 41, 39, 30, "vert"},   {"9", 75, 39, 30, "vert"},
        {"C", 109, 39, 30, "rouge"}, {"*", 147, 39, 30, "brun"}, {"/", 181, 39, 30, "brun"},
        {"4", 7, 66, 30, "vert"},  {"5", 41, 66, 30, "vert"},   {"6", 75, 66, 30, "vert"},
        {".", 109, 66, 30, "vert"}, {"+", 147, 66, 30, "brun"}, {"-", 181, 66, 30, "brun"},
        {"1", 7, 93, 30, "vert"},  {"2", 41, 93, 30, "vert"},   {"3", 75, 93, 30, "vert"},
        {"0", 109, 93, 30, "vert"}, {"=", 147, 93, 63, "gris-vert"},
    };
    for (const char* face : {"calculette1", "calculette2"})
        for (const auto& t : touches) {
            // Key 7 is probed at x = 7 + 30 / 2 = 22 and y = 39 + 11 = 50.
            QTest::newRow(qPrintable(QString("%1 touche %2").arg(face, t.texte)))
                << QString(face) << QPoint(t.gauche + t.largeur / 2, t.haut + 11) << QString(t.teinte);
            // Only the = key is wider. It is probed at 147 + 31 = 178 and again at 147 + 63 - 8 =
            // 202, so that a key drawn too short is noticed.
            if (t.largeur > 30)
                QTest::newRow(qPrintable(QString("%1 touche %2, bout droit").arg(face, t.texte)))
                    << QString(face) << QPoint(t.gauche + t.largeur - 8, t.haut + 11) << QString(t.teinte);
        }
}

void TestRessources::touches_de_la_calculette()
{
    QFETCH(QString, face);
    QFETCH(QPoint, centre);
    QFETCH(QString, teinte);
    const QColor c = image_de(face).pixelColor(centre);
    const int r = c.red(), g = c.green(), b = c.blue();
    const QString lu = QString("rgb %1 %2 %3").arg(r).arg(g).arg(b);
    // The margins between channels test the hue and not an exact colour, so shading on a key does
    // not matter. A teinte that is not one of the three names is judged as the grey-green of the =
    // key.
    if (teinte == "vert")
        QVERIFY2(g > r + 40 && g > b + 40, qPrintable(lu));
    else if (teinte == "rouge")
        QVERIFY2(r > g + 80 && r > b + 80, qPrintable(lu));
    else if (teinte == "brun")
        QVERIFY2(r > g + 20 && g > b + 20, qPrintable(lu));
    else
        QVERIFY2(g >= r && g >= b && g - r < 40 && r > 100, qPrintable(lu));
}

void TestRessources::clou_central_des_horloges_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QPoint>("centre");
    QTest::newRow("horloge1 centre 73,69") << "horloge1" << QPoint(73, 69);
    QTest::newRow("horloge2 centre 77,74") << "horloge2" << QPoint(77, 74);
}

void TestRessources::clou_central_des_horloges()
{
    QFETCH(QString, face);
    QFETCH(QPoint, centre);
    const QImage image = image_de(face);
    // The stud is brass: symmetric round the centre, yellow against the red plate.
    for (const QPoint d : {QPoint(0, 0), QPoint(-2, 0), QPoint(2, 0), QPoint(0, -2), QPoint(0, 2)}) {
        // The centre and the points two pixels away on each side must all be brass, so a stud
        // drawn off centre fails on one side.
        const QColor c = image.pixelColor(centre + d);
        // Brass has green well above blue and close to red. The plate cannot pass for it, since
        // its red must exceed its green by more than 60.
        QVERIFY2(c.green() > c.blue() + 35 && c.red() - c.green() < 50,
                 qPrintable(QString("%1,%2").arg(d.x()).arg(d.y())));
    }
    // Fourteen pixels away on both axes, the probe has left the stud and falls on the plate.
    const QColor plaque = image.pixelColor(centre + QPoint(14, 14));
    QVERIFY(plaque.red() - plaque.green() > 60);
    // The rows that lie over the page (from the desk's height 147) let the page show.
    QCOMPARE(image.pixelColor(77, 143).alpha(), 0);
    // At this column row 142 is the last opaque one and row 143 is already transparent, on both
    // faces.
    QCOMPARE(image.pixelColor(77, 142).alpha(), 255);
}

void TestRessources::le_logo_tourne_et_boucle()
{
    std::vector<QImage> images;
    for (int k = 1; k <= 13; ++k)
        images.push_back(image_de(QString("L%1").arg(k)));
    // The first frame is added again at the end, so the 14 entries give 13 steps, the last one
    // from L13 back to L1.
    images.push_back(images.front());
    double plus_petit = 1e9, plus_grand = 0;
    for (size_t k = 0; k + 1 < images.size(); ++k) {
        const double ecart = ecart_moyen(images[k], images[k + 1]);
        plus_petit = std::min(plus_petit, ecart);
        plus_grand = std::max(plus_grand, ecart);
    }
    // Every step moves the stars, and the step from L13 back to L1 is no jump.
    QVERIFY2(plus_petit > 0.5, qPrintable(QString::number(plus_petit)));
    // If the smallest step were 2.0, the largest would have to stay under 3.2. One uneven step,
    // the return to L1 included, would show as a jerk.
    QVERIFY2(plus_grand < plus_petit * 1.6, qPrintable(QString("%1 %2").arg(plus_petit).arg(plus_grand)));
    // The still logo must be closer to L1 than any frame is to the next, so that the animation
    // starts without a visible jump.
    QCOMPARE(ecart_moyen(image_de("logo"), images.front()) < plus_petit, true);
}

void TestRessources::cloche_noire_sur_blanc()
{
    const QImage cloche = image_de("cloche");
    int noirs = 0, gris = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            const QColor c = cloche.pixelColor(x, y);
            QCOMPARE(c.alpha(), 255);
            QCOMPARE(c.red(), c.blue());
            // Each comparison adds 0 or 1. Black and grey are counted apart: enough black for the
            // shape, and some grey for softened edges.
            noirs += c.red() == 0;
            gris += c.red() > 0 && c.red() < 255;
        }
    // Two opposite corners stay white, so the bell does not fill its square.
    QCOMPARE(cloche.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(cloche.pixelColor(10, 10), QColor(Qt::white));
    QVERIFY(noirs > 15);
    QVERIFY(gris > 5);
}

void TestRessources::icone_du_programme()
{
    const QIcon icone = icone_programme();
    QVERIFY(!icone.isNull());
    QVERIFY(!icone.pixmap(32, 32).isNull());
}

void TestRessources::sons_wav_pcm_16_bits_data()
{
    QTest::addColumn<QString>("nom");
    // An upper bound in seconds, which the duration may not even equal.
    QTest::addColumn<double>("duree_maximale");
    QTest::newRow("coucou sous une seconde") << "coucou.wav" << 1.0;
    QTest::newRow("papier sous une demi-seconde") << "papier.wav" << 0.5;
    QTest::newRow("casse ignorée") << "COUCOU.WAV" << 1.0;
}

void TestRessources::sons_wav_pcm_16_bits()
{
    QFETCH(QString, nom);
    QFETCH(double, duree_maximale);
    const QByteArray o = son_ressource(nom);
    // A plain PCM header takes 44 bytes: 12 for RIFF, 24 for the format and 8 for the start of the
    // data. Checking the size first keeps every offset read below inside the array.
    QVERIFY(o.size() > 44);
    QCOMPARE(o.left(4), QByteArray("RIFF"));
    // The RIFF length leaves out its own first 8 bytes.
    QCOMPARE(mot32(o, 4), quint32(o.size() - 8));
    QCOMPARE(o.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(mot32(o, 16), 16u);
    QCOMPARE(mot16(o, 20), quint16(1));  // PCM
    QCOMPARE(mot16(o, 22), quint16(1));  // mono
    const quint32 frequence = mot32(o, 24);
    QVERIFY(frequence == 22050 || frequence == 44100);
    // Bytes per second: one channel of 2-byte samples, so twice the sampling rate.
    QCOMPARE(mot32(o, 28), frequence * 2);
    QCOMPARE(mot16(o, 32), quint16(2));
    QCOMPARE(mot16(o, 34), quint16(16));
    QCOMPARE(o.mid(36, 4), QByteArray("data"));
    // The samples must run to the very end of the file, with no other block after them.
    QCOMPARE(mot32(o, 40), quint32(o.size() - 44));
    // Two bytes per sample: 22094 bytes at 22050 Hz make 22050 / 2 / 22050 = 0.5 s, just too long
    // for papier.wav.
    const double duree = (o.size() - 44) / 2.0 / frequence;
    QVERIFY2(duree > 0.2 && duree < duree_maximale, qPrintable(QString::number(duree)));
}

void TestRessources::sons_lus_par_libsndfile_data()
{
    QTest::addColumn<QString>("nom");
    QTest::newRow("coucou") << "coucou.wav";
    QTest::newRow("papier") << "papier.wav";
}

void TestRessources::sons_lus_par_libsndfile()
{
    QFETCH(QString, nom);
    // libsndfile keeps the address of this object until sf_close, so it must live and stay in
    // place until then.
    Octets_virtuels source{son_ressource(nom)};
    // The functions go in by position: length, seek, read, write, tell.
    SF_VIRTUAL_IO io{taille_virtuelle, deplace_virtuel, lit_virtuel, ecrit_virtuel, dit_virtuel};
    SF_INFO info{};
    SNDFILE* son = sf_open_virtual(&io, SFM_READ, &info, &source);
    // With no handle to ask, sf_strerror(nullptr) gives the reason why the last open failed.
    QVERIFY2(son, sf_strerror(nullptr));
    QCOMPARE(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    QCOMPARE(info.channels, 1);
    // In mono a frame is one sample of 2 bytes, so the count follows from the size without the 44
    // bytes of header.
    QCOMPARE(info.frames, sf_count_t((source.octets.size() - 44) / 2));
    std::vector<short> echantillons(size_t(info.frames));
    QCOMPARE(sf_readf_short(son, echantillons.data(), info.frames), info.frames);
    sf_close(son);
    int crete = 0;
    // Each sample is widened to int before abs, because the magnitude of -32768 does not fit in a
    // short. A single sample at full scale is enough to fail the check below.
    for (short e : echantillons)
        crete = std::max(crete, std::abs(int(e)));
    // Loud enough to hear, never clipped.
    QVERIFY2(crete > 8000 && crete < 32767, qPrintable(QString::number(crete)));
}

void TestRessources::sons_copies_pour_le_lanceur_data()
{
    // Called from here, the other _data slot adds its column and rows to the table of this test,
    // so both run on the same sounds.
    sons_lus_par_libsndfile_data();
}

void TestRessources::sons_copies_pour_le_lanceur()
{
    QFETCH(QString, nom);
    // The copy on disk under TAV_DONNEES must match the embedded sound byte for byte, so one
    // replaced without the other fails here.
    QFile copie(QString(TAV_DONNEES) + "/" + nom);
    QVERIFY(copie.open(QIODevice::ReadOnly));
    QCOMPARE(copie.readAll(), son_ressource(nom));
}

TAV_TEST_MAIN(TestRessources)
#include "test_ressources.moc"
