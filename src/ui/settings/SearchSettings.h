#pragma once
// The "Search" tab: whether results say why they matched, the recent-search
// history, meaning search (the default for devices, the storage limit of the
// vector files, the model in use), the optional model's section, the global
// hotkey, and one row per device with its meaning-index state, followed by
// the buttons that start, pause and erase meaning indexing.
//
// The per-device figures are loaded off the main thread, device after
// device, whenever the pane is shown, the catalog's revision moves or the
// indexing progress advances; each load replaces the figures whole, and an
// answer older than the one on screen is dropped.
#include "PaneFormKit.h"
#include "SemanticCatalog.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QScrollArea>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qm {

class AppState;
class EmbeddingGemmaSettingsSection;

namespace SearchPaneText {

inline constexpr int unknownDimension = 512;

QString historyButton(qsizetype entries);
QString storageLimit(int64_t megabytes);
// The bytes one item's vector takes and what a million of them need.
QString aboutCaption(int dimension);

// What one device's row shows under its switch.
struct DeviceLines {
    bool stateLine = false;
    bool progressBar = false;
    int64_t barValue = 0;
    int64_t barTotal = 0;
    QString stateText;
    std::optional<QString> contentText;
    bool operator==(const DeviceLines&) const = default;
};
struct Progress {
    int64_t done = 0;
    int64_t total = 0;
};
DeviceLines deviceLines(bool switchedOn, const std::optional<SemanticStats>& stats,
                        const std::optional<Progress>& progress, const std::optional<int64_t>& contentCount);

} // namespace SearchPaneText

class SearchSettingsPane : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int capMinimum = 50;
    static constexpr int capMaximum = 20000;
    static constexpr int capStep = 50;
    static constexpr int capDefault = 500;

    explicit SearchSettingsPane(AppState& app, QWidget* parent = nullptr);
    ~SearchSettingsPane() override;

    // Loads the figures now (nothing without a meaning backend).
    void refresh();
    // Loads that have been applied; tests wait on loaded().
    int loadsApplied() const { return loadsApplied_; }

signals:
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QUuid id;
        QString label;
        QWidget* widget = nullptr;
        QCheckBox* toggle = nullptr;
        QWidget* state = nullptr;
        QProgressBar* bar = nullptr;
        QLabel* stateText = nullptr;
        QLabel* content = nullptr;
    };
    struct Loaded {
        QMap<QString, SemanticStats> stats;
        QMap<QString, int64_t> contentCounts;
        int64_t totalBytes = 0;
    };

    QWidget* buildResults();
    QWidget* buildMeaning();
    QWidget* buildShortcuts();
    QWidget* buildDevices();
    void scheduleRebuild();
    void rebuildRows();
    void updateRows();
    void updateBackend();
    void updateHistory();
    void updateIndexButton();
    void setDeviceSwitch(const QUuid& id, bool on);
    void confirmDelete();
    int64_t progressDoneSum() const;

    AppState& app_;
    PaneTints tints_;

    QMap<QString, SemanticStats> stats_;
    QMap<QString, int64_t> contentCounts_;
    int64_t totalBytes_ = 0;
    uint64_t loadsStarted_ = 0;
    uint64_t newestApplied_ = 0;
    int loadsApplied_ = 0;
    int64_t doneSum_ = -1;
    bool rebuildPending_ = false;
    QList<QFuture<void>> loads_; // waited for at the end

    QCheckBox* hints_ = nullptr;
    QPushButton* clearHistory_ = nullptr;
    QCheckBox* meaningDefault_ = nullptr;
    QWidget* modelRow_ = nullptr;
    QLabel* modelName_ = nullptr;
    QLabel* modelDetails_ = nullptr;
    QWidget* noModel_ = nullptr;
    QLabel* noModelIcon_ = nullptr;
    PaneStepper* cap_ = nullptr;
    QLabel* used_ = nullptr;
    QLabel* about_ = nullptr;
    QCheckBox* hotkey_ = nullptr;
    QLabel* noDevices_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<Row> rows_;
    QPushButton* indexNow_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    EmbeddingGemmaSettingsSection* gemma_ = nullptr;
};

} // namespace qm
