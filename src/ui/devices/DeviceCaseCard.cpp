/*
 * Builds the printable card by collecting finished lines in a list and joining them at the end.
 * The anonymous helper pads each label, and the card function decides which lines appear:
 * location, hardware, tags, top kinds and notes drop out when empty, while the others are always
 * printed, with placeholder text for missing dates. Nothing is stored between calls; the text
 * depends on the device, the kind statistics passed in, and the locale and display formatting in
 * force.
 */
#include "DeviceCaseCard.h"

#include "ByteCountFormat.h"
#include "Device.h"
#include "DeviceInfoTexts.h"
#include "DisplayPrefs.h"

#include <QLocale>
#include <QStringList>

namespace qm::DeviceInfoTexts {

namespace {

// Every label takes the same 12 columns, so the values line up when printed
// in a fixed-width font.
QString line(const char* label, const QString& value)
{
    // Padding never truncates, so a label of 12 or more characters would push its value out of
    // line. "Cataloged:" has 10 and so gets two spaces.
    return QString::fromLatin1(label).leftJustified(12, QLatin1Char(' ')) + value;
}

} // namespace

QString caseCard(const Device& d, const QList<KindStat>& kinds)
{
    QStringList lines;
    lines << QStringLiteral("=== QUILLMARSH CASE CARD ===");
    lines << line("Device:", d.label() + QStringLiteral(" (") + DeviceKinds::displayName(d.kind()) + QLatin1Char(')'));
    lines << line("ID:", QStringLiteral("quillmarsh://device/") + d.idText());
    if (const QString where = d.locationDescription(); !where.isEmpty())
        lines << line("Location:", where);
    // Empty parts are left out before joining, so a device with only a model and a serial gets one
    // space between them and none in front.
    QStringList hardware;
    for (const QString& s : {d.vendor(), d.model(), d.serial()})
        if (!s.isEmpty())
            hardware << s;
    if (!hardware.isEmpty())
        lines << line("Hardware:", hardware.join(QLatin1Char(' ')));
    lines << line("Capacity:", ByteCountFormat::format(d.usedSpace()) + QStringLiteral(" used of ") +
                                   ByteCountFormat::format(d.capacity()) + QStringLiteral(" (") + d.filesystem() +
                                   QLatin1Char(')'));
    lines << line("Cataloged:", QLocale().toString(qlonglong(d.itemCount())) + QStringLiteral(" items (") +
                                    ByteCountFormat::format(d.totalBytes()) + QLatin1Char(')'));
    lines << line("Scanned:", d.lastScanned() ? DisplayPrefs::absoluteText(*d.lastScanned()) : QStringLiteral("-"));
    // A verification date with an empty summary reads as "ok"; without a date the summary is not
    // shown at all.
    lines << line("Verified:", d.lastVerified()
                                   ? DisplayPrefs::absoluteText(*d.lastVerified()) + QStringLiteral(" (") +
                                         (d.verifySummary().isEmpty() ? QStringLiteral("ok") : d.verifySummary()) +
                                         QLatin1Char(')')
                                   : QStringLiteral("Never"));
    if (!d.tags().isEmpty())
        lines << line("Tags:", d.tags().join(QStringLiteral(", ")));
    if (!kinds.isEmpty()) {
        QStringList top;
        const QList<KindStat> ordered = kindOrder(kinds);
        // Takes the first five entries in the order kindOrder gives; with three kinds the size
        // check ends the loop after three.
        for (qsizetype i = 0; i < ordered.size() && i < 5; ++i)
            top << ItemKinds::displayName(ordered[i].kind) + QStringLiteral(": ") +
                       ByteCountFormat::format(ordered[i].bytes);
        lines << line("Top kinds:", top.join(QStringLiteral(" | ")));
    }
    if (!d.notes().isEmpty())
        lines << line("Notes:", d.notes());
    return lines.join(QLatin1Char('\n'));
}

} // namespace qm::DeviceInfoTexts
