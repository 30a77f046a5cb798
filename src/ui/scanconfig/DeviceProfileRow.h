#pragma once
// A device's own capture profile, or the global default: the picker, what
// the profile in force means, and what a first scan with it would cost for
// the device's real mix of files. The choice is the `profile` field of the
// device's stored rules; "Custom" is never offered here (a device whose
// rules hold it, set elsewhere, shows no choice selected).
//
// The mix is counted on the catalog's browse queue when the row is made and
// after every catalog revision; a newer count replaces an older one that
// lands late. A device without catalogued items is estimated for the
// typical drive.
//
// Writes are saved to the registry half a second after the last one and
// when the row goes away.
#include "ScanCostModel.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;

namespace qm {

class AppState;
class DeferredRegistrySave;
class Device;

class DeviceProfileRow : public QWidget {
    Q_OBJECT
public:
    DeviceProfileRow(AppState& app, Device& device, QWidget* parent = nullptr);
    ~DeviceProfileRow() override;

    const std::optional<ScanCostModel::Mix>& mix() const { return mix_; }
    // Counts that landed so far (one can land while the row is being made).
    int mixLoadsLanded() const { return mixLoadsLanded_; }
    QComboBox* picker() const { return picker_; }
    // Shows the device's rules again.
    void refresh();

signals:
    void mixLoaded();

protected:
    void changeEvent(QEvent* event) override;

private:
    void choose(int index);
    void loadMix();

    AppState& app_;
    QPointer<Device> device_;
    DeferredRegistrySave* save_;
    std::optional<ScanCostModel::Mix> mix_;
    uint64_t mixLoad_ = 0; // the newest count asked for; main thread only
    int mixLoadsLanded_ = 0;
    QComboBox* picker_;
    QLabel* description_;
    QLabel* cost_;
};

} // namespace qm
