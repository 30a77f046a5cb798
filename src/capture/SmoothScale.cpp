#include "SmoothScale.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qm::SmoothScale {

namespace {

// Qt averages areas for every picture above 1024 x 1024 pixels; this is
// kept well above that bound, and below it only strong reductions count.
constexpr int64_t kLargePicture = int64_t(1500) * 1000;

// The first source pixel of each output pixel, in 16.16 fixed point steps.
std::vector<int> firstPixels(int source, int target)
{
    std::vector<int> points(static_cast<size_t>(target));
    const int64_t step = (int64_t(source) << 16) / target;
    int64_t at = 0;
    for (int i = 0; i < target; ++i) {
        points[size_t(i)] = int(std::max<int64_t>(0, at >> 16));
        at += step;
    }
    return points;
}

// Per output pixel: the weight of every whole source pixel it covers (high
// 16 bits) and of its first, partly covered one (low 16 bits), in 1/16384.
std::vector<int> weights(int source, int target)
{
    std::vector<int> w(static_cast<size_t>(target));
    const int64_t step = (int64_t(source) << 16) / target;
    const int whole = int(((int64_t(target) << 14) + source - 1) / source);
    int64_t at = 0;
    for (int i = 0; i < target; ++i) {
        const int first = int(((0x10000 - (at & 0xffff)) * whole) >> 16);
        w[size_t(i)] = first | (whole << 16);
        at += step;
    }
    return w;
}

// The weighted sum of the source pixels one output pixel covers along a row.
inline int across(const uchar* pixel, int first, int whole)
{
    int sum = pixel[0] * first;
    int left = (1 << 14) - first;
    for (; left > whole; left -= whole)
        sum += *++pixel * whole;
    return sum + *++pixel * left;
}

} // namespace

bool averagesItself(QSize source, QSize target)
{
    if (target.width() <= 0 || target.height() <= 0 || target.width() >= source.width()
        || target.height() >= source.height())
        return false;
    const bool strong = target.width() * 2 < source.width() && target.height() * 2 < source.height();
    return strong || int64_t(source.width()) * source.height() >= kLargePicture;
}

QImage grayscale(const QImage& plane, QSize target)
{
    if (plane.format() != QImage::Format_Grayscale8 || !averagesItself(plane.size(), target))
        return plane.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int dw = target.width(), dh = target.height();
    const std::vector<int> xs = firstPixels(plane.width(), dw), ys = firstPixels(plane.height(), dh);
    const std::vector<int> xw = weights(plane.width(), dw), yw = weights(plane.height(), dh);
    const qsizetype stride = plane.bytesPerLine();
    QImage out(target, QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    for (int y = 0; y < dh; ++y) {
        const int wholeY = yw[size_t(y)] >> 16, firstY = yw[size_t(y)] & 0xffff;
        uchar* line = out.scanLine(y);
        for (int x = 0; x < dw; ++x) {
            const int wholeX = xw[size_t(x)] >> 16, firstX = xw[size_t(x)] & 0xffff;
            const uchar* row = plane.constBits() + qsizetype(ys[size_t(y)]) * stride + xs[size_t(x)];
            int sum = (across(row, firstX, wholeX) >> 4) * firstY;
            int left = (1 << 14) - firstY;
            for (; left > wholeY; left -= wholeY) {
                row += stride;
                sum += (across(row, firstX, wholeX) >> 4) * wholeY;
            }
            row += stride;
            sum += (across(row, firstX, wholeX) >> 4) * left;
            line[x] = uchar(sum >> 24);
        }
    }
    return out;
}

} // namespace qm::SmoothScale
