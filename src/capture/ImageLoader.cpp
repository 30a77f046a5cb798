#include "ImageLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <libheif/heif.h>
#include <libraw/libraw.h>

#include <memory>
#include <sys/stat.h>

namespace qm::ImageLoader {

namespace {

// Enough of a file's start to find the frame header of any sane JPEG.
constexpr qint64 kHeaderBytes = 512 * 1024;

QString lowerExtension(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

bool isHeif(const QString& path)
{
    static const QSet<QString> extensions{"heic", "heif", "hif", "heics", "heifs", "avif"};
    return extensions.contains(lowerExtension(path));
}

QSize fitted(QSize size, int maxPixel)
{
    if (maxPixel <= 0 || (size.width() <= maxPixel && size.height() <= maxPixel))
        return size;
    return size.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

std::optional<QImage> scaledDown(QImage image, int maxPixel)
{
    if (image.isNull())
        return std::nullopt;
    const QSize target = fitted(image.size(), maxPixel);
    if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QImage> loadWithQt(const QString& path, int maxPixel)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    const QSize stored = reader.size();
    if (stored.isValid()) {
        const QSize target = fitted(stored, maxPixel);
        if (target != stored)
            reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Readers that cannot scale while decoding hand back the full image.
    return scaledDown(std::move(image), maxPixel);
}

struct HeifContext {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    ~HeifContext()
    {
        if (handle)
            heif_image_handle_release(handle);
        if (context)
            heif_context_free(context);
    }
    bool open(const QString& path)
    {
        if (!context)
            return false;
        const QByteArray native = QFile::encodeName(path);
        if (heif_context_read_from_file(context, native.constData(), nullptr).code != heif_error_Ok)
            return false;
        return heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok;
    }
};

std::optional<QImage> loadHeif(const QString& path, int maxPixel)
{
    HeifContext heif;
    if (!heif.open(path))
        return std::nullopt;
    const bool alpha = heif_image_handle_has_alpha_channel(heif.handle);
    heif_image* decoded = nullptr;
    // Decoding applies the container's rotation and mirroring, which is the
    // orientation HEIF files are shown in.
    if (heif_decode_image(heif.handle, &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
            .code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, decltype(&heif_image_release)> owner(decoded, heif_image_release);
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    if (!data || width <= 0 || height <= 0)
        return std::nullopt;
    const QImage view(data, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return scaledDown(view.copy(), maxPixel);
}

std::optional<QImage> loadRaw(const QString& path, int maxPixel)
{
    auto raw = std::make_unique<LibRaw>();
    // Half size is still far above any size we keep and develops much faster.
    raw->imgdata.params.half_size = 1;
    raw->imgdata.params.use_camera_wb = 1;
    const QByteArray native = QFile::encodeName(path);
    if (raw->open_file(native.constData()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS
        || raw->dcraw_process() != LIBRAW_SUCCESS)
        return std::nullopt;
    int error = 0;
    libraw_processed_image_t* developed = raw->dcraw_make_mem_image(&error);
    if (!developed)
        return std::nullopt;
    std::optional<QImage> result;
    if (developed->type == LIBRAW_IMAGE_BITMAP && developed->colors == 3 && developed->bits == 8) {
        const QImage view(developed->data, developed->width, developed->height, developed->width * 3,
                          QImage::Format_RGB888);
        result = scaledDown(view.copy(), maxPixel);
    }
    LibRaw::dcraw_clear_mem(developed);
    return result;
}

// Colour model and depth from a JPEG frame header (SOFn).
std::optional<PixelFormat> jpegFormat(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (b[i] != 0xFF)
            return std::nullopt;
        const uint8_t marker = b[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        const int length = (b[i + 2] << 8) | b[i + 3];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 10 > n)
                return std::nullopt;
            PixelFormat f;
            f.bitDepth = b[i + 4];
            switch (b[i + 9]) {
            case 1: f.colorModel = QStringLiteral("Gray"); break;
            case 3: f.colorModel = QStringLiteral("RGB"); break;
            case 4: f.colorModel = QStringLiteral("CMYK"); break;
            default: break;
            }
            return f;
        }
        if (marker == 0xDA || length < 2)
            return std::nullopt;
        i += 2 + length;
    }
    return std::nullopt;
}

// Colour model and depth from a PNG header chunk (IHDR).
std::optional<PixelFormat> pngFormat(const QByteArray& bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 29 || !bytes.startsWith(signature) || bytes.mid(12, 4) != "IHDR")
        return std::nullopt;
    const int depth = uint8_t(bytes[24]);
    const int colorType = uint8_t(bytes[25]);
    PixelFormat f;
    switch (colorType) {
    case 0:
    case 4: f.colorModel = QStringLiteral("Gray"); f.bitDepth = depth; break;
    case 2:
    case 6: f.colorModel = QStringLiteral("RGB"); f.bitDepth = depth; break;
    case 3: f.colorModel = QStringLiteral("RGB"); f.bitDepth = 8; break; // palette entries are 8-bit RGB
    default: break;
    }
    return f;
}

} // namespace

bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isCameraRaw(const QString& path)
{
    static const QSet<QString> extensions{"cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "dng",
                                          "raf", "orf", "rw2", "rwl", "pef", "srw", "x3f", "erf", "kdc",
                                          "dcr", "mrw", "3fr", "mef", "mos", "iiq"};
    return extensions.contains(lowerExtension(path));
}

std::optional<QImage> load(const QString& path, int maxPixel)
{
    if (!isRegularFile(path))
        return std::nullopt;
    if (isCameraRaw(path)) {
        // Qt's TIFF reader would show the first directory of a raw file,
        // which is the camera's small preview, not the picture.
        if (auto image = loadRaw(path, maxPixel))
            return image;
        return std::nullopt;
    }
    if (auto image = loadWithQt(path, maxPixel))
        return image;
    if (isHeif(path))
        return loadHeif(path, maxPixel);
    return std::nullopt;
}

std::optional<QSize> storedSize(const QString& path)
{
    if (!isRegularFile(path))
        return std::nullopt;
    if (isCameraRaw(path)) {
        auto raw = std::make_unique<LibRaw>();
        const QByteArray native = QFile::encodeName(path);
        if (raw->open_file(native.constData()) != LIBRAW_SUCCESS)
            return std::nullopt;
        const QSize size(raw->imgdata.sizes.width, raw->imgdata.sizes.height);
        return size.isValid() && !size.isEmpty() ? std::optional<QSize>(size) : std::nullopt;
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty())
        return size;
    if (isHeif(path)) {
        HeifContext heif;
        if (!heif.open(path))
            return std::nullopt;
        const QSize ispe(heif_image_handle_get_ispe_width(heif.handle), heif_image_handle_get_ispe_height(heif.handle));
        return ispe.isValid() && !ispe.isEmpty() ? std::optional<QSize>(ispe) : std::nullopt;
    }
    return std::nullopt;
}

PixelFormat pixelFormat(const QString& path)
{
    if (!isRegularFile(path))
        return {};
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(kHeaderBytes);
        if (auto f = jpegFormat(head))
            return *f;
        if (auto f = pngFormat(head))
            return *f;
    }
    if (isCameraRaw(path) || isHeif(path))
        return {QStringLiteral("RGB"), std::nullopt};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return {};
    switch (reader.imageFormat()) {
    case QImage::Format_Invalid: return {};
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return {QStringLiteral("Gray"), 1};
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8: return {QStringLiteral("Gray"), 8};
    case QImage::Format_Grayscale16: return {QStringLiteral("Gray"), 16};
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied: return {QStringLiteral("RGB"), 16};
    default: return {QStringLiteral("RGB"), 8};
    }
}

} // namespace qm::ImageLoader
