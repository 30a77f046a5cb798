#include "PlaceNamer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>

namespace qm {

namespace {

std::mutex pathLock;
std::optional<QString> processDataPath; // guarded by pathLock

constexpr double degreesToRadians = M_PI / 180.0;

// A plain C-locale number filling the whole field: optional sign, digits,
// point, exponent. Anything else (blanks, hex, "inf") is not a number.
std::optional<float> parseCoordinate(QStringView field)
{
    if (field.isEmpty() || field.size() > 64)
        return std::nullopt;
    QByteArray ascii;
    ascii.reserve(field.size());
    for (QChar c : field) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 'e' || u == 'E'))
            return std::nullopt;
        ascii.append(char(u));
    }
    const char* begin = ascii.constData();
    const char* end = begin + ascii.size();
    if (*begin == '+')
        ++begin;
    if (begin == end || *begin == '+' || (*begin == '-' && begin + 1 < end && begin[1] == '+'))
        return std::nullopt;
    float value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028'
        || c == u'\u2029';
}

QString countryName(const QString& code)
{
    const QByteArray ascii = code.toLatin1();
    if (code.isEmpty() || ascii.contains('?'))
        return code;
    icu::UnicodeString display;
    icu::Locale("", ascii.constData()).getDisplayCountry(icu::Locale("en", "US"), display);
    if (display.isEmpty())
        return code;
    return QString(reinterpret_cast<const QChar*>(display.getBuffer()), display.length());
}

double haversineKm(double lat, double lon, double cosLat, double placeLat, double placeLon)
{
    const double dPhi = (placeLat - lat) * degreesToRadians;
    const double dLambda = (placeLon - lon) * degreesToRadians;
    const double s1 = std::sin(dPhi / 2);
    const double s2 = std::sin(dLambda / 2);
    const double a = s1 * s1 + cosLat * std::cos(placeLat * degreesToRadians) * s2 * s2;
    return 12742.0 * std::asin(std::min(std::sqrt(a), 1.0));
}

} // namespace

PlaceNamer& PlaceNamer::shared()
{
    static PlaceNamer instance;
    return instance;
}

void PlaceNamer::setDataPath(std::optional<QString> path)
{
    std::lock_guard guard(pathLock);
    processDataPath = std::move(path);
}

std::optional<QString> PlaceNamer::dataPath()
{
    std::lock_guard guard(pathLock);
    return processDataPath;
}

std::optional<QString> PlaceNamer::bundledDataPath()
{
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quillmarsh/Places.tsv");
#ifdef QM_PLACES_BUILD_PATH
    candidates << QStringLiteral(QM_PLACES_BUILD_PATH);
#endif
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    }
    return std::nullopt;
}

PlaceNamer::PlaceNamer(std::optional<QString> path) : ownPath_(true), path_(std::move(path)) {}

int PlaceNamer::fileReads() const
{
    std::lock_guard guard(lock_);
    return fileReads_;
}

namespace {

// Calls `take(lat, lon, fields)` for every usable line of a gazetteer text,
// in line order: fields 2 to 4 (name, region, country) as views into it.
template <typename Take>
void forEachPlace(QStringView all, Take take)
{
    qsizetype lineStart = 0;
    const qsizetype n = all.size();
    while (lineStart <= n) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < n && !isLineBreak(all[lineEnd].unicode()))
            ++lineEnd;
        const QStringView line = all.mid(lineStart, lineEnd - lineStart);
        // CR LF is one break.
        lineStart = lineEnd + ((lineEnd + 1 < n && all[lineEnd] == u'\r' && all[lineEnd + 1] == u'\n') ? 2 : 1);
        if (line.isEmpty())
            continue;
        QStringView fields[5];
        int count = 0;
        qsizetype fieldStart = 0;
        for (qsizetype i = 0; i <= line.size() && count < 5; ++i) {
            if (i == line.size() || line[i] == u'\t') {
                fields[count++] = line.mid(fieldStart, i - fieldStart);
                fieldStart = i + 1;
            }
        }
        if (count < 5)
            continue;
        const auto lat = parseCoordinate(fields[0]);
        const auto lon = parseCoordinate(fields[1]);
        if (!lat || !lon)
            continue;
        take(*lat, *lon, fields + 2);
    }
}

} // namespace

QList<PlaceNamer::City> PlaceNamer::parse(const QString& text)
{
    QList<City> places;
    forEachPlace(text, [&](float lat, float lon, const QStringView* f) {
        places.append(City {lat, lon, f[0].toString(), f[1].toString(), f[2].toString()});
    });
    return places;
}

void PlaceNamer::load(const QString& text)
{
    // The table keeps the text itself and, per place, only its position and
    // where its names stand: a string object per name would cost several
    // times the text for the gazetteer's hundred thousand places.
    std::vector<Spot> spots;
    forEachPlace(text, [&](float lat, float lon, const QStringView* f) {
        const auto at = [&](QStringView v) { return int32_t(v.data() - text.constData()); };
        spots.push_back(Spot {lat, lon, at(f[0]), int32_t(f[0].size()), at(f[1]), int32_t(f[1].size()),
                              at(f[2]), int32_t(f[2].size())});
    });
    std::lock_guard guard(lock_);
    text_ = text;
    spots_ = std::move(spots);
    grid_.clear();
    for (int index = 0; index < int(spots_.size()); ++index) {
        const Spot& c = spots_[size_t(index)];
        grid_[cellKey(int(std::floor(c.lat)), int(std::floor(c.lon)))].append(index);
    }
    loaded_ = true;
}

void PlaceNamer::ensureLoaded()
{
    {
        std::lock_guard guard(lock_);
        if (loaded_)
            return;
    }
    const std::optional<QString> path = ownPath_ ? path_ : dataPath();
    auto markLoaded = [this] {
        std::lock_guard guard(lock_);
        loaded_ = true;
    };
    if (!path) {
        markLoaded();
        return;
    }
    QFile file(*path);
    {
        std::lock_guard guard(lock_);
        ++fileReads_;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        markLoaded();
        return;
    }
    const QByteArray bytes = file.readAll();
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError() || file.error() != QFileDevice::NoError) {
        markLoaded();
        return;
    }
    load(text);
}

std::optional<QString> PlaceNamer::name(double lat, double lon, double maxKm)
{
    if (!std::isfinite(lat) || !std::isfinite(lon) || lat < -90 || lat > 90 || lon < -180 || lon > 180)
        return std::nullopt;
    ensureLoaded();
    std::lock_guard guard(lock_);
    if (spots_.empty())
        return std::nullopt;

    const int latCell = int(std::floor(lat));
    const int lonCell = int(std::floor(lon));
    const double cosLat = std::cos(lat * degreesToRadians);
    double best = maxKm;
    const Spot* nearest = nullptr;
    for (int la = latCell - 1; la <= latCell + 1; ++la) {
        if (la < -90 || la > 90)
            continue;
        for (int c = lonCell - 1; c <= lonCell + 1; ++c) {
            const int lo = ((c + 540) % 360) - 180;
            const auto it = grid_.constFind(cellKey(la, lo));
            if (it == grid_.constEnd())
                continue;
            for (int index : *it) {
                const Spot& city = spots_[size_t(index)];
                const double d = haversineKm(lat, lon, cosLat, double(city.lat), double(city.lon));
                if (d < best) {
                    best = d;
                    nearest = &city;
                }
            }
        }
    }
    if (!nearest)
        return std::nullopt;
    const QString name = text_.mid(nearest->name, nearest->nameLength);
    const QString admin = text_.mid(nearest->admin, nearest->adminLength);
    const QString cc = text_.mid(nearest->cc, nearest->ccLength);
    QStringList parts {name};
    if (!admin.isEmpty() && admin != name)
        parts << admin;
    // An empty country field would leave a dangling ", " at the end.
    if (!cc.isEmpty())
        parts << countryName(cc);
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> GazetteerPlaceLookup::name(double lat, double lon, double maxKm) const
{
    return PlaceNamer::shared().name(lat, lon, maxKm);
}

} // namespace qm
