#pragma once
// What the dashboard shows, apart from how it is drawn: the device lists
// that need attention (one pure function of the devices, the online set,
// the clock, the calendar and the two age settings), the texts of the cards
// and rows, and the loader of the catalog-wide figures.
//
// The loader keeps the figures it has until new ones arrive, so the
// placeholders ("...", "Calculating...") show only while a figure is still
// missing. "Simulate" forgets the previous answer at once and takes only the
// answer for the device picked last, so the line never names one device
// beside another device's numbers.
#include "CatalogStore.h"
#include "DetectedVolume.h"
#include "DriveCare.h"
#include "RiskReport.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qm {

class Device;
class ActiveScan;

// The facts of one registry device that the dashboard reads.
struct DashboardDevice {
    QUuid id;
    QString idText; // as the catalog names the device
    QString label;
    QString kindRaw;
    QDateTime firstSeen;
    std::optional<QDateTime> lastSeen;
    std::optional<QDateTime> lastScanned;
    std::optional<QDateTime> lastVerified;
    int64_t itemCount = 0;
    int64_t totalBytes = 0;
    int64_t connectCount = 0;

    static DashboardDevice of(const Device& device);
    bool operator==(const DashboardDevice&) const = default;
};

// `now` moved back by whole calendar months; nothing when the calendar
// cannot give that date.
using MonthsBack = std::function<std::optional<QDateTime>(const QDateTime& now, int months)>;
// Gregorian months in the local time zone.
MonthsBack calendarMonthsBack();

struct DashboardLists {
    QList<DashboardDevice> online, notScanned, stale, seenOnce, unverifiedRisk;
    int64_t totalItems = 0;
    int64_t totalBytes = 0;
};

namespace Dashboard {

inline const QString staleMonthsKey = QStringLiteral("staleMonths");
inline const QString notScannedDaysKey = QStringLiteral("notScannedDays");
inline constexpr int defaultStaleMonths = 6;
inline constexpr int defaultNotScannedDays = 90;
inline constexpr int riskRowLimit = 8;

// The cut-off of "stale" and "not verified": now moved back by the months,
// or now when the calendar fails.
QDateTime cutOff(const QDateTime& now, const MonthsBack& calendar, int staleMonths);

// Every list keeps the order of `devices`.
DashboardLists derive(const QList<DashboardDevice>& devices, const QSet<QUuid>& online, const QDateTime& now,
                      const MonthsBack& calendar, int staleMonths, int notScannedDays);

QString count(int64_t n); // grouped for the locale

// The "Single Copies" card and the single-copy row of "Needs attention".
QString singleCardValue(const std::optional<CatalogStore::FileTotals>& single, bool loading);
QString singleCardDetail(const std::optional<CatalogStore::FileTotals>& single);
QString singleRowText(const std::optional<CatalogStore::FileTotals>& single, bool loading);

// The risk panel: its rows (at most riskRowLimit, in the report's order), or
// the one text shown without them.
QList<DeviceRisk> riskRows(const std::optional<RiskReport>& risk);
QString riskPlaceholder(bool loading);
QString riskFigure(const DeviceRisk& entry);
// "If X failed: ..." only when the picked device is still registered and its answer is in.
std::optional<QString> simulationLine(const std::optional<QUuid>& lossPick,
                                      const std::optional<CatalogStore::FileTotals>& loss,
                                      const QList<DashboardDevice>& devices);

QString attentionTitle(int row, int staleMonths, int notScannedDays); // rows 0 to 3
QString attentionSymbol(int row);
QString attentionEmptyText(int row);

// "never scanned" or "scanned " and the abbreviated date.
QString scannedText(const std::optional<QDateTime>& lastScanned);
// Kind, capacity and file system of an uncatalogued volume without an issue.
QString volumeDetail(const DetectedVolume& volume);
// A queued, running or paused scan of the device is in the list.
bool isScanning(const QList<ActiveScan*>& scans, const QUuid& deviceID);

} // namespace Dashboard

// Where the loader asks; the catalog's browse queue in the application.
class DashboardSource {
public:
    virtual ~DashboardSource() = default;
    virtual QFuture<CatalogStore::FileTotals> singleDeviceStats() = 0;
    virtual QFuture<RiskReport> riskReport(const QHash<QString, QString>& labels, const QSet<QString>& stale) = 0;
    virtual QFuture<CatalogStore::FileTotals> lossIfDeviceFails(const QString& deviceID) = 0;
};

class CatalogDashboardSource final : public DashboardSource {
public:
    explicit CatalogDashboardSource(CatalogStore& store) : store_(store), care_(store) {}
    QFuture<CatalogStore::FileTotals> singleDeviceStats() override { return store_.singleDeviceStats(); }
    QFuture<RiskReport> riskReport(const QHash<QString, QString>& labels, const QSet<QString>& stale) override
    {
        return care_.riskReport(labels, stale);
    }
    QFuture<CatalogStore::FileTotals> lossIfDeviceFails(const QString& deviceID) override
    {
        return care_.lossIfDeviceFails(deviceID);
    }

private:
    CatalogStore& store_;
    DriveCare care_;
};

class DashboardLoader : public QObject {
    Q_OBJECT
public:
    // The label map and the stale set, read when the risk report is asked.
    using RiskInputs = std::function<std::pair<QHash<QString, QString>, QSet<QString>>()>;

    DashboardLoader(std::shared_ptr<DashboardSource> source, RiskInputs inputs, QObject* parent = nullptr);

    // The single-copy figures, then the risk report (also after a failed first step).
    void load();
    // Picks the device and asks what its loss would cost.
    void simulate(const QString& deviceID);

    const std::optional<CatalogStore::FileTotals>& single() const { return single_; }
    bool loadingSingle() const { return loads_ > 0; }
    const std::optional<RiskReport>& risk() const { return risk_; }
    const std::optional<QUuid>& lossPick() const { return lossPick_; }
    const std::optional<CatalogStore::FileTotals>& loss() const { return loss_; }

signals:
    void changed();

private:
    void askRisk();

    std::shared_ptr<DashboardSource> source_;
    RiskInputs inputs_;
    int loads_ = 0; // loads still running; the placeholders show while any does
    std::optional<CatalogStore::FileTotals> single_;
    std::optional<RiskReport> risk_;
    std::optional<QUuid> lossPick_;
    QString lossAsked_; // the identifier text of the latest simulation
    std::optional<CatalogStore::FileTotals> loss_;
};

} // namespace qm
