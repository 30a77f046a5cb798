#pragma once
// One device's own scanning rules: whether it is ignored or may be scanned
// at all, what a connect does, which timed schedule applies, its minimum
// interval between automatic scans, its capture profile (with what is
// captured so far), the content fingerprint, five capture switches and
// extra exclusion patterns. Every control shows the rules decoded from the
// device's stored text at that moment and writes the whole rules value back
// on each change (the empty text once they equal the defaults); nothing is
// staged. Another view changing the same device's rules shows at once.
//
// The registry is saved half a second after the last change and when the
// editor goes away, so rules typed just before quitting are kept; a failed
// save reaches the main window's alert through the store.
//
// Only the pattern text is the editor's own: loaded from the rules when the
// editor is made, parsed into the rules on every keystroke, and left as
// typed (the cleaned list shows the next time the editor is made).
#include "DeviceScanRules.h"
#include "ValueBinding.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QPlainTextEdit;
class QPushButton;

namespace qm {

class AppState;
class DeferredRegistrySave;
class Device;
class DeviceCaptureCoverage;
class DeviceProfileRow;
class SentenceStepper;
class TimesEditor;
class TriStatePicker;
class WeekdaysEditor;

namespace DeviceRulesTexts {
// "At least N day(s) between automatic scans".
QString rescanInterval(int days);
} // namespace DeviceRulesTexts

class DeviceRulesEditor : public QWidget {
    Q_OBJECT
public:
    DeviceRulesEditor(AppState& app, const QUuid& deviceId, QWidget* parent = nullptr);
    ~DeviceRulesEditor() override;

    const QUuid& deviceId() const { return deviceId_; }
    // The rules as stored now (the defaults when the device is gone).
    DeviceScanRules rules() const;
    // Shows the stored rules again in every control but the pattern text.
    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void write(const DeviceScanRules& rules);
    template <class T>
    ValueBinding<T> field(T DeviceScanRules::*member);
    void patternsTyped();
    void reset();

    AppState& app_;
    QUuid deviceId_;
    QPointer<Device> device_;
    DeferredRegistrySave* save_;
    QCheckBox* ignored_ = nullptr;
    QCheckBox* allowed_ = nullptr;
    QComboBox* onConnect_ = nullptr;
    QComboBox* schedule_ = nullptr;
    QFormLayout* automatic_ = nullptr;
    QWidget* timesRow_ = nullptr;
    QWidget* daysRow_ = nullptr;
    TimesEditor* times_ = nullptr;
    WeekdaysEditor* days_ = nullptr;
    QCheckBox* ownInterval_ = nullptr;
    SentenceStepper* interval_ = nullptr;
    DeviceProfileRow* profile_ = nullptr;
    DeviceCaptureCoverage* coverage_ = nullptr;
    QComboBox* hash_ = nullptr;
    QList<TriStatePicker*> switches_;
    QPlainTextEdit* patterns_ = nullptr;
    QPushButton* reset_ = nullptr;
};

} // namespace qm
