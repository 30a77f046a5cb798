/*
 * Turns catalog results and the device and scan records into ready-made texts, rows and figures,
 * so a widget has only to place them. The functions share no state and need no order of calls;
 * each works from its arguments, though dates, byte counts and grouped numbers also follow the
 * display preferences and locale. A missing text or date generally becomes "-", while optional
 * rows and the issue count are left out altogether. The photo function alone reads a file, and
 * reports failure as an empty optional.
 */
#include "DeviceInfoTexts.h"

#include "BlankTrim.h"
#include "ByteCountFormat.h"
#include "Device.h"
#include "DeviceScanRules.h"
#include "DisplayPrefs.h"
#include "ScanRecord.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QMap>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qm::DeviceInfoTexts {

namespace {

// Digits are grouped by the default locale, so 12345 reads "12,345" under US English.
QString grouped(int64_t n)
{
    return QLocale().toString(qlonglong(n));
}

QString dateText(const std::optional<QDateTime>& date)
{
    return date ? DisplayPrefs::absoluteText(*date) : QStringLiteral("-");
}

QString orDash(const QString& s)
{
    return s.isEmpty() ? QStringLiteral("-") : s;
}

} // namespace

QStringList parseTags(const QString& text)
{
    QStringList out;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = trimBlanks(piece);
        // Tested after trimming, because SkipEmptyParts drops only pieces with no characters at
        // all: "a, ,b" still yields a blank middle piece here.
        if (!tag.isEmpty())
            out << tag;
    }
    return out;
}

QList<KindStat> kindOrder(const QList<KindStat>& kinds)
{
    QList<KindStat> out = kinds;
    // The comparison has to stay strict: with >= two equal totals would each sort before the
    // other, which std::stable_sort does not allow.
    std::stable_sort(out.begin(), out.end(), [](const KindStat& a, const KindStat& b) { return a.bytes > b.bytes; });
    return out;
}

QList<MachineSnapshots> snapshotGroups(const QList<SnapshotInfo>& snapshots)
{
    // QMap orders its keys by QString's operator<, a plain comparison of
    // the texts that minds letter case.
    QMap<QString, MachineSnapshots> byMachine;
    for (const SnapshotInfo& s : snapshots) {
        // operator[] creates an empty entry the first time a machine appears, so its name is set
        // on every pass instead of testing for a new one.
        MachineSnapshots& m = byMachine[s.machine];
        m.machine = s.machine;
        // The first 50 snapshots that arrive become lines and the rest are only counted: 53 from
        // one machine give 50 lines and older = 3. Which ones count as older therefore rests on
        // the order of the input.
        if (m.lines.size() < shownSnapshots)
            m.lines << SnapshotLine{s.date, s.fileCount};
        else
            ++m.older;
    }
    return byMachine.values();
}

QString olderSnapshotsLine(int older)
{
    return QStringLiteral("... and ") + QString::number(older) + QStringLiteral(" older snapshots");
}

ScanRow scanRow(const ScanRecord& scan)
{
    ScanRow row;
    // The status is compared as stored text, and any value other than these two lands in the last
    // branch. Running and that last case share the orange tint, so only the symbol tells them
    // apart.
    if (scan.statusRaw() == QLatin1String("completed")) {
        row.symbol = QStringLiteral("checkmark.circle.fill");
        row.tint = Tint::Green;
    } else if (scan.statusRaw() == QLatin1String("running")) {
        row.symbol = QStringLiteral("circle.dotted");
        row.tint = Tint::Orange;
    } else {
        row.symbol = QStringLiteral("exclamationmark.circle");
        row.tint = Tint::Orange;
    }
    row.title = DisplayPrefs::absoluteText(scan.startedAt()) + QStringLiteral(" - ") + minutesSeconds(scan.duration());
    row.detail = grouped(scan.filesFound()) + QStringLiteral(" files, ") + ByteCountFormat::format(scan.bytes()) +
                 QStringLiteral(" - new ") + grouped(scan.newCount()) + QStringLiteral(", changed ") +
                 grouped(scan.changedCount()) + QStringLiteral(", removed ") + grouped(scan.removedCount());
    // Without errors the optional stays empty, which tells the caller to show no issue text rather
    // than a zero.
    if (scan.errorCount() >= 1)
        row.issues = QString::number(scan.errorCount()) + QStringLiteral(" issues");
    return row;
}

QString rulesTitle(const QString& rulesJSON)
{
    const DeviceScanRules rules = DeviceScanRules::fromJson(rulesJSON);
    // Compared as a whole against default rules, so JSON that spells out nothing but defaults also
    // counts as following the global settings. Ignored is tested next, and wins over any other
    // custom rule set beside it.
    if (rules == DeviceScanRules())
        return QStringLiteral("Following the global settings");
    if (rules.ignored)
        return QStringLiteral("Ignored");
    return QStringLiteral("Custom rules");
}

QList<HardwareRow> hardwareRows(const Device& d, const QStringList& volumeNames)
{
    QStringList vendorModel;
    // Empty parts are skipped before joining, so a device with only a model gets no leading space,
    // and one with neither falls to "-".
    for (const QString& s : {d.vendor(), d.model()})
        if (!s.isEmpty())
            vendorModel << s;
    QString verified = QStringLiteral("Never");
    if (d.lastVerified()) {
        verified = DisplayPrefs::absoluteText(*d.lastVerified());
        // The summary is added only beside a date; a summary without one still reads "Never".
        if (!d.verifySummary().isEmpty())
            verified += QStringLiteral(" (") + d.verifySummary() + QLatin1Char(')');
    }
    QList<HardwareRow> rows{
        {QStringLiteral("Vendor / model"), orDash(vendorModel.join(QLatin1Char(' ')))},
        {QStringLiteral("Serial"), orDash(d.serial())},
        {QStringLiteral("Filesystem"), orDash(d.filesystem())},
        {QStringLiteral("Capacity"), ByteCountFormat::format(d.capacity())},
    };
    // Share and disc ID appear only when set, whereas the other rows are always present, so the
    // number and position of rows vary between devices.
    if (!d.serverShare().isEmpty())
        rows << HardwareRow{QStringLiteral("Network share"), d.serverShare()};
    if (!d.discID().isEmpty())
        rows << HardwareRow{QStringLiteral("Disc ID"), d.discID()};
    rows << HardwareRow{QStringLiteral("First seen"), dateText(d.firstSeen())}
         << HardwareRow{QStringLiteral("Last seen"), dateText(d.lastSeen())}
         << HardwareRow{QStringLiteral("Last scanned"), dateText(d.lastScanned())}
         << HardwareRow{QStringLiteral("Last verified"), verified}
         << HardwareRow{QStringLiteral("Times connected"), QString::number(d.connectCount())}
         << HardwareRow{QStringLiteral("Volumes"), orDash(volumeNames.join(QStringLiteral(", ")))};
    return rows;
}

Capacity capacity(int64_t capacityBytes, int64_t usedBytes)
{
    Capacity c;
    c.usedSector = std::max<int64_t>(usedBytes, 0);
    // The ring cannot draw a negative sector. With a capacity of 100 and 130 used, the free sector
    // is 0 and the free line says so, while the used line still gives the 130 as recorded.
    c.freeSector = std::max<int64_t>(capacityBytes - usedBytes, 0);
    const QString used = ByteCountFormat::format(usedBytes);
    const QString total = ByteCountFormat::format(capacityBytes);
    c.usedLine = used + QStringLiteral(" used of ") + total;
    c.freeLine = ByteCountFormat::format(c.freeSector) + QStringLiteral(" free");
    c.accessibleText = QStringLiteral("Used ") + used + QStringLiteral(" of ") + total;
    return c;
}

bool showsCaseNumber(const Device& device)
{
    return DeviceKinds::isOptical(device.kind()) || !device.caseNumber().isEmpty();
}

std::optional<QByteArray> scaledPhoto(const QString& path)
{
    QImageReader reader(path);
    // An image that would need more memory than this fails to read and comes back null, ending in
    // the empty result below.
    reader.setAllocationLimit(photoAllocationLimitMB);
    // Applies the orientation stored in the file, so width and height below are those of the
    // upright picture.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A 4000 x 3000 picture gives 3000 * 480 / 4000 = 360. A very flat one, 10000 x 10, rounds to
    // 0 and is raised to 1, since an image of no height could not be painted or encoded.
    const int height = std::max(1, int(std::lround(double(image.height()) * photoWidth / std::max(1, image.width()))));
    QImage target(photoWidth, height, QImage::Format_RGB32);
    // A transparent picture gets a white ground: JPEG keeps no alpha.
    target.fill(Qt::white);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, photoWidth, height), image);
    // Painting has to be finished before the image is encoded.
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !target.save(&buffer, "JPEG", photoQuality) || jpeg.isEmpty())
        return std::nullopt;
    return jpeg;
}

} // namespace qm::DeviceInfoTexts
