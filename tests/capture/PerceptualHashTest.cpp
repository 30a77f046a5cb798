// Difference and DCT hashes, the sampling of video frames and the removal
// of repeated shots.
#include "PerceptualHash.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace qm;

namespace {

// Grey runs from 0 at one edge to 255 at the other: with w = 180, x = 179 gives 179 * 255 / 179 =
// 255. The width must be at least 2, or the division is by zero.
QImage horizontalGradient(int w, int h, bool rising)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int x = 0; x < w; ++x) {
        const int v = rising ? x * 255 / (w - 1) : 255 - x * 255 / (w - 1);
        for (int y = 0; y < h; ++y)
            image.setPixel(x, y, qRgb(v, v, v));
    }
    return image;
}

TEST(DifferenceHash, GradientsAndBlack)
{
    // Brightness growing to the right sets all 64 bits and falling brightness sets none. Equal
    // neighbours also give 0, as the black image shows.
    EXPECT_EQ(PerceptualHash::dHash(horizontalGradient(180, 80, true)), ~uint64_t(0));
    EXPECT_EQ(PerceptualHash::dHash(horizontalGradient(180, 80, false)), uint64_t(0));
    QImage black(64, 64, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(PerceptualHash::dHash(black), uint64_t(0));
    EXPECT_EQ(PerceptualHash::pHash(black), uint64_t(0));
    // Transparent parts count as black.
    QImage clear(64, 64, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_EQ(PerceptualHash::dHash(clear), uint64_t(0));
    // A null image gives no hash at all, which differs from the valid hash 0 of a black one.
    EXPECT_FALSE(PerceptualHash::dHash(QImage()));
    EXPECT_FALSE(PerceptualHash::pHash(QImage()));
}

TEST(DifferenceHash, TopLeftChangeShowsInTheHighBits)
{
    QImage flat(90, 80, QImage::Format_RGB32);
    flat.fill(qRgb(100, 100, 100));
    // QImage shares its pixels until one copy is written to, so setPixel on changed leaves flat as
    // it was.
    QImage changed = flat;
    // Divided into 9 x 8 cells of 10 x 10 pixels, the image has this patch exactly on the second
    // cell of the top row.
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
            changed.setPixel(x, y, qRgb(250, 250, 250));
    const uint64_t a = *PerceptualHash::dHash(flat);
    const uint64_t b = *PerceptualHash::dHash(changed);
    EXPECT_EQ(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_EQ(b & 0x00FFFFFFFFFFFFFFull, 0u); // only row 0, bits 63 to 56
}

TEST(DctHash, LooksAlikeStaysClose)
{
    // A grid of grey cells in a fixed, irregular pattern.
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // The product term keeps rows from being shifted copies of each other. Cell (1, 1)
            // gets 97 + 57 + 31 = 185; cell (2, 1) gets 313 % 256 = 57.
            const int v = ((x / 40) * 97 + (y / 30) * 57 + (x / 40) * (y / 30) * 31) % 256;
            image.setPixel(x, y, qRgb(v, v, v));
        }
    const uint64_t original = *PerceptualHash::pHash(image);
    const uint64_t scaled = *PerceptualHash::pHash(image.scaled(100, 75, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Of 64 bits, at most 4 may change through scaling, while an unrelated picture must differ in
    // more than 12.
    EXPECT_LE(PerceptualHash::hammingDistance(original, scaled), 4);
    const uint64_t other = *PerceptualHash::pHash(horizontalGradient(320, 240, true));
    EXPECT_GT(PerceptualHash::hammingDistance(original, other), 12);
}

TEST(FrameHashes, SampledTimesAvoidStartAndEnd)
{
    QList<double> asked;
    QImage frame = horizontalGradient(96, 54, true);
    // Records the requested times, so the test sees the sampling itself and also that no frame was
    // asked for.
    auto grab = [&](double t) -> std::optional<QImage> {
        asked.append(t);
        return frame;
    };
    // Twelve samples split the duration into 13 equal parts: 13.0 / 13 = 1 second apart, from 1 to
    // 12.
    const QList<uint64_t> hashes = PerceptualHash::frameHashes(13.0, 12, grab);
    EXPECT_EQ(asked, (QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(hashes, QList<uint64_t>{~uint64_t(0)}); // identical frames: one hash

    // Too short, unknown and infinite durations must be turned down before any frame is grabbed.
    for (const std::optional<double> duration : {std::optional<double>(0.5), std::optional<double>(),
                                                 std::optional<double>(std::numeric_limits<double>::infinity())}) {
        asked.clear();
        EXPECT_TRUE(PerceptualHash::frameHashes(duration, 12, grab).isEmpty());
        EXPECT_TRUE(asked.isEmpty());
    }
    EXPECT_TRUE(PerceptualHash::frameHashes(13.0, 0, grab).isEmpty());

    // Frames that cannot be made are skipped.
    int n = 0;
    const auto every_other = [&](double) -> std::optional<QImage> {
        if (n++ % 2)
            return std::nullopt;
        // n is already incremented here: 1, 3, 5, 7 give n / 2 = 0, 1, 2, 3, so falling and rising
        // gradients alternate. Their hashes differ in all 64 bits, so none of the six frames made
        // is dropped as a repeat.
        return (n / 2) % 2 ? horizontalGradient(96, 54, true) : horizontalGradient(96, 54, false);
    };
    EXPECT_EQ(PerceptualHash::frameHashes(6.5, 12, every_other).size(), 6);
}

TEST(FrameHashes, DedupeComparesWithTheLastKeptHashOnly)
{
    const uint64_t a = 0;
    const uint64_t b = 0b11111; // five bits from a
    const uint64_t c = 0b1111;  // four bits from a
    // A distance equal to the limit of 5 counts as a new shot. The last a is kept because it is
    // compared with b, not with the first a.
    EXPECT_EQ(PerceptualHash::dedupeShots({a, a, b, a}, 5), (QList<uint64_t>{a, b, a}));
    // Four bits is below the limit, so c is dropped.
    EXPECT_EQ(PerceptualHash::dedupeShots({a, c}, 5), QList<uint64_t>{a});
    EXPECT_TRUE(PerceptualHash::dedupeShots({}, 5).isEmpty());
}

} // namespace
