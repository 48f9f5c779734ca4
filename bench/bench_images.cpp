// What a picture of the first frame costs from its embedded bytes to a
// pixmap ready to paint, in each form it could be shipped in. The counters
// give each form's size as embedded and as a package would hold it (xz).
//   bench_images [--benchmark_filter=...]    (QT_QPA_PLATFORM=offscreen)

#include "resources/ressources.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

const char* const noms[] = {"fond1", "fond_calendrier1", "splash", "horloge1", "calculette1"};

enum Forme { png_defaut, png_rapide, png_sans_compression, bmp, brute_rgb32, brute_rgb888 };

QImage image_source(int numero)
{
    return bitmap_ressource(QString::fromLatin1(noms[numero])).toImage();
}

QImage::Format format_brut(const QImage& image, Forme forme)
{
    if (image.hasAlphaChannel())
        return QImage::Format_ARGB32_Premultiplied;
    return forme == brute_rgb888 ? QImage::Format_RGB888 : QImage::Format_RGB32;
}

QByteArray encode(const QImage& image, Forme forme)
{
    if (forme == brute_rgb32 || forme == brute_rgb888) {
        const QImage convertie = image.convertToFormat(format_brut(image, forme));
        return QByteArray(reinterpret_cast<const char*>(convertie.constBits()), convertie.sizeInBytes());
    }
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    QImageWriter ecrivain(&tampon, forme == bmp ? "BMP" : "PNG");
    // Qt's PNG writer maps quality onto zlib's levels: 80 gives 1, 100 gives 0.
    if (forme == png_rapide)
        ecrivain.setQuality(80);
    if (forme == png_sans_compression)
        ecrivain.setQuality(100);
    ecrivain.write(image);
    return octets;
}

long taille_xz(const QByteArray& octets)
{
    QProcess xz;
    xz.start(QStringLiteral("xz"), {QStringLiteral("-9"), QStringLiteral("-c")});
    xz.write(octets);
    xz.closeWriteChannel();
    xz.waitForFinished();
    return xz.readAllStandardOutput().size();
}

QPixmap decode(const QByteArray& octets, const QImage& modele, Forme forme)
{
    if (forme == brute_rgb32 || forme == brute_rgb888) {
        // One copy out of the read-only bytes; the pixmap then takes it as is.
        QImage image(modele.size(), format_brut(modele, forme));
        std::memcpy(image.bits(), octets.constData(), std::size_t(octets.size()));
        return QPixmap::fromImage(std::move(image));
    }
    QBuffer tampon(const_cast<QByteArray*>(&octets));
    tampon.open(QIODevice::ReadOnly);
    QImageReader lecteur(&tampon, forme == bmp ? "BMP" : "PNG");
    return QPixmap::fromImage(lecteur.read());
}

void BM_image(benchmark::State& etat)
{
    const QImage modele = image_source(int(etat.range(0)));
    const auto forme = Forme(etat.range(1));
    const QByteArray octets = encode(modele, forme);
    for (auto _ : etat)
        benchmark::DoNotOptimize(decode(octets, modele, forme));
    etat.SetLabel(noms[etat.range(0)]);
    etat.counters["octets"] = double(octets.size());
    etat.counters["octets_xz"] = double(taille_xz(octets));
}

void toutes_les_formes(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"image", "forme"});
    for (int image = 0; image < int(std::size(noms)); ++image)
        for (int forme = png_defaut; forme <= brute_rgb888; ++forme)
            bench->Args({image, forme});
}

BENCHMARK(BM_image)->Apply(toutes_les_formes)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
