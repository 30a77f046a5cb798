// A photo's planes are scaled without Qt's 32-bit copy; the pixels must stay
// exactly Qt's, or every HEIF thumbnail, hash and label would change.
#include "SmoothScale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

QImage noisyPlane(QSize size, unsigned seed)
{
    std::mt19937 random(seed);
    QImage plane(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = plane.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            line[x] = (x / 7 + y / 5) % 3 == 0 ? uchar(random()) : uchar((x * 3 + y) & 0xff);
    }
    return plane;
}

TEST(SmoothScale, PlanesScaleToExactlyQtsPixels)
{
    const struct {
        QSize source, target;
        bool ownAveraging;
    } cases[] = {
        {{4032, 3024}, {683, 512}, true},    // a phone photo's luma for labels
        {{2016, 1512}, {683, 512}, true},    // and its chroma
        {{4032, 3024}, {2600, 1950}, true},  // at reading size: large, reduced a little
        {{2016, 1512}, {2600, 1950}, false}, // chroma enlarged: Qt's own
        {{3000, 2000}, {256, 171}, true},
        {{777, 555}, {123, 88}, true},       // rows padded, odd sizes
        {{1000, 800}, {900, 720}, false},    // small and reduced a little: Qt's own
        {{1301, 1201}, {1300, 1200}, true},
    };
    unsigned seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.width() << "x" << c.source.height() << " to "
                                        << c.target.width() << "x" << c.target.height());
        EXPECT_EQ(qm::SmoothScale::averagesItself(c.source, c.target), c.ownAveraging);
        const QImage plane = noisyPlane(c.source, seed++);
        // A view of a buffer with wider rows, as a decoder hands its planes.
        const qsizetype stride = (c.source.width() + 63) / 64 * 64;
        std::vector<uchar> buffer(size_t(stride) * c.source.height(), 0xAA);
        for (int y = 0; y < c.source.height(); ++y)
            std::memcpy(buffer.data() + y * stride, plane.constScanLine(y), size_t(c.source.width()));
        const QImage view(buffer.data(), c.source.width(), c.source.height(), stride, QImage::Format_Grayscale8);
        const QImage ours = qm::SmoothScale::grayscale(view, c.target);
        const QImage qts = plane.scaled(c.target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ASSERT_EQ(ours.size(), c.target);
        EXPECT_EQ(ours.convertToFormat(QImage::Format_Grayscale8), qts.convertToFormat(QImage::Format_Grayscale8));
    }
}

} // namespace
