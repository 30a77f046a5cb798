#pragma once
// "Captured from this device": signal by signal, how much of what the
// device's catalogued files could carry was captured, how many items still
// lack something the options in force ask for, and the offer to fill the
// gaps with one scan while the device is connected. An unplugged drive is
// searched only through what was captured, so this is what a later offline
// search will and will not find.
//
// The figures load on the browse queue whenever the load key changes: the
// catalog revision, the device's normalised rules text and whether a scan
// of the device is queued, running or paused. Connecting the device changes
// only which of the button and the hint shows. A load runs to its end; the
// browse queue is serial, so a newer load's figures land after an older
// one's and stay. A failed read counts as empty.
#include "CatalogStore.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm {

class AppState;
class Device;
class ScanCoordinator;

namespace CoverageLines {
struct Line {
    double fraction = 1;  // of the bar, 0 to 1
    int percent = 100;    // shown, 0 to 100
    bool complete = true; // 99.5 % or more: drawn green
};
Line line(int64_t eligible, int64_t captured);
// The tooltip of a line: what the signal makes possible and the counts.
QString tooltip(const CatalogStore::SignalCoverage& row, const QLocale& locale);
QString missingText(int64_t missing, const QString& profileTitle, const QLocale& locale);
QString loadKey(qint64 revision, const QString& rulesJSON, bool busy);
// A scan of the device is queued, running or paused.
bool deviceBusy(const ScanCoordinator& scans, const QUuid& deviceID);
} // namespace CoverageLines

class DeviceCaptureCoverage : public QWidget {
    Q_OBJECT
public:
    DeviceCaptureCoverage(AppState& app, Device& device, QWidget* parent = nullptr);

    const QList<CatalogStore::SignalCoverage>& rows() const { return rows_; }
    int64_t missing() const { return missing_; }
    const QString& loadKey() const { return key_; }
    // Loads that assigned both figures so far (a load can land while the
    // view is being made, when the catalog answers at once).
    int loadsLanded() const { return loadsLanded_; }
    QPushButton* upgradeButton() const { return upgrade_; }

signals:
    // A load assigned both its figures.
    void loaded();

protected:
    void changeEvent(QEvent* event) override;

private:
    void keyMayHaveChanged();
    void watchScans();
    void load();
    void showRows();
    void showMissing();

    AppState& app_;
    QPointer<Device> device_;
    QString key_;
    QList<CatalogStore::SignalCoverage> rows_;
    int64_t missing_ = 0;
    int loadsLanded_ = 0;
    QLabel* nothing_;
    QWidget* lines_;
    QVBoxLayout* linesColumn_;
    QLabel* missingText_;
    QPushButton* upgrade_;
    QWidget* connectHint_;
};

} // namespace qm
