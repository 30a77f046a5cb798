// Costs of the per-photo capture work: the two perceptual hashes on a
// decoded 256-pixel image, the 256-pixel decode of a large JPEG, and the
// image group with its thumbnail.
#include "MetadataExtractor.h"
#include "PerceptualHash.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

namespace {

QImage pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x ^ y) & 255));
    return image;
}

// One 4000 x 3000 JPEG shared by the decoding benchmarks.
const QString& largeJpeg()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("large.jpg"));
        QImageWriter writer(p);
        writer.setQuality(90);
        writer.write(pattern(4000, 3000));
        return p;
    }();
    return path;
}

void BM_DifferenceHash(benchmark::State& state)
{
    const QImage image = pattern(256, 192);
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::PerceptualHash::dHash(image));
}
BENCHMARK(BM_DifferenceHash);

void BM_DctHash(benchmark::State& state)
{
    const QImage image = pattern(256, 192);
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::PerceptualHash::pHash(image));
}
BENCHMARK(BM_DctHash);

void BM_DecodeLargeJpegAt256(benchmark::State& state)
{
    const QString& path = largeJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::PerceptualHash::decode(path, 256));
}
BENCHMARK(BM_DecodeLargeJpegAt256)->Unit(benchmark::kMillisecond);

void BM_ImageGroupWithThumbnail(benchmark::State& state)
{
    qm::MetadataExtractor::initialize();
    const QString& path = largeJpeg();
    for (auto _ : state) {
        qm::ExtractionResult result;
        qm::MetadataExtractor::imageInfo(path, true, result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ImageGroupWithThumbnail)->Unit(benchmark::kMillisecond);

} // namespace
