// The dates capture writes and reads: apart from the readers, since the sample
// catalog writes them too.
#include "MetadataExtractor.h"

namespace qm::MetadataExtractor {

namespace {

const QString kDisplayDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kExifDateFormat = QStringLiteral("yyyy:MM:dd HH:mm:ss");

} // namespace

QString displayDate(const QDateTime& time)
{
    // QDateTime's format strings are read in the C locale, whatever the user's.
    return time.toLocalTime().toString(kDisplayDateFormat);
}

std::optional<QDateTime> parseExifDate(const QString& text)
{
    // Parsed as local time, the zone cameras write their clocks in.
    const QDateTime parsed = QDateTime::fromString(text, kExifDateFormat);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace qm::MetadataExtractor
