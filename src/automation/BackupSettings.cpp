/*
 * Turns the backup preferences into JSON and back, and the frequency into its stored text. Loading
 * tries the stored JSON first and, when that is refused, builds a value from the older keys on top
 * of the member defaults; saving writes what toJson builds. The two JSON methods name the keys
 * separately, so a key renamed in one must be renamed in the other.
 */
#include "BackupSettings.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

namespace qm {

namespace {

// Indexed by the enum's numeric value, so the order must follow Frequency. These texts are also
// what is stored: changing one makes settings saved with it unreadable.
const char* const kFrequencyRaw[] = {"daily", "weekly", "afterEachScan"};

// A JSON number that is a whole number (5 or 5.0, not 5.5) within 64 bits.
std::optional<int64_t> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Going through a variant tells 5 from 5.5: a whole number comes out as LongLong, a fraction
    // as a double, which is refused rather than rounded.
    const QVariant v = value.toVariant();
    if (v.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return v.toLongLong();
}

} // namespace

QString BackupSettings::toRaw(Frequency frequency)
{
    return QString::fromLatin1(kFrequencyRaw[int(frequency)]);
}

// The match is exact, so "Daily" gives nothing.
std::optional<BackupSettings::Frequency> BackupSettings::frequencyFromRaw(const QString& raw)
{
    for (Frequency f : allFrequencies())
        if (toRaw(f) == raw)
            return f;
    return std::nullopt;
}

// frequencyFromRaw searches this list; a value left out of it could still be saved but not read
// back.
QList<BackupSettings::Frequency> BackupSettings::allFrequencies()
{
    return {Frequency::daily, Frequency::weekly, Frequency::afterEachScan};
}

QJsonObject BackupSettings::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("enabled"), enabled);
    o.insert(QStringLiteral("frequency"), toRaw(frequency));
    o.insert(QStringLiteral("destinationPath"), destinationPath);
    // Left out when absent, not written as null, because fromJson refuses a bookmark that is
    // present but no string.
    if (destinationBookmark)
        o.insert(QStringLiteral("destinationBookmark"), QString::fromLatin1(destinationBookmark->toBase64()));
    o.insert(QStringLiteral("keep"), qint64(keep));
    o.insert(QStringLiteral("compress"), compress);
    o.insert(QStringLiteral("includeThumbnails"), includeThumbnails);
    return o;
}

std::optional<BackupSettings> BackupSettings::fromJson(const QJsonObject& o)
{
    const QJsonValue enabled = o.value(QStringLiteral("enabled"));
    const QJsonValue frequency = o.value(QStringLiteral("frequency"));
    const QJsonValue path = o.value(QStringLiteral("destinationPath"));
    const QJsonValue compress = o.value(QStringLiteral("compress"));
    const QJsonValue thumbnails = o.value(QStringLiteral("includeThumbnails"));
    const auto keep = jsonInteger(o.value(QStringLiteral("keep")));
    // A missing key reads as an undefined value, which fails these type tests just as a wrong type
    // does.
    if (!enabled.isBool() || !frequency.isString() || !path.isString() || !compress.isBool() ||
        !thumbnails.isBool() || !keep)
        return std::nullopt;
    const auto f = frequencyFromRaw(frequency.toString());
    if (!f)
        return std::nullopt;

    BackupSettings s;
    s.enabled = enabled.toBool();
    s.frequency = *f;
    s.destinationPath = path.toString();
    s.keep = *keep;
    s.compress = compress.toBool();
    s.includeThumbnails = thumbnails.toBool();
    if (o.contains(QStringLiteral("destinationBookmark"))) {
        const QJsonValue bookmark = o.value(QStringLiteral("destinationBookmark"));
        if (!bookmark.isString())
            return std::nullopt;
        // Without the abort option the decoder skips invalid characters and would return altered
        // bytes instead of an error.
        const auto decoded = QByteArray::fromBase64Encoding(bookmark.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        s.destinationBookmark = *decoded;
    }
    return s;
}

BackupSettings BackupSettings::load(const Defaults& defaults)
{
    if (const auto doc = defaults.json(key); doc && doc->isObject()) {
        if (auto s = fromJson(doc->object()))
            return *s;
    }
    BackupSettings s;
    s.enabled = defaults.boolean(legacyEnabledKey).value_or(true);
    // Days become the nearest choice: 0 or 1 gives daily, 2, 7 or 30 weekly. Without the key the
    // default, weekly, stays.
    if (const auto days = defaults.integer(legacyDaysKey))
        s.frequency = *days <= 1 ? Frequency::daily : Frequency::weekly;
    return s;
}

void BackupSettings::save(Defaults& defaults) const
{
    defaults.setJsonData(key, QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

} // namespace qm
