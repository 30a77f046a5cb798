/*
 * Turns device snapshots into the dashboard's lists and texts, and loads the figures that need a
 * query of the catalog. The functions in Dashboard take what they need as arguments, the clock
 * included. The loader asks in two steps, the single-copy totals first and the risk report once
 * those have arrived or failed, and emits changed() whenever there is something new to draw.
 * Simulations run apart from that chain and do not count as loading.
 */
#include "DashboardModel.h"

#include "ActiveScan.h"
#include "ByteCountFormat.h"
#include "Device.h"
#include "DeviceKind.h"
#include "DisplayPrefs.h"
#include "WhileAlive.h"

#include <QLocale>
#include <QTimeZone>

namespace qm {

// A copy by value: later changes of the device show only after a new snapshot is taken.
DashboardDevice DashboardDevice::of(const Device& d)
{
    DashboardDevice out;
    out.id = d.id();
    out.idText = d.idText();
    out.label = d.label();
    out.kindRaw = d.kindRaw();
    out.firstSeen = d.firstSeen();
    out.lastSeen = d.lastSeen();
    out.lastScanned = d.lastScanned();
    out.lastVerified = d.lastVerified();
    out.itemCount = d.itemCount();
    out.totalBytes = d.totalBytes();
    out.connectCount = d.connectCount();
    return out;
}

MonthsBack calendarMonthsBack()
{
    return [](const QDateTime& now, int months) -> std::optional<QDateTime> {
        // Month arithmetic on the wall clock of the user's zone, so the end
        // of a longer month lands on the end of the shorter one.
        const QDateTime back = now.toLocalTime().addMonths(-months);
        // An invalid `now` stays invalid through the month arithmetic and ends here as "no date".
        // As an example of a valid one, 31 August less 6 months is 28 February, or the 29th in a
        // leap year.
        if (!back.isValid())
            return std::nullopt;
        return back;
    };
}

namespace Dashboard {

QDateTime cutOff(const QDateTime& now, const MonthsBack& calendar, int staleMonths)
{
    if (!calendar)
        return now;
    // With `now` as the cut-off any earlier date is too old, so a calendar that fails makes the
    // lists built on it longer instead of emptying them.
    return calendar(now, staleMonths).value_or(now);
}

// The tests are independent of one another, so one device can be in several lists at once, and the
// totals count each device once whichever lists it is in.
DashboardLists derive(const QList<DashboardDevice>& devices, const QSet<QUuid>& online, const QDateTime& now,
                      const MonthsBack& calendar, int staleMonths, int notScannedDays)
{
    DashboardLists lists;
    const QDateTime cut = cutOff(now, calendar, staleMonths);
    // Widened before the multiplication: 90 days are 7,776,000 seconds, but from 24,856 days on
    // the product would no longer fit a 32-bit int. These are days of 24 hours, not calendar days.
    const int64_t notScannedSeconds = int64_t(notScannedDays) * 86400;
    for (const DashboardDevice& d : devices) {
        const bool isOnline = online.contains(d.id);
        if (isOnline)
            lists.online << d;
        // Strictly more than the limit: a scan exactly 90 days old is not listed yet. A scan time
        // ahead of `now` gives a negative age and is not listed either.
        if (!d.lastScanned || d.lastScanned->secsTo(now) > notScannedSeconds)
            lists.notScanned << d;
        // A connected device is not stale however old its dates are. One without a last sighting
        // is judged by when it was first seen.
        if (!isOnline && d.lastSeen.value_or(d.firstSeen) < cut)
            lists.stale << d;
        // A count of 0 is included, so a device registered without a recorded connection is listed
        // too.
        if (d.connectCount <= 1)
            lists.seenOnce << d;
        // A device without items has nothing to verify and is left out. A verification exactly at
        // the cut-off still counts as recent.
        if (d.itemCount >= 1 && (!d.lastVerified || *d.lastVerified < cut))
            lists.unverifiedRisk << d;
        lists.totalItems += d.itemCount;
        lists.totalBytes += d.totalBytes;
    }
    return lists;
}

QString count(int64_t n)
{
    return QLocale().toString(qlonglong(n));
}

QString singleCardValue(const std::optional<CatalogStore::FileTotals>& single, bool loading)
{
    // A known figure wins over `loading`, so a reload leaves the old number in place; the dots
    // appear only when there is none.
    if (single)
        return count(single->files);
    return loading ? QStringLiteral("...") : QStringLiteral("-");
}

QString singleCardDetail(const std::optional<CatalogStore::FileTotals>& single)
{
    if (!single)
        return QStringLiteral("files on only one device");
    return ByteCountFormat::format(single->bytes) + QStringLiteral(" exist on one device only");
}

QString singleRowText(const std::optional<CatalogStore::FileTotals>& single, bool loading)
{
    if (!single)
        return loading ? QStringLiteral("Calculating...") : QStringLiteral("Not calculated yet.");
    return count(single->files) + QStringLiteral(" files (") + ByteCountFormat::format(single->bytes) +
           QStringLiteral(") exist on exactly one device - a single point of failure.");
}

QList<DeviceRisk> riskRows(const std::optional<RiskReport>& risk)
{
    if (!risk)
        return {};
    // mid() stops at the end of the list, so a report with 3 devices gives 3 rows.
    return risk->perDevice.mid(0, riskRowLimit);
}

QString riskPlaceholder(bool loading)
{
    return loading ? QStringLiteral("Calculating\u2026")
                   : QStringLiteral("Scan drives at Standard (with fingerprints) to estimate risk.");
}

QString riskFigure(const DeviceRisk& entry)
{
    return count(entry.uniqueFiles) + QStringLiteral(" unique \u00b7 ") + ByteCountFormat::format(entry.uniqueBytes);
}

// The label is looked up in `devices` at each call, so the line follows a renamed device and
// disappears when the picked one is no longer in the list.
std::optional<QString> simulationLine(const std::optional<QUuid>& lossPick,
                                      const std::optional<CatalogStore::FileTotals>& loss,
                                      const QList<DashboardDevice>& devices)
{
    if (!lossPick || !loss)
        return std::nullopt;
    for (const DashboardDevice& d : devices)
        if (d.id == *lossPick)
            return QStringLiteral("If ") + d.label + QStringLiteral(" failed: ") + count(loss->files) +
                   QStringLiteral(" files (") + ByteCountFormat::format(loss->bytes) +
                   QStringLiteral(") have no other copy.");
    return std::nullopt;
}

// The row numbers are shared with attentionSymbol() and attentionEmptyText() and have to change
// together. Their order is not that of the fields in DashboardLists: "not verified" is row 1 and
// "stale" is row 2. Any number other than 0 to 2 gets the texts of the last row.
QString attentionTitle(int row, int staleMonths, int notScannedDays)
{
    switch (row) {
    case 0: return QStringLiteral("Not scanned in %1+ days, or never").arg(notScannedDays);
    case 1: return QStringLiteral("Not verified for bit rot in %1+ months, or never").arg(staleMonths);
    case 2: return QStringLiteral("Not seen for more than %1 months").arg(staleMonths);
    default: return QStringLiteral("Only ever connected once");
    }
}

QString attentionSymbol(int row)
{
    switch (row) {
    case 0: return QStringLiteral("clock.badge.exclamationmark");
    case 1: return QStringLiteral("checkmark.shield");
    case 2: return QStringLiteral("calendar.badge.exclamationmark");
    default: return QStringLiteral("1.circle");
    }
}

QString attentionEmptyText(int row)
{
    switch (row) {
    case 0: return QStringLiteral("Every device was scanned recently.");
    case 1: return QStringLiteral("Every populated device was verified recently.");
    case 2: return QStringLiteral("No stale devices.");
    default: return QStringLiteral("Every device has been seen more than once.");
    }
}

QString scannedText(const std::optional<QDateTime>& lastScanned)
{
    if (!lastScanned)
        return QStringLiteral("never scanned");
    return QStringLiteral("scanned ") + DisplayPrefs::absoluteDateText(*lastScanned);
}

QString volumeDetail(const DetectedVolume& volume)
{
    return DeviceKinds::displayName(volume.kind) + QStringLiteral(" - ") + ByteCountFormat::format(volume.capacity) +
           QStringLiteral(" - ") + volume.fsType;
}

// A scan of the device in another state does not end the search, since a later entry may be a new
// scan of the same device. The list must not hold null pointers.
bool isScanning(const QList<ActiveScan*>& scans, const QUuid& deviceID)
{
    using Case = ActiveScan::State::Case;
    for (const ActiveScan* s : scans) {
        if (s->deviceID() != deviceID)
            continue;
        const Case c = s->state().kind;
        if (c == Case::queued || c == Case::running || c == Case::paused)
            return true;
    }
    return false;
}

} // namespace Dashboard

DashboardLoader::DashboardLoader(std::shared_ptr<DashboardSource> source, RiskInputs inputs, QObject* parent)
    : QObject(parent), source_(std::move(source)), inputs_(std::move(inputs))
{
}

void DashboardLoader::load()
{
    // Raised before changed() is emitted, so listeners already see the loading state. A counter,
    // because loads may overlap: with two running it goes from 2 to 1 when the first ends, and the
    // placeholders stay until it reaches 0.
    ++loads_;
    emit changed();
    source_->singleDeviceStats()
        .then(appContext(),
            whileAlive(this,
                [this](const CatalogStore::FileTotals& totals) {
                    single_ = totals;
                    askRisk();
                }))
        .onFailed(appContext(), whileAlive(this, [this] {
            // The old figure is dropped on a failure, so it does not pass for a current one; the
            // risk report is asked for all the same.
            single_.reset();
            askRisk();
        }));
}

void DashboardLoader::askRisk()
{
    // Announces the outcome of the first step now, without waiting for the report.
    emit changed();
    // Without an inputs function the report is asked with no labels and no stale devices.
    const auto [labels, stale] = inputs_ ? inputs_() : std::pair<QHash<QString, QString>, QSet<QString>>{};
    source_->riskReport(labels, stale)
        .then(appContext(),
            whileAlive(this,
                [this](const RiskReport& report) {
                    risk_ = report;
                    // Lowered before the signal, so listeners that read loadingSingle() in
                    // response get the new state.
                    --loads_;
                    emit changed();
                }))
        .onFailed(appContext(), whileAlive(this, [this] {
            risk_.reset();
            --loads_;
            emit changed();
        }));
}

void DashboardLoader::simulate(const QString& deviceID)
{
    // Text that is not a UUID gives a null id and clears the pick; simulationLine() then returns
    // nothing, whatever answer comes in.
    const QUuid id(deviceID);
    lossPick_ = id.isNull() ? std::nullopt : std::optional<QUuid>(id);
    lossAsked_ = deviceID;
    loss_.reset();
    emit changed();
    source_->lossIfDeviceFails(deviceID)
        .then(appContext(),
            whileAlive(this,
                [this, deviceID](const CatalogStore::FileTotals& totals) {
                    // If A is picked and then B, a late answer for A finds "B" in lossAsked_ and
                    // is dropped. After A, B, A either answer for A is accepted, as both concern
                    // the same device.
                    if (deviceID != lossAsked_)
                        return; // another device was picked meanwhile
                    loss_ = totals;
                    emit changed();
                }))
        .onFailed(appContext(), whileAlive(this, [this, deviceID] {
            // A late failure for an earlier pick must not wipe out the answer for the current one.
            if (deviceID != lossAsked_)
                return;
            loss_.reset();
            emit changed();
        }));
}

} // namespace qm
