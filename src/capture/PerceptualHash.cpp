/*
 * Turns a picture into 64-bit hashes by shrinking it to a small grey raster and setting one bit
 * per comparison, either between neighbouring cells or between a DCT coefficient and the median.
 * Both image hashes share the raster step and return nothing when it fails. For video, frames are
 * sampled at even steps, reduced to difference hashes and thinned of near repeats, all under one
 * time limit. The only shared state is the cosine table, which is read-only once built.
 */
#include "PerceptualHash.h"

#include "ImageLoader.h"
#include "MediaFile.h"
#include "MetadataExtractor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

namespace qm::PerceptualHash {

namespace {

constexpr double kFrameHashSeconds = 30.0;
constexpr int kFrameMaxPixel = 96;
constexpr double kFrameToleranceSeconds = 2.0;
constexpr int kShotMinDistance = 5;

// Grey values of the whole image squeezed into w x h (aspect ratio not kept),
// transparent parts over black. Smooth scaling averages the source pixels
// that fall into each cell, which keeps the hash stable across sizes.
std::optional<std::vector<uint8_t>> greyRaster(const QImage& image, int w, int h)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    // Premultiplying before scaling keeps the hidden colour of transparent pixels from bleeding
    // into the averages, and gives the 32-bit pixels that the QRgb cast below relies on.
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage small = premultiplied.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (small.isNull() || small.width() != w || small.height() != h)
        return std::nullopt;
    std::vector<uint8_t> raster(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Premultiplied channels are the colour already composited on black.
            raster[size_t(y) * size_t(w) + size_t(x)] = uint8_t(qGray(qRed(line[x]), qGreen(line[x]), qBlue(line[x])));
        }
    }
    return raster;
}

const std::array<std::array<double, 32>, 8>& cosTable()
{
    // Indexed [frequency][sample]; the 64 is twice the 32 samples, so another raster size needs
    // another divisor. Initialising a function-local static is thread-safe.
    static const std::array<std::array<double, 32>, 8> table = [] {
        std::array<std::array<double, 32>, 8> t{};
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 32; ++x)
                t[u][x] = std::cos((2.0 * x + 1.0) * u * M_PI / 64.0);
        return t;
    }();
    return table;
}

} // namespace

std::optional<QImage> decode(const QString& path, int maxPixel)
{
    return ImageLoader::load(path, maxPixel);
}

std::optional<uint64_t> dHash(const QImage& image)
{
    const auto raster = greyRaster(image, 9, 8);
    if (!raster)
        return std::nullopt;
    uint64_t hash = 0;
    // Nine columns give eight comparisons per row. Only a strict rise to the right sets a bit:
    // cells 10, 20, 20, 5 give 1, 0, 0, and a flat image hashes to 0.
    for (int r = 0; r < 8; ++r) {
        for (int x = 0; x < 8; ++x) {
            hash <<= 1;
            if ((*raster)[size_t(r) * 9 + size_t(x) + 1] > (*raster)[size_t(r) * 9 + size_t(x)])
                hash |= 1;
        }
    }
    return hash;
}

std::optional<uint64_t> pHash(const QImage& image)
{
    const auto raster = greyRaster(image, 32, 32);
    if (!raster)
        return std::nullopt;
    const auto& c = cosTable();
    // The transform is split in two: rows first, then columns over those sums. That takes 8*32*32
    // + 64*32 = 10240 multiplications instead of 65536.
    std::array<std::array<double, 32>, 8> t{};
    for (int u = 0; u < 8; ++u) {
        for (int y = 0; y < 32; ++y) {
            double sum = 0;
            for (int x = 0; x < 32; ++x)
                sum += double((*raster)[size_t(y) * 32 + size_t(x)]) * c[u][x];
            t[u][y] = sum;
        }
    }
    std::array<double, 64> f{};
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 32; ++y)
                sum += t[u][y] * c[v][y];
            f[size_t(v) * 8 + size_t(u)] = sum;
        }
    }
    // f[0] is the plain sum of all grey values and would follow brightness, so it stays out of the
    // median. The 63 left have a true middle at index 31.
    std::array<double, 63> rest{};
    std::copy(f.begin() + 1, f.end(), rest.begin());
    std::sort(rest.begin(), rest.end());
    const double median = rest[31];
    uint64_t hash = 0;
    // f[0] is still compared and fills bit 63, so the hash keeps all 64 positions.
    for (int k = 0; k < 64; ++k) {
        hash <<= 1;
        if (f[size_t(k)] > median)
            hash |= 1;
    }
    return hash;
}

QList<uint64_t> frameHashes(std::optional<double> durationSeconds, int count,
                            const std::function<std::optional<QImage>(double)>& frameAt)
{
    if (!durationSeconds || !std::isfinite(*durationSeconds) || *durationSeconds <= 0.5 || count < 1)
        return {};
    const double duration = *durationSeconds;
    QList<uint64_t> hashes;
    // Dividing by count + 1 keeps samples off both ends: 10 seconds with count 4 gives 2, 4, 6 and
    // 8.
    for (int i = 1; i <= count; ++i) {
        // Times are asked for in six-hundredths of a second, the media clock's unit.
        const double at = std::round(duration * i / (count + 1) * 600.0) / 600.0;
        const auto frame = frameAt(at);
        // An unreadable frame is skipped, so the result can hold fewer than count hashes even
        // before repeats are dropped.
        if (!frame)
            continue;
        if (const auto hash = dHash(*frame))
            hashes.append(*hash);
    }
    return dedupeShots(hashes, kShotMinDistance);
}

QList<uint64_t> videoFrameHashes(const QString& path, int count)
{
    const auto hashes = MetadataExtractor::withTimeout<QList<uint64_t>>(
        kFrameHashSeconds, [&](std::stop_token stop) -> std::optional<QList<uint64_t>> {
            auto media = MediaFile::open(path, stop);
            if (!media)
                return QList<uint64_t>{};
            return frameHashes(media->duration(), count, [&](double seconds) {
                return media->frameAt(seconds, QSize(kFrameMaxPixel, kFrameMaxPixel), kFrameToleranceSeconds);
            });
        });
    // A run without a result ends as an empty list, just like a file that did not open.
    return hashes.value_or(QList<uint64_t>{});
}

QList<uint64_t> dedupeShots(const QList<uint64_t>& hashes, int minDistance)
{
    QList<uint64_t> kept;
    // Comparing with the last kept hash, not the previous one, lets slow drift add up: with a
    // minimum of 5, a hash 3 bits away is dropped, and the next, 6 bits from the kept one, stays.
    // A shot that returns after a different one is kept again.
    for (const uint64_t hash : hashes) {
        if (kept.isEmpty() || hammingDistance(kept.last(), hash) >= minDistance)
            kept.append(hash);
    }
    return kept;
}

int hammingDistance(uint64_t a, uint64_t b)
{
    return std::popcount(a ^ b);
}

} // namespace qm::PerceptualHash
