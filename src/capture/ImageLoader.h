#pragma once
// Decoding of still images for thumbnails, perceptual hashes and text
// recognition, and the few header facts the image group shows.
//
// Qt's image readers come first; HEIF/HEIC/AVIF go through libheif and
// camera raw through LibRaw, which develops the sensor data itself. A raw
// file is never shown by the small preview embedded in it: thumbnails and
// hashes must describe the real picture.
//
// Stateless and safe to call from several threads (every call has its own
// decoder objects).
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace qm::ImageLoader {

// The first image of the file, upright (its stored orientation applied),
// scaled down so neither side exceeds `maxPixel` (never enlarged; 0 or less
// keeps the full size). Nothing when it cannot be decoded.
std::optional<QImage> load(const QString& path, int maxPixel);

// Pixel width and height as stored, before any orientation is applied.
std::optional<QSize> storedSize(const QString& path);

// Whether any of Qt's image readers recognises the file's content. When
// none does, none of them decodes it under any name (its extension's reader
// included), so a caller that reads only through Qt can leave it alone. A
// file that cannot be opened counts as recognised: its reader says why.
bool qtRecognises(const QString& path);

// While one lives on a thread, storedSize and qtRecognises answer a second
// question about the same unchanged file without reading it again (one
// capture asks more than once, and every reader Qt makes is made under a
// lock that all threads share).
class SizeMemoScope {
public:
    SizeMemoScope();
    ~SizeMemoScope();
    SizeMemoScope(const SizeMemoScope&) = delete;
    SizeMemoScope& operator=(const SizeMemoScope&) = delete;
};

// Facts of the stored image that its file header tells: colour model
// ("RGB", "Gray", "CMYK"), bits per sample and the horizontal dots per inch
// of a JPEG's JFIF header or a PNG's pHYs chunk. The header is walked segment
// by segment, so only a few bytes of the file are read.
struct HeaderFacts {
    std::optional<QString> colorModel;
    std::optional<int> bitDepth;
    std::optional<double> dotsPerInch;
};
HeaderFacts headerFacts(const QString& path);

// The Exif block of a HEIF/HEIC/AVIF file's primary image, from its TIFF
// header on (either byte order), for the same Exif reader other formats use.
// Nothing for other files or when the image has no readable block.
std::optional<QByteArray> heifExif(const QString& path);

// Only regular files are decoded: opening a pipe would block.
bool isRegularFile(const QString& path);

// Whether the extension (any case) names a camera raw format.
bool isCameraRaw(const QString& path);

} // namespace qm::ImageLoader
