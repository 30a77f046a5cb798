#pragma once
// The options of one scan before it starts.
// - ScanOptionsForm: the "Traversal" section (hidden files, packages,
//   node_modules, archives, exclusion patterns) and the capture half (the
//   profile picker with its cost line, the capture switches, the content
//   index), either of which can be left out. It edits the host's binding
//   and stores nothing.
// - ScanOptionsSheet: the sheet between a scan asked for by hand and the
//   scan: which device and folder, a warning when the catalog volume is
//   short of space, the form on the device's effective options, and "Save as
//   Default", "Cancel" (Escape) and "Start Scan" (Return).
// Main thread only; only the device's item mix is counted off it.
#include "AppStateTypes.h"
#include "DiskSpace.h"
#include "ScanCostModel.h"
#include "ScanOptions.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace qm {

class AppState;
class CaptureProfilePicker;
class ScanOptionsBinding;

class ScanOptionsForm : public QWidget {
    Q_OBJECT
public:
    ScanOptionsForm(ScanOptionsBinding& options, bool showMetadata, bool showTraversal,
                    std::optional<ScanCostModel::Mix> mix = std::nullopt, QWidget* parent = nullptr);

    // The pattern editor's text as a list: one pattern per line, each
    // trimmed of spaces and tabs, blank lines dropped, duplicates kept.
    static QStringList readPatterns(const QString& text);

    void setMix(const std::optional<ScanCostModel::Mix>& mix);
    CaptureProfilePicker* picker() const { return picker_; }
    QString patternText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void restoreDefaultPatterns();

    ScanOptionsBinding& options_;
    QList<std::pair<QCheckBox*, bool ScanOptions::*>> toggles_;
    QPlainTextEdit* patterns_ = nullptr;
    CaptureProfilePicker* picker_ = nullptr;
};

class ScanOptionsSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 540;
    static constexpr int sheetHeight = 720;

    // Free bytes on the volume of a path, or none when it cannot be read.
    using FreeSpace = std::function<std::optional<int64_t>(const QString& path)>;

    ScanOptionsSheet(AppState& app, const ScanRequest& request, FreeSpace freeSpace = {}, QWidget* parent = nullptr);

    const ScanOptions& options() const;
    ScanOptionsBinding& binding() const { return *options_; }
    ScanOptionsForm* form() const { return form_; }
    const std::optional<ScanCostModel::Mix>& mix() const { return mix_; }
    // The shortfall the warning shows, when it shows.
    const std::optional<DiskSpace::Low>& lowSpace() const { return low_; }

    void saveAsDefault();
    void startScan();
    // Also what Escape does; runs the request's clean-up, once.
    void reject() override;

signals:
    // The device's item mix arrived (only when it holds anything).
    void mixLoaded();

private:
    void loadMix();
    void checkSpace();

    AppState& app_;
    ScanRequest request_;
    FreeSpace freeSpace_;
    ScanOptionsBinding* options_ = nullptr;
    std::optional<ScanCostModel::Mix> mix_;
    std::optional<DiskSpace::Low> low_;
    QWidget* warning_ = nullptr;
    QLabel* warningText_ = nullptr;
    ScanOptionsForm* form_ = nullptr;
    bool ended_ = false;
};

} // namespace qm
