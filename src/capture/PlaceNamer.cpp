#include "PlaceNamer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qm {

namespace {

std::mutex pathLock;
std::optional<QString> processDataPath; // guarded by pathLock

constexpr double degreesToRadians = M_PI / 180.0;

char16_t unit(QChar c)
{
    return c.unicode();
}

char16_t unit(char c)
{
    return char16_t(uchar(c));
}

// A plain C-locale number filling the whole field: optional sign, digits,
// point, exponent. Anything else (blanks, hex, "inf") is not a number.
template <typename View>
std::optional<float> parseCoordinate(View field)
{
    if (field.isEmpty() || field.size() > 64)
        return std::nullopt;
    QByteArray ascii;
    ascii.reserve(field.size());
    for (const auto c : field) {
        const char16_t u = unit(c);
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

// How many code units long the line break at `at` is (CR LF is one break),
// 0 when none stands there: LF, CR, VT, FF, NEL, LS and PS break lines.
qsizetype lineBreakAt(QStringView all, qsizetype at)
{
    const char16_t c = all[at].unicode();
    if (c == u'\r' && at + 1 < all.size() && all[at + 1] == u'\n')
        return 2;
    return (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028'
            || c == u'\u2029') ? 1 : 0;
}

// The same in UTF-8: NEL is C2 85, LS and PS are E2 80 A8 and E2 80 A9.
qsizetype lineBreakAt(QByteArrayView all, qsizetype at)
{
    const uchar c = uchar(all[at]);
    if (c == '\r' && at + 1 < all.size() && all[at + 1] == '\n')
        return 2;
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f')
        return 1;
    if (c == 0xC2 && at + 1 < all.size() && uchar(all[at + 1]) == 0x85)
        return 2;
    if (c == 0xE2 && at + 2 < all.size() && uchar(all[at + 1]) == 0x80
        && (uchar(all[at + 2]) == 0xA8 || uchar(all[at + 2]) == 0xA9))
        return 3;
    return 0;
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
template <typename View, typename Take>
void forEachPlace(View all, Take take)
{
    qsizetype lineStart = 0;
    const qsizetype n = all.size();
    while (lineStart <= n) {
        qsizetype lineEnd = lineStart;
        qsizetype breakLength = 0;
        while (lineEnd < n && (breakLength = lineBreakAt(all, lineEnd)) == 0)
            ++lineEnd;
        const View line = all.sliced(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + std::max<qsizetype>(breakLength, 1);
        if (line.isEmpty())
            continue;
        View fields[5];
        int count = 0;
        qsizetype fieldStart = 0;
        for (qsizetype i = 0; i <= line.size() && count < 5; ++i) {
            if (i == line.size() || line[i] == u'\t') {
                fields[count++] = line.sliced(fieldStart, i - fieldStart);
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
    forEachPlace(QStringView(text), [&](float lat, float lon, const QStringView* f) {
        places.append(City {lat, lon, f[0].toString(), f[1].toString(), f[2].toString()});
    });
    return places;
}

void PlaceNamer::load(const QString& text)
{
    loadUtf8(text.toUtf8());
}

void PlaceNamer::loadUtf8(QByteArray text)
{
    // A string object per name would cost several times the text for the
    // gazetteer's hundred thousand places, and the whole text more than
    // twice the names: so only the names are kept, as the file has them in
    // UTF-8, and a few thousand regions stand for all their places.
    QByteArray names;
    std::vector<Region> regions;
    QHash<QByteArray, uint32_t> regionIndex;
    std::vector<Spot> spots;
    spots.reserve(size_t(text.count('\n')) + 1);
    const auto keep = [&](QByteArrayView field) {
        const auto at = uint32_t(names.size());
        names.append(field);
        return at;
    };
    forEachPlace(QByteArrayView(text), [&](float lat, float lon, const QByteArrayView* f) {
        // A region is told by its name and code; a tab stands in neither.
        const QByteArray key = f[1].toByteArray() + '\t' + f[2].toByteArray();
        auto region = regionIndex.constFind(key);
        if (region == regionIndex.constEnd()) {
            regions.push_back(Region {keep(f[1]), uint32_t(f[1].size()), keep(f[2]), uint32_t(f[2].size())});
            region = regionIndex.insert(key, uint32_t(regions.size() - 1));
        }
        spots.push_back(Spot {lat, lon, keep(f[0]), uint32_t(f[0].size()), *region});
    });
    text = QByteArray();
    // The places are counted per cell and then listed cell by cell, which
    // keeps line order within a cell and needs no copy of the places.
    const auto cellOf = [](const Spot& c) { return cellKey(int(std::floor(c.lat)), int(std::floor(c.lon))); };
    // A position off the globe is in no cell a lookup looks at.
    const auto onGlobe = [](const Spot& c) { return c.lat >= -90 && c.lat <= 90 && c.lon >= -180 && c.lon <= 180; };
    std::vector<uint32_t> starts(size_t(cellKey(90, 180)) + 2, 0);
    for (const Spot& spot : spots) {
        if (onGlobe(spot))
            ++starts[size_t(cellOf(spot)) + 1];
    }
    std::vector<Cell> cells;
    for (size_t key = 0; key + 1 < starts.size(); ++key) {
        if (starts[key + 1] > 0)
            cells.push_back(Cell {int(key), starts[key]});
        starts[key + 1] += starts[key];
    }
    std::vector<uint32_t> byCell(starts.back());
    for (size_t index = 0; index < spots.size(); ++index) {
        if (onGlobe(spots[index]))
            byCell[starts[size_t(cellOf(spots[index]))]++] = uint32_t(index);
    }
    starts = {};
    if (spots.capacity() > spots.size() + spots.size() / 16)
        spots.shrink_to_fit();
    cells.shrink_to_fit();
    regions.shrink_to_fit();
    names.squeeze();
    std::lock_guard guard(lock_);
    names_ = std::move(names);
    regions_ = std::move(regions);
    spots_ = std::move(spots);
    byCell_ = std::move(byCell);
    cells_ = std::move(cells);
    loaded_ = true;
}

void PlaceNamer::ensureLoaded()
{
    {
        std::lock_guard guard(lock_);
        if (loaded_)
            return;
    }
    // Captures that meet their first position together wait for one load
    // instead of each reading and indexing the whole file.
    std::lock_guard loading(loadLock_);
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
    // Offsets into the text are 32-bit.
    if (file.size() > (qint64(1) << 30)) {
        markLoaded();
        return;
    }
    QByteArray bytes = file.readAll();
    if (!bytes.isValidUtf8() || file.error() != QFileDevice::NoError) {
        markLoaded();
        return;
    }
    // A byte order mark is no part of the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    loadUtf8(std::move(bytes));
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
            const int key = cellKey(la, lo);
            const auto cell = std::lower_bound(cells_.begin(), cells_.end(), key,
                                               [](const Cell& a, int k) { return a.key < k; });
            if (cell == cells_.end() || cell->key != key)
                continue;
            const size_t end = cell + 1 == cells_.end() ? byCell_.size() : size_t((cell + 1)->begin);
            for (size_t at = cell->begin; at < end; ++at) {
                const Spot& city = spots_[byCell_[at]];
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
    const auto field = [&](uint32_t at, uint32_t length) {
        return QString::fromUtf8(names_.constData() + at, qsizetype(length));
    };
    const Region& region = regions_[nearest->region];
    const QString name = field(nearest->name, nearest->nameLength);
    const QString admin = field(region.admin, region.adminLength);
    const QString cc = field(region.cc, region.ccLength);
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
