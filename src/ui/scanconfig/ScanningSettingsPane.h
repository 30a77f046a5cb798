#pragma once
// The Scanning tab of the settings window: the automatic-scan schedule, quiet
// hours, power and performance rules, and the traversal part of the global
// scan options. Every change takes effect at once.
//
// The schedule has no copy here: the controls show the automatic-scan
// service's schedule, and each change sets the service's schedule, stores it
// under "scanSchedule" and runs one pass of the service, so new power and
// quiet-hour rules and new times apply immediately. The global options are a
// working copy loaded once; each change reads the stored options afresh,
// replaces only the five fields shown here and stores the result, so the
// capture fields another pane stored meanwhile are kept.
#include "ScanOptions.h"
#include "ScanSchedule.h"
#include "ValueBinding.h"

#include <QPointer>
#include <QScrollArea>

class QCheckBox;
class QFormLayout;
class QLabel;

namespace qm {

class AppState;
class AutoScanService;
class SentenceStepper;
class TimeField;
class TimesEditor;
class WeekdaysEditor;

namespace ScanningTexts {
QString batteryThreshold(int percent);
QString concurrency(int scans);
QString rescanInterval(int days);
} // namespace ScanningTexts

class ScanningSettingsPane : public QScrollArea {
    Q_OBJECT
public:
    explicit ScanningSettingsPane(AppState& app, QWidget* parent = nullptr);

    // The schedule the controls show and write.
    ScanSchedule schedule() const;
    const ScanOptions& options() const { return options_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildSchedule(QWidget* content);
    void buildOptions(QWidget* content);
    void writeSchedule(const ScanSchedule& schedule);
    template <class T>
    ValueBinding<T> field(T ScanSchedule::*member);
    void writeOptions();
    void refresh();

    AppState& app_;
    QPointer<AutoScanService> service_;
    ScanOptions options_;

    QFormLayout* automatic_ = nullptr;
    QFormLayout* quiet_ = nullptr;
    QFormLayout* power_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    TimesEditor* times_ = nullptr;
    WeekdaysEditor* days_ = nullptr;
    QCheckBox* onConnect_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* quietOn_ = nullptr;
    QWidget* quietRow_ = nullptr;
    TimeField* quietStart_ = nullptr;
    TimeField* quietEnd_ = nullptr;
    QCheckBox* acOnly_ = nullptr;
    QCheckBox* lowBattery_ = nullptr;
    SentenceStepper* battery_ = nullptr;
    QCheckBox* powerSaver_ = nullptr;
    QCheckBox* lowPriority_ = nullptr;
    SentenceStepper* concurrency_ = nullptr;
    SentenceStepper* rescan_ = nullptr;
};

} // namespace qm
