/*
 * Has ICU choose the current locale's best pattern for a skeleton, then formats the date with it
 * in the system time zone. When ICU reports a failure, Qt's short format is used instead.
 */
#include "DateTextStandIn.h"

#include <QLocale>
#include <QTimeZone>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace qm::DateTextStandIn {

namespace {

QString format(const QDateTime& date, const char* skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().name().toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return QLocale().toString(date, QLocale::ShortFormat);
    // ICU calls do nothing once status holds a failure, so the one check after the formatter
    // covers both steps.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    icu::SimpleDateFormat formatter(pattern, locale, status);
    if (U_FAILURE(status))
        return QLocale().toString(date, QLocale::ShortFormat);
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    // The formatter takes ownership of the zone, so it is not deleted here.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.constData())));
    icu::UnicodeString out;
    formatter.format(UDate(date.toMSecsSinceEpoch()), out);
    // Both strings are UTF-16, so the units are copied as they are, with an explicit length.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace

QString abbreviatedDateTime(const QDateTime& date)
{
    // "j" stands for the locale's preferred hour form, 12 or 24 hours.
    return format(date, "yMMMdjmm");
}

QString abbreviatedDate(const QDateTime& date)
{
    return format(date, "yMMMd");
}

} // namespace qm::DateTextStandIn
