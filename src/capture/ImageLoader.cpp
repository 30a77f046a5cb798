#include "ImageLoader.h"

#include "CaptureGate.h"
#include "CaptureMemory.h"
#include "FileSignature.h"
#include "FileNames.h"
#include "KernelCrew.h"
#include "NativeFile.h"
#include "SmoothScale.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <libheif/heif.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

namespace qm::ImageLoader {

namespace {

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

// An image of its own from a view of a decoder's buffer: scaling makes new
// pixels, so the full-size copy is made only when no scaling is needed.
std::optional<QImage> ownPixels(const QImage& view, int maxPixel)
{
    if (fitted(view.size(), maxPixel) != view.size())
        return scaledDown(view, maxPixel);
    return view.copy();
}

std::optional<QImage> loadWithQt(const QString& path, int maxPixel)
{
    NativeFile::ImageReader opened(path);
    QImageReader& reader = opened.reader();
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
        const QByteArray native = FileNames::toNative(path);
        if (heif_context_read_from_file(context, native.constData(), nullptr).code != heif_error_Ok)
            return false;
        return heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok;
    }
};

// An 8-bit picture decoded as its luma and chroma planes, scaled to fit
// `maxPixel` plane by plane and only then turned to RGB: a photo decoded for a small
// request never passes through a full-size RGB copy (and the decoder's own
// conversion buffers), which would cost several times its compressed size.
std::optional<QImage> scaledFromPlanes(const heif_image* decoded, const heif_image_handle* handle, int maxPixel)
{
    const QSize target = fitted(QSize(heif_image_get_width(decoded, heif_channel_Y),
                                      heif_image_get_height(decoded, heif_channel_Y)), maxPixel);
    if (target.isEmpty())
        return std::nullopt;
    const auto plane = [&](heif_channel channel) -> QImage {
        int stride = 0;
        const uint8_t* data = heif_image_get_plane_readonly(decoded, channel, &stride);
        const int w = heif_image_get_width(decoded, channel), h = heif_image_get_height(decoded, channel);
        if (!data || w <= 0 || h <= 0)
            return {};
        return SmoothScale::grayscale(QImage(data, w, h, stride, QImage::Format_Grayscale8), target);
    };
    const QImage y = plane(heif_channel_Y), cb = plane(heif_channel_Cb), cr = plane(heif_channel_Cr);
    if (y.isNull() || cb.isNull() || cr.isNull())
        return std::nullopt;
    // Without a colour profile libheif reads full-range BT.601, as it writes.
    double kr = 0.299, kb = 0.114;
    bool fullRange = true;
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx) {
        if (nclx->matrix_coefficients == heif_matrix_coefficients_ITU_R_BT_709_5) {
            kr = 0.2126;
            kb = 0.0722;
        }
        fullRange = nclx->full_range_flag != 0;
        heif_nclx_color_profile_free(nclx);
    }
    const double kg = 1.0 - kr - kb;
    const auto byte = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    QImage rgb(target, QImage::Format_RGB32);
    for (int row = 0; row < target.height(); ++row) {
        const uchar* ly = y.constScanLine(row);
        const uchar* lb = cb.constScanLine(row);
        const uchar* lr = cr.constScanLine(row);
        auto* out = reinterpret_cast<QRgb*>(rgb.scanLine(row));
        for (int x = 0; x < target.width(); ++x) {
            double luma = ly[x], blue = lb[x] - 128.0, red = lr[x] - 128.0;
            if (!fullRange) {
                luma = (luma - 16.0) * 255.0 / 219.0;
                blue *= 255.0 / 224.0;
                red *= 255.0 / 224.0;
            }
            const double r = luma + 2.0 * (1.0 - kr) * red;
            const double b = luma + 2.0 * (1.0 - kb) * blue;
            const double g = (luma - kr * r - kb * b) / kg;
            out[x] = qRgb(byte(r), byte(g), byte(b));
        }
    }
    return rgb;
}

// While one lives, its thread may run on the one processor it runs on now.
// The AV1 decoder starts a thread for each processor its caller may use,
// and with them holds some 35 MB more for a still photo, which it decodes no
// faster than alone: it is shown one processor. Its pixels are the same
// however many threads decode them.
class OneProcessor {
public:
    OneProcessor()
    {
        const int cpu = ::sched_getcpu();
        if (cpu < 0 || ::pthread_getaffinity_np(::pthread_self(), sizeof(saved_), &saved_) != 0
            || !CPU_ISSET(cpu, &saved_))
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        narrowed_ = ::pthread_setaffinity_np(::pthread_self(), sizeof(one), &one) == 0;
    }
    ~OneProcessor()
    {
        if (narrowed_)
            ::pthread_setaffinity_np(::pthread_self(), sizeof(saved_), &saved_);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t saved_ {};
    bool narrowed_ = false;
};

heif_error decodeOnOneProcessor(const heif_image_handle* handle, heif_image** out, heif_colorspace colorspace,
                                heif_chroma chroma)
{
    const OneProcessor one;
    return heif_decode_image(handle, out, colorspace, chroma, nullptr);
}

std::optional<QImage> loadHeif(const QString& path, int maxPixel)
{
    HeifContext heif;
    if (!heif.open(path))
        return std::nullopt;
    const bool alpha = heif_image_handle_has_alpha_channel(heif.handle);
    const QSize shown(heif_image_handle_get_width(heif.handle), heif_image_handle_get_height(heif.handle));
    if (!alpha && fitted(shown, maxPixel) != shown && heif_image_handle_get_luma_bits_per_pixel(heif.handle) == 8) {
        heif_image* planes = nullptr;
        if (decodeOnOneProcessor(heif.handle, &planes, heif_colorspace_YCbCr, heif_chroma_420).code
            == heif_error_Ok) {
            std::unique_ptr<heif_image, decltype(&heif_image_release)> owner(planes, heif_image_release);
            if (auto image = scaledFromPlanes(planes, heif.handle, maxPixel))
                return image;
        }
    }
    heif_image* decoded = nullptr;
    // Decoding applies the container's rotation and mirroring, which is the
    // orientation HEIF files are shown in.
    if (decodeOnOneProcessor(heif.handle, &decoded, heif_colorspace_RGB,
                             alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB)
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
    return ownPixels(view, maxPixel);
}

} // namespace

std::optional<QByteArray> heifExif(const QString& path)
{
    if (!isHeif(path) || !isRegularFile(path))
        return std::nullopt;
    HeifContext heif;
    if (!heif.open(path))
        return std::nullopt;
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(heif.handle, "Exif", &id, 1) < 1)
        return std::nullopt;
    const size_t size = heif_image_handle_get_metadata_size(heif.handle, id);
    // The block opens with the distance from its fifth byte to the TIFF header.
    if (size <= 4 || size > size_t(64) * 1024 * 1024)
        return std::nullopt;
    QByteArray block(qsizetype(size), '\0');
    if (heif_image_handle_get_metadata(heif.handle, id, block.data()).code != heif_error_Ok)
        return std::nullopt;
    const auto* b = reinterpret_cast<const uint8_t*>(block.constData());
    const uint64_t offset = (uint64_t(b[0]) << 24) | (uint64_t(b[1]) << 16) | (uint64_t(b[2]) << 8) | uint64_t(b[3]);
    if (offset > size - 4 - 8)
        return std::nullopt;
    QByteArray tiff = block.mid(qsizetype(4 + offset));
    if (!tiff.startsWith("II*\0") && !tiff.startsWith("MM\0*"))
        return std::nullopt;
    return tiff;
}

namespace {

std::optional<QImage> loadRaw(const QString& path, int maxPixel)
{
    auto raw = std::make_unique<LibRaw>();
    // Half size is still far above any size we keep and develops much faster.
    raw->imgdata.params.half_size = 1;
    raw->imgdata.params.use_camera_wb = 1;
    const QByteArray native = FileNames::toNative(path);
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
        result = ownPixels(view, maxPixel);
    }
    LibRaw::dcraw_clear_mem(developed);
    return result;
}

uint32_t bigEndian(const QByteArray& b, qsizetype at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

// Walks a JPEG's marker segments up to its frame header (SOFn): the JFIF
// density on the way, then sample precision and component count.
std::optional<HeaderFacts> jpegFacts(QFile& file)
{
    HeaderFacts facts;
    qint64 at = 2;
    for (int segments = 0; segments < 1000; ++segments) {
        if (!file.seek(at))
            return std::nullopt;
        QByteArray marker = file.read(4);
        // Fill bytes may stand before a marker.
        while (marker.size() >= 2 && uint8_t(marker[0]) == 0xFF && uint8_t(marker[1]) == 0xFF) {
            ++at;
            if (!file.seek(at))
                return std::nullopt;
            marker = file.read(4);
        }
        if (marker.size() < 4 || uint8_t(marker[0]) != 0xFF)
            return std::nullopt;
        const uint8_t type = uint8_t(marker[1]);
        const uint32_t length = bigEndian(marker, 2, 2);
        if (length < 2)
            return std::nullopt;
        const bool frame = type >= 0xC0 && type <= 0xCF && type != 0xC4 && type != 0xC8 && type != 0xCC;
        if (frame) {
            const QByteArray header = file.read(6);
            if (header.size() < 6)
                return std::nullopt;
            facts.bitDepth = uint8_t(header[0]);
            switch (uint8_t(header[5])) {
            case 1: facts.colorModel = QStringLiteral("Gray"); break;
            case 3: facts.colorModel = QStringLiteral("RGB"); break;
            case 4: facts.colorModel = QStringLiteral("CMYK"); break;
            default: break;
            }
            return facts;
        }
        if (type == 0xE0 && length >= 14 && !facts.dotsPerInch) {
            const QByteArray jfif = file.read(12);
            if (jfif.size() == 12 && jfif.startsWith(QByteArray("JFIF\0", 5))) {
                const int units = uint8_t(jfif[7]);
                const double density = bigEndian(jfif, 8, 2);
                if (units == 1)
                    facts.dotsPerInch = density;
                else if (units == 2)
                    facts.dotsPerInch = density * 2.54;
            }
        }
        if (type == 0xDA || type == 0xD9)
            return facts; // image data began without a frame header
        at += 2 + qint64(length);
    }
    return facts;
}

// Walks a PNG's chunks up to its image data: IHDR for the colour type and
// depth, pHYs for the density.
std::optional<HeaderFacts> pngFacts(QFile& file)
{
    HeaderFacts facts;
    qint64 at = 8;
    for (int chunks = 0; chunks < 10000; ++chunks) {
        if (!file.seek(at))
            return facts;
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return facts;
        const uint32_t length = bigEndian(head, 0, 4);
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND")
            return facts;
        if (type == "IHDR" && length >= 13) {
            const QByteArray ihdr = file.read(13);
            if (ihdr.size() < 13)
                return std::nullopt;
            const int depth = uint8_t(ihdr[8]);
            switch (uint8_t(ihdr[9])) {
            case 0:
            case 4: facts.colorModel = QStringLiteral("Gray"); facts.bitDepth = depth; break;
            case 2:
            case 6: facts.colorModel = QStringLiteral("RGB"); facts.bitDepth = depth; break;
            case 3: facts.colorModel = QStringLiteral("RGB"); facts.bitDepth = 8; break; // 8-bit palette entries
            default: break;
            }
        } else if (type == "pHYs" && length >= 9) {
            const QByteArray phys = file.read(9);
            if (phys.size() == 9 && uint8_t(phys[8]) == 1) // per metre
                facts.dotsPerInch = bigEndian(phys, 0, 4) * 0.0254;
        }
        at += 12 + qint64(length);
    }
    return facts;
}

} // namespace

bool isRegularFile(const QString& path)
{
    return FileSignature::isRegularFile(path);
}

bool isCameraRaw(const QString& path)
{
    static const QSet<QString> extensions{"cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "dng",
                                          "raf", "orf", "rw2", "rwl", "pef", "srw", "x3f", "erf", "kdc",
                                          "dcr", "mrw", "3fr", "mef", "mos", "iiq"};
    return extensions.contains(lowerExtension(path));
}

namespace {

// What the header tells, and whether any of Qt's readers recognised the
// content at all.
struct StoredSize {
    std::optional<QSize> size;
    bool recognised = true;
};

StoredSize readStoredSize(const QString& path)
{
    if (isCameraRaw(path)) {
        auto raw = std::make_unique<LibRaw>();
        const QByteArray native = FileNames::toNative(path);
        if (raw->open_file(native.constData()) != LIBRAW_SUCCESS)
            return {};
        const QSize size(raw->imgdata.sizes.width, raw->imgdata.sizes.height);
        return {size.isValid() && !size.isEmpty() ? std::optional<QSize>(size) : std::nullopt};
    }
    NativeFile::ImageReader opened(path);
    QImageReader& reader = opened.reader();
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty())
        return {size};
    StoredSize stored;
    stored.recognised = reader.error() != QImageReader::UnsupportedFormatError;
    if (isHeif(path)) {
        HeifContext heif;
        if (!heif.open(path))
            return stored;
        const QSize ispe(heif_image_handle_get_ispe_width(heif.handle), heif_image_handle_get_ispe_height(heif.handle));
        if (ispe.isValid() && !ispe.isEmpty())
            stored.size = ispe;
    }
    return stored;
}

// One capture asks for an image's size several times (its properties,
// whether it is large enough to analyse), and Qt creates every image
// reader under one lock shared by all threads, so within one capture a
// thread remembers its last answer while the file is the same, unchanged.
struct SizeMemo {
    QString path;
    struct stat st {};
    StoredSize stored;
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

thread_local int memoScopes = 0;
thread_local std::optional<SizeMemo> memo;

StoredSize memoStoredSize(const QString& path)
{
    struct stat st {};
    if (::stat(FileNames::toNative(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    if (memoScopes == 0)
        return readStoredSize(path);
    if (memo && memo->path == path && sameFile(memo->st, st))
        return memo->stored;
    StoredSize stored = readStoredSize(path);
    memo = SizeMemo{path, st, stored};
    return stored;
}

} // namespace

namespace {

std::optional<QImage> decode(const QString& path, int maxPixel)
{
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

// Most formats (PNG, HEIF, camera raw) decode only at full size, which
// costs a picture's worth of memory and time each time. Within one capture
// (thumbnail, labels, hashes, text) a thread keeps its last such decode, at
// no less than this size, and scales the next requests from it.
constexpr int kKeptDecodePixels = 512;

struct DecodeMemo {
    QString path;
    struct stat st {};
    int kept = 0; // the longest side it was decoded for; 0: full size
    std::optional<QImage> image;
};

thread_local std::optional<DecodeMemo> decodeMemo;

// A picture this large costs tens of megabytes decoded, and as much again
// while it is scaled: 16 MB and more in 32-bit pixels.
constexpr int64_t kLargePicturePixels = int64_t(4) << 20;

bool isLargePicture(const QString& path)
{
    const std::optional<QSize> size = memoStoredSize(path).size;
    return size && int64_t(size->width()) * size->height() >= kLargePicturePixels;
}

} // namespace

std::optional<QImage> load(const QString& path, int maxPixel)
{
    if (!isRegularFile(path))
        return std::nullopt;
    // JPEG is decoded straight at the size asked for; other readers decode
    // the whole picture each time.
    static const QSet<QString> scaledWhileDecoding{"jpg", "jpeg", "jpe", "jfif"};
    if (memoScopes == 0 || scaledWhileDecoding.contains(lowerExtension(path)))
        return decode(path, maxPixel);
    struct stat st {};
    if (::stat(FileNames::toNative(path).constData(), &st) != 0)
        return std::nullopt;
    const bool covers = decodeMemo && decodeMemo->path == path && sameFile(decodeMemo->st, st)
        && (decodeMemo->kept == 0 || (maxPixel > 0 && maxPixel <= decodeMemo->kept));
    if (!covers) {
        const int kept = maxPixel <= 0 ? 0 : std::max(maxPixel, kKeptDecodePixels);
        decodeMemo.reset(); // the old decode goes before the new one is made
        // A full-size decode passes through several times the picture's
        // size in the decoder's own buffers. It takes one of the turns label
        // runs take, so that it never comes on top of as many runs'
        // activations; a HEIF or raw decode, the largest, also waits for any
        // other, and its memory is handed back to the system once it is done.
        // Such a decode holds some three runs' activations at its height, so
        // it takes two turns.
        static CaptureGate gate(1);
        std::optional<CaptureGate::Pass> pass;
        std::optional<nn::KernelCrew::Turn> turn;
        const bool developed = isHeif(path) || isCameraRaw(path);
        if (developed)
            pass.emplace(gate);
        if (developed || isLargePicture(path))
            turn.emplace(nn::KernelCrew::shared(), developed ? 2 : 1);
        decodeMemo = DecodeMemo{path, st, kept, decode(path, kept)};
        if (pass)
            CaptureMemory::giveBack();
    }
    if (!decodeMemo->image)
        return std::nullopt;
    return scaledDown(*decodeMemo->image, maxPixel);
}

SizeMemoScope::SizeMemoScope()
{
    ++memoScopes;
}

SizeMemoScope::~SizeMemoScope()
{
    if (--memoScopes == 0) {
        memo.reset();
        decodeMemo.reset();
    }
}

std::optional<QSize> storedSize(const QString& path)
{
    return memoStoredSize(path).size;
}

bool qtRecognises(const QString& path)
{
    return memoStoredSize(path).recognised;
}

HeaderFacts headerFacts(const QString& path)
{
    if (!isRegularFile(path))
        return {};
    if (const auto file = NativeFile::open(path)) {
        const QByteArray magic = file->read(8);
        if (magic.startsWith("\xFF\xD8")) {
            if (auto facts = jpegFacts(*file))
                return *facts;
        } else if (magic == QByteArray("\x89PNG\r\n\x1a\n", 8)) {
            if (auto facts = pngFacts(*file))
                return *facts;
        }
    }
    if (isCameraRaw(path) || isHeif(path))
        return {QStringLiteral("RGB"), std::nullopt, std::nullopt};
    NativeFile::ImageReader opened(path);
    QImageReader& reader = opened.reader();
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return {};
    switch (reader.imageFormat()) {
    case QImage::Format_Invalid: return {};
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return {QStringLiteral("Gray"), 1, std::nullopt};
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8: return {QStringLiteral("Gray"), 8, std::nullopt};
    case QImage::Format_Grayscale16: return {QStringLiteral("Gray"), 16, std::nullopt};
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied: return {QStringLiteral("RGB"), 16, std::nullopt};
    default: return {QStringLiteral("RGB"), 8, std::nullopt};
    }
}

} // namespace qm::ImageLoader
