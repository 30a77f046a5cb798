#pragma once
// Smooth downscaling of one 8-bit plane (a decoded photo's luma or chroma)
// without the copies Qt makes for it: QImage::scaled turns a grey picture
// into a 32-bit one before it averages, four times the plane's size, which
// for a phone photo's luma is about 50 MB held while one capture scales it.
//
// Where Qt's smooth scaling averages areas (a picture made less than half as
// wide and high, or any picture of more than about a million pixels made
// smaller on both sides), the same integer arithmetic runs here on the
// plane's own bytes, so the pixels are exactly Qt's. Anything else is left
// to QImage::scaled.
#include <QImage>
#include <QSize>

namespace qm::SmoothScale {

// `plane` (Format_Grayscale8, possibly a view of a decoder's buffer)
// scaled to `target` as QImage::scaled with Qt::SmoothTransformation would.
QImage grayscale(const QImage& plane, QSize target);

// Whether `grayscale` averages the plane itself for this size.
bool averagesItself(QSize source, QSize target);

} // namespace qm::SmoothScale
