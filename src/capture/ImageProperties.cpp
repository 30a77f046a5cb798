// The "Image" group, the photo's position and image thumbnails. Camera,
// exposure, GPS and IPTC fields come from exiv2; pixel size, colour model,
// depth and decoding from the image loader; profile names from lcms2.
#include "MetadataExtractor.h"

#include "FileNames.h"
#include "ImageLoader.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>

#include <exiv2/exiv2.hpp>
#include <lcms2.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace qm::MetadataExtractor {

namespace {

// Upper bound for either side of the thumbnail. It goes to the loader as maxPixel, so a smaller
// picture keeps its own size.
constexpr int kThumbnailPixels = 160;
constexpr double kThumbnailQuality = 0.7;

// A function-local static is created on first use, and its creation is thread-safe, so the lock
// exists whenever the XMP toolkit first asks for it. The mutex is not recursive: a thread that
// already holds it must not take it again.
std::mutex& xmpLock()
{
    static std::mutex lock;
    return lock;
}

// Callback with the signature the XMP toolkit expects: true acquires, false releases. The first
// argument is the user pointer given at registration, which is null here and ignored.
void lockXmp(void*, bool lock)
{
    if (lock)
        xmpLock().lock();
    else
        xmpLock().unlock();
}

// Reads component n as a double, or nothing when there is no such component, a denominator is
// zero, a float is not finite or the type is not numeric. Callers can therefore pass any tag's
// value without checking its type first.
std::optional<double> number(const Exiv2::Value& value, long n = 0)
{
    if (value.count() <= n)
        return std::nullopt;
    switch (value.typeId()) {
    case Exiv2::unsignedRational: {
        // The unsigned pair is read directly because toRational returns signed 32-bit parts, which
        // would turn a numerator above 2147483647 negative.
        const auto* v = dynamic_cast<const Exiv2::URationalValue*>(&value);
        if (!v || v->value_[size_t(n)].second == 0)
            return std::nullopt;
        return double(v->value_[size_t(n)].first) / double(v->value_[size_t(n)].second);
    }
    case Exiv2::signedRational: {
        const Exiv2::Rational r = value.toRational(n);
        if (r.second == 0)
            return std::nullopt;
        return double(r.first) / double(r.second);
    }
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        return double(value.toLong(n));
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble: {
        const double d = value.toFloat(n);
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Lets a caller insist on a whole-number tag. Rationals and floats are refused, though number()
// would accept them.
bool isInteger(const Exiv2::Value& value)
{
    switch (value.typeId()) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong: return true;
    default: return false;
    }
}

// The text of an ASCII field up to its first NUL (fields are NUL-padded).
std::optional<QString> text(const Exiv2::Value& value)
{
    if (value.typeId() != Exiv2::asciiString && value.typeId() != Exiv2::string)
        return std::nullopt;
    // The string is cut at the NUL before decoding, so padding does not reach the label. A field
    // holding nothing but padding gives an empty string, not an absent value.
    std::string s = value.toString();
    if (const auto nul = s.find('\0'); nul != std::string::npos)
        s.resize(nul);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The returned pointer refers into exif and is valid only while that container lives unchanged.
// Building an ExifKey throws on a name exiv2 does not know; that case is reported as null, the
// same as a missing tag.
const Exiv2::Value* exifValue(const Exiv2::ExifData& exif, const char* key)
{
    try {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? nullptr : &it->value();
    } catch (...) {
        return nullptr;
    }
}

std::optional<QString> exifText(const Exiv2::ExifData& exif, const char* key)
{
    const Exiv2::Value* v = exifValue(exif, key);
    return v ? text(*v) : std::nullopt;
}

// A simple XMP property as text; absent when it is missing or empty.
std::optional<QString> xmpText(const Exiv2::XmpData& xmp, const char* key)
{
    // XmpKey throws for an unregistered prefix or a malformed key, so the lookup is guarded and
    // such a failure reads as an absent property.
    try {
        const auto it = xmp.findKey(Exiv2::XmpKey(key));
        if (it == xmp.end())
            return std::nullopt;
        const QString t = QString::fromStdString(it->toString()).trimmed();
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<double> exifNumber(const Exiv2::ExifData& exif, const char* key)
{
    const Exiv2::Value* v = exifValue(exif, key);
    return v ? number(*v) : std::nullopt;
}

// Degrees from the degrees, minutes and seconds of a GPS coordinate.
std::optional<double> gpsDegrees(const Exiv2::ExifData& exif, const char* key)
{
    // Sums up to three components, each divided by its scale: 48, 30, 36 gives 48 + 30/60 +
    // 36/3600 = 48.51. Files that store only degrees, or degrees and decimal minutes, work too.
    // The result carries no sign; the hemisphere is a separate tag that imageInfo applies.
    const Exiv2::Value* v = exifValue(exif, key);
    if (!v || v->count() < 1)
        return std::nullopt;
    double degrees = 0;
    const double scale[3] = {1.0, 60.0, 3600.0};
    for (long i = 0; i < std::min<long>(v->count(), 3); ++i) {
        const auto part = number(*v, i);
        // One unreadable component rejects the whole coordinate, since leaving it out would give a
        // plausible but wrong position.
        if (!part)
            return std::nullopt;
        degrees += *part / scale[i];
    }
    return degrees;
}

// The Unicode space category includes the no-break space but not line breaks, so those survive the
// trimming.
bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimSpacesAndTabs(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isSpaceOrTab(s.at(b)))
        ++b;
    while (e > b && isSpaceOrTab(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// Joins maker and model without repeating the maker: "Acme" with "Acme 200" gives "Acme 200", and
// so does "Acme" with "200". The prefix test is case-sensitive. An empty maker is a prefix of
// everything, so the model is returned alone; an empty model leaves just the maker, its trailing
// space trimmed. With neither, the result is empty and the caller adds no label.
QString cameraName(const std::optional<QString>& make, const std::optional<QString>& model)
{
    const QString m = trimSpacesAndTabs(make.value_or(QString()));
    const QString n = trimSpacesAndTabs(model.value_or(QString()));
    if (n.startsWith(m))
        return n;
    return trimSpacesAndTabs(m + QLatin1Char(' ') + n);
}

// The shortest text that reads back as the same number, with at least one
// fractional digit: 2.0, 2.5, 30.0.
QString shortestDecimal(double value)
{
    // Shortest form gives "2" for 2.0, hence the appended ".0". Exponent forms, infinities and NaN
    // are left alone because a suffix would garble them.
    QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf"))
        && !s.contains(QLatin1String("nan")))
        s += QStringLiteral(".0");
    return s;
}

std::optional<QString> exposureText(double t)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative times.
    if (!(t > 0) || !std::isfinite(t))
        return std::nullopt;
    if (t < 1) {
        // Times below one second are shown as a rounded reciprocal: 0.008 becomes "1/125 s". From
        // one second up the decimal is used, so 2.5 becomes "2.5 s".
        const double reciprocal = std::round(1.0 / t);
        // The limit lies just under the largest qlonglong, because converting a larger double
        // would be undefined. A tiny t whose reciprocal is infinite is caught here as well.
        if (!(reciprocal < 9.2e18))
            return std::nullopt; // too large for a whole number: left out
        return QStringLiteral("1/%1 s").arg(qlonglong(reciprocal));
    }
    return shortestDecimal(t) + QStringLiteral(" s");
}

std::optional<QString> profileName(const QByteArray& icc)
{
    // An ICC profile starts with a 128-byte header, so anything shorter cannot be one.
    if (icc.size() < 128)
        return std::nullopt;
    cmsHPROFILE profile = cmsOpenProfileFromMemTHR(nullptr, icc.constData(), cmsUInt32Number(icc.size()));
    if (!profile)
        return std::nullopt;
    std::optional<QString> name;
    // The first call, with no buffer, only asks for the needed size in bytes. The upper limit
    // below keeps a damaged profile from causing a huge allocation.
    const cmsUInt32Number size = cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (size > 0 && size < 65536) {
        // The size is in bytes but the vector counts wide characters. The extra zeroed element
        // covers the rounding of the division and leaves room for a terminator: 40 bytes with a
        // 4-byte wchar_t gives 11 elements.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", buffer.data(), cmsUInt32Number(buffer.size() * sizeof(wchar_t)));
        const QString text = QString::fromWCharArray(buffer.data()).trimmed();
        if (!text.isEmpty())
            name = text;
    }
    // There is no early return between opening and closing, so the handle is released whether or
    // not a name was found.
    cmsCloseProfile(profile);
    return name;
}

// Converts the Exif resolution to dots per inch: 100 per centimetre gives 254. A missing unit is
// taken as inches, the TIFF default. Any other unit, such as "none", yields nothing, which lets
// imageInfo fall back to the file header's value.
std::optional<double> exifDpi(const Exiv2::ExifData& exif)
{
    const auto resolution = exifNumber(exif, "Exif.Image.XResolution");
    if (!resolution)
        return std::nullopt;
    const auto unit = exifNumber(exif, "Exif.Image.ResolutionUnit");
    if (unit && *unit == 3) // per centimetre
        return *resolution * 2.54;
    if (unit && *unit != 2)
        return std::nullopt;
    return resolution;
}

// Copies of everything exiv2 delivered, so it outlives the exiv2 image object. opened means that
// metadata was read, not that any field is filled; imageInfo uses it to tell a file without
// metadata from an unreadable one.
struct ExivRead {
    bool opened = false;
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    QByteArray icc;
    QSize pixels;
};

ExivRead readExiv(const QString& path)
{
    ExivRead read;
    try {
        auto image = Exiv2::ImageFactory::open(std::string(FileNames::toNative(path).constData()));
        if (!image.get())
            return read;
        image->readMetadata();
        // Set only after readMetadata returns, so a file that throws there still counts as
        // unopened.
        read.opened = true;
        read.exif = image->exifData();
        read.iptc = image->iptcData();
        read.xmp = image->xmpData();
        if (image->iccProfileDefined()) {
            const Exiv2::DataBuf* buf = image->iccProfile();
            // The buffer belongs to the image object, which is destroyed at the end of this block,
            // so the bytes are copied.
            read.icc = QByteArray(reinterpret_cast<const char*>(buf->pData_), qsizetype(buf->size_));
        }
        read.pixels = QSize(image->pixelWidth(), image->pixelHeight());
    } catch (...) {
        // Not a format exiv2 knows, or a damaged one: the other readers still try.
    }
    // exiv2 finds the Exif of a HEIF file only when it is little-endian;
    // phones write it big-endian. libheif hands over the block either way,
    // read only when exiv2 found none.
    if (const auto tiff = read.exif.empty() ? ImageLoader::heifExif(path) : std::nullopt) {
        try {
            // Decoding goes into a local container, so an exception or an empty result leaves read
            // as it was.
            Exiv2::ExifData exif;
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(tiff->constData()),
                                      uint32_t(tiff->size()));
            if (!exif.empty()) {
                read.exif = std::move(exif);
                read.opened = true;
            }
        } catch (...) {
        }
    }
    if (read.icc.isEmpty()) {
        // TIFF keeps its profile in a tag rather than a separate block.
        if (const Exiv2::Value* v = exifValue(read.exif, "Exif.Image.InterColorProfile")) {
            // The profile is raw bytes, so only the undefined type is accepted. Byte order has no
            // meaning for single bytes, which is why the copy below passes the invalid one.
            if (v->typeId() == Exiv2::undefined && v->count() > 0) {
                QByteArray bytes(qsizetype(v->size()), '\0');
                v->copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::invalidByteOrder);
                read.icc = bytes;
            }
        }
    }
    return read;
}

} // namespace

// Later calls return at once, and threads arriving during the first call wait for it to finish, so
// each entry point can call this freely. BMFF support has to be enabled before a HEIF-type file is
// opened, or exiv2 does not recognise the format.
void initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);
        // With a lock function the XMP toolkit may be used from several
        // threads; initialising it is the part that must happen only once.
        Exiv2::XmpParser::initialize(lockXmp, nullptr);
    });
}

// Adds what can be learned about the image to into. Each source is optional: a missing field drops
// its own label and nothing else. For a path that is not a regular file, or that neither exiv2 nor
// the loader can read, into stays untouched.
void imageInfo(const QString& path, bool wantThumb, ExtractionResult& into)
{
    initialize();
    // Must precede every reader below, since they open the path.
    if (!ImageLoader::isRegularFile(path))
        return;
    const ExivRead exiv = readExiv(path);
    std::optional<QSize> stored = ImageLoader::storedSize(path);
    // The loader's size takes precedence. exiv2's is a fallback, accepted only when both sides are
    // positive, because it reports zero for a size it does not know.
    if (!stored && exiv.opened && exiv.pixels.width() > 0 && exiv.pixels.height() > 0)
        stored = exiv.pixels;
    if (!exiv.opened && !stored)
        return; // nothing can read this file

    QMap<QString, QString> labels;
    if (stored) {
        labels.insert(QStringLiteral("Dimensions"), QStringLiteral("%1 x %2").arg(stored->width()).arg(stored->height()));
        // The sides are widened before multiplying: 50000 x 50000 is 2.5 billion, too much for a
        // 32-bit int. A 4000 x 3000 image shows 12.0.
        const double megapixels = double(int64_t(stored->width()) * int64_t(stored->height())) / 1'000'000.0;
        labels.insert(QStringLiteral("Megapixels"), fixedDecimal(megapixels, 1));
    }
    const ImageLoader::HeaderFacts header = ImageLoader::headerFacts(path);
    std::optional<double> dpi = exifDpi(exiv.exif);
    if (!dpi)
        dpi = header.dotsPerInch;
    // The fraction is dropped, so 299.9 shows as 299. The bounds keep the conversion to qlonglong
    // defined and also reject NaN.
    if (dpi && *dpi > 0 && *dpi < 9.2e18)
        labels.insert(QStringLiteral("Resolution"), QStringLiteral("%1 dpi").arg(qlonglong(std::trunc(*dpi))));
    if (header.colorModel)
        labels.insert(QStringLiteral("Color Model"), *header.colorModel);
    if (header.bitDepth)
        labels.insert(QStringLiteral("Bit Depth"), QString::number(*header.bitDepth));
    if (const auto profile = profileName(exiv.icc))
        labels.insert(QStringLiteral("Color Profile"), *profile);

    const Exiv2::ExifData& exif = exiv.exif;
    // Editors that write no Exif name the camera in XMP's TIFF fields.
    std::optional<QString> make = exifText(exif, "Exif.Image.Make");
    // Make and model fall back independently, so one may come from Exif and the other from XMP.
    if (!make)
        make = xmpText(exiv.xmp, "Xmp.tiff.Make");
    std::optional<QString> model = exifText(exif, "Exif.Image.Model");
    if (!model)
        model = xmpText(exiv.xmp, "Xmp.tiff.Model");
    const QString camera = cameraName(make, model);
    if (!camera.isEmpty())
        labels.insert(QStringLiteral("Camera"), camera);
    if (const auto t = exifText(exif, "Exif.Image.Software"))
        labels.insert(QStringLiteral("Software"), *t);
    if (const auto t = exifText(exif, "Exif.Image.Artist"))
        labels.insert(QStringLiteral("Artist"), *t);
    if (const auto t = exifText(exif, "Exif.Image.Copyright"))
        labels.insert(QStringLiteral("Copyright"), *t);
    if (const auto t = exifText(exif, "Exif.Photo.DateTimeOriginal")) {
        const auto parsed = parseExifDate(*t);
        // A date that cannot be parsed is shown as the file spells it rather than lost.
        labels.insert(QStringLiteral("Date Taken"), parsed ? displayDate(*parsed) : *t);
    }
    if (const auto t = exifText(exif, "Exif.Photo.LensModel"))
        labels.insert(QStringLiteral("Lens"), *t);
    if (const auto exposure = exifNumber(exif, "Exif.Photo.ExposureTime")) {
        if (const auto t = exposureText(*exposure))
            labels.insert(QStringLiteral("Exposure"), *t);
    }
    if (const auto f = exifNumber(exif, "Exif.Photo.FNumber"))
        labels.insert(QStringLiteral("Aperture"), QStringLiteral("f/") + fixedDecimal(*f, 1));
    // The tag may hold several numbers; the first is shown. Values of a non-integer type are
    // skipped instead of being truncated by toLong.
    if (const Exiv2::Value* iso = exifValue(exif, "Exif.Photo.ISOSpeedRatings"); iso && isInteger(*iso) && iso->count() > 0)
        labels.insert(QStringLiteral("ISO"), QString::number(qlonglong(iso->toLong(0))));
    if (const auto focal = exifNumber(exif, "Exif.Photo.FocalLength"))
        labels.insert(QStringLiteral("Focal Length"), fixedDecimal(*focal, 0) + QStringLiteral(" mm"));

    const auto latitude = gpsDegrees(exif, "Exif.GPSInfo.GPSLatitude");
    const auto longitude = gpsDegrees(exif, "Exif.GPSInfo.GPSLongitude");
    // A position needs both halves. Altitude is nested here too, so it appears only beside a
    // coordinate.
    if (latitude && longitude) {
        double lat = *latitude;
        double lon = *longitude;
        // South and west become negative: 33.5 with "S" gives -33.5. A missing reference compares
        // unequal, which leaves the value positive.
        if (exifText(exif, "Exif.GPSInfo.GPSLatitudeRef") == QStringLiteral("S"))
            lat = -lat;
        if (exifText(exif, "Exif.GPSInfo.GPSLongitudeRef") == QStringLiteral("W"))
            lon = -lon;
        labels.insert(QStringLiteral("GPS"), fixedDecimal(lat, 5) + QStringLiteral(", ") + fixedDecimal(lon, 5));
        // The derived fields keep full precision; only the label is rounded to five decimals.
        into.derived.lat = lat;
        into.derived.lon = lon;
        if (const auto altitude = exifNumber(exif, "Exif.GPSInfo.GPSAltitude"))
            labels.insert(QStringLiteral("Altitude"), fixedDecimal(*altitude, 0) + QStringLiteral(" m"));
    }

    // An exception from exiv2 ends only the IPTC part; labels already inserted are kept.
    try {
        const auto caption = exiv.iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
        if (caption != exiv.iptc.end())
            labels.insert(QStringLiteral("Caption"), QString::fromUtf8(caption->toString().c_str()));
        QStringList keywords;
        bool anyKeyword = false;
        // Each keyword is its own IPTC record under the same key, and findKey would return just
        // the first, so all records are walked.
        for (const auto& datum : exiv.iptc) {
            if (datum.key() == "Iptc.Application2.Keywords") {
                anyKeyword = true;
                keywords.append(QString::fromUtf8(datum.toString().c_str()));
            }
        }
        if (anyKeyword)
            labels.insert(QStringLiteral("Keywords"), keywords.join(QStringLiteral(", ")));
    } catch (...) {
    }

    // An empty group is not added, which can happen when exiv2 opened the file but no field
    // yielded a label.
    if (!labels.isEmpty())
        into.groups.insert(QStringLiteral("Image"), labels);

    if (wantThumb) {
        // When decoding fails the thumbnail is left as it was and the labels above still stand.
        if (const auto thumbnail = ImageLoader::load(path, kThumbnailPixels))
            into.thumbnail = jpegData(*thumbnail, kThumbnailQuality);
    }
}

// Encodes to JPEG in memory. A null image, a buffer that does not open or a failed write gives
// nothing, so partial bytes are not returned.
std::optional<QByteArray> jpegData(const QImage& image, double quality)
{
    if (image.isNull())
        return std::nullopt;
    QImage opaque;
    if (image.hasAlphaChannel()) {
        // JPEG has no alpha: an icon or a cut-out is laid on white, the
        // page it is shown on, rather than on the black of empty pixels.
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        // The painter lives only inside this branch, so it has finished with opaque before the
        // writer reads it.
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    } else {
        // Other layouts, such as indexed or grey, are brought to the same RGB32 format the branch
        // above produces.
        opaque = image.convertToFormat(QImage::Format_RGB32);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "jpg");
    // Maps 0 to 1 onto the writer's 0 to 100, so 0.7 becomes 70. Rounding matters because a
    // product such as 0.29 * 100 can land just below 29 and would be cut to 28.
    writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100.0)));
    if (!writer.write(opaque))
        return std::nullopt;
    return bytes;
}

} // namespace qm::MetadataExtractor
