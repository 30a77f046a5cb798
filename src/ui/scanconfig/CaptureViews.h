#pragma once
// The views every place that edits capture settings reuses, all over the
// host's ScanOptionsBinding:
// - CaptureCostLine: one line estimating a first scan's time and catalog
//   growth, for a device's own item mix or for a typical drive;
// - CaptureProfilePicker: Quick / Standard / Deep (and Custom while the
//   options are custom), the profile's explanation, the cost line and what
//   the profile captures;
// - CaptureCustomSections: the switch of every single capture signal,
//   which keeps the options' profile equal to what the switches match.
// None of them stores anything: the host decides what happens to the value.
// Main thread only.
#include "ScanCostModel.h"
#include "ScanOptions.h"

#include <QGroupBox>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace qm {

class ScanOptionsBinding;

class CaptureCostLine : public QWidget {
    Q_OBJECT
public:
    CaptureCostLine(const ScanOptions& options, std::optional<ScanCostModel::Mix> mix, QWidget* parent = nullptr);

    static constexpr const char* toolTipText =
        "A rough estimate for a first scan on a fast local drive. Network drives and slow disks take longer. "
        "Later scans only touch what changed.";

    // What a drive holds when nothing was counted: 100,000 items.
    static ScanCostModel::Mix typicalMix();
    // The line for the options: per 100,000 items without a mix, for the
    // mix's own items with one.
    static QString text(const ScanOptions& options, const std::optional<ScanCostModel::Mix>& mix);

    void setOptions(const ScanOptions& options);
    void setMix(const std::optional<ScanCostModel::Mix>& mix);
    QString text() const;

private:
    void refresh();

    ScanOptions options_;
    std::optional<ScanCostModel::Mix> mix_;
    QLabel* text_ = nullptr;
};

class CaptureProfilePicker : public QWidget {
    Q_OBJECT
public:
    CaptureProfilePicker(ScanOptionsBinding& options, std::optional<ScanCostModel::Mix> mix, bool allowCustom,
                         QWidget* parent = nullptr);

    void setMix(const std::optional<ScanCostModel::Mix>& mix);

    // The segment of a profile (objectName "profile.<raw value>").
    QAbstractButton* segment(ScanProfile profile) const;
    // The selected segment's profile; none when no segment is selected.
    std::optional<ScanProfile> selection() const;
    QString descriptionText() const;
    CaptureCostLine* costLine() const { return cost_; }
    // Absent (null) while the options are custom.
    QWidget* capturesGroup() const;
    bool capturesExpanded() const;

    // What choosing a segment does: custom changes nothing, any other
    // profile is applied to a copy written back in one go.
    static void choose(ScanOptionsBinding& options, ScanProfile profile);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void setExpanded(bool expanded);

    ScanOptionsBinding& options_;
    bool allowCustom_;
    QButtonGroup* segments_ = nullptr;
    QLabel* description_ = nullptr;
    CaptureCostLine* cost_ = nullptr;
    QWidget* captures_ = nullptr;         // the disclosure group
    QToolButton* capturesToggle_ = nullptr;
    QWidget* capturesList_ = nullptr;
    QVBoxLayout* capturesRows_ = nullptr;
    std::optional<ScanProfile> listed_;   // whose captures the rows show
};

class CaptureCustomSections : public QGroupBox {
    Q_OBJECT
public:
    // Whether on-device transcription can run here: the speech model for the
    // locale is installed. Asked each time the section is drawn.
    using SpeechAvailability = std::function<bool()>;

    explicit CaptureCustomSections(ScanOptionsBinding& options, QWidget* parent = nullptr);

    // Replaces the availability test for every section made afterwards and
    // for the redraws of existing ones (tests); an empty one restores it.
    static void setSpeechAvailability(SpeechAvailability availability);

    // The texts of the two pickers, in order, with their values.
    static QList<std::pair<QString, HashMode>> hashChoices();
    static QList<std::pair<QString, int64_t>> snippetChoices();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // Every change of the options, whoever made it, is followed by the
    // profile the switches now match.
    void rederiveProfile();
    QCheckBox* toggle(const QString& text, const char* name, bool ScanOptions::*field);

    ScanOptionsBinding& options_;
    QList<std::pair<QCheckBox*, bool ScanOptions::*>> toggles_;
    QComboBox* hash_ = nullptr;
    QComboBox* snippet_ = nullptr;
    QCheckBox* keyframes_ = nullptr;
    QCheckBox* transcribe_ = nullptr;
    QWidget* speechRows_ = nullptr;
};

} // namespace qm
