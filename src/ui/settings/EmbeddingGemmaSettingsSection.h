#pragma once
// The Search pane's section for the optional, stronger meaning-search model:
// the licence notice and its acceptance, each model file's state, whether a
// helper program can serve it, the download that also verifies and repairs,
// removal, and the preference for the model once it is ready.
//
// The download runs on a worker with a cancel flag of its own; its progress
// and its end are handed to the main thread, where only the newest run's
// reports are shown. A run goes on when the section is closed; what follows
// a success (the backend's registration, indexing again) is then still done.
#include "EmbeddingGemmaDownloader.h"
#include "EmbeddingGemmaStore.h"
#include "PaneFormKit.h"

#include <QFuture>
#include <QGroupBox>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace qm {

class AppState;

namespace EmbeddingSectionText {

// "Not installed", "Installed (310 MB)", "Incomplete (12 MB)".
QString statusText(const EmbeddingGemmaStore::FileStatus& status, const EmbeddingGemmaManifest::File& file);
// The bar's share: 0 for a total below 1, else done over total, at most 1.
double fraction(const EmbeddingGemmaProgress& progress);
QString bytesLine(const EmbeddingGemmaProgress& progress);

} // namespace EmbeddingSectionText

class EmbeddingGemmaSettingsSection : public QGroupBox {
    Q_OBJECT
public:
    explicit EmbeddingGemmaSettingsSection(AppState& app, QWidget* parent = nullptr);
    ~EmbeddingGemmaSettingsSection() override;

    // Where downloads go and what they fetch: the program's own unless a
    // test gives another (its defaults are the application's when unset).
    void setDownloadEnvironment(EmbeddingGemmaDownloader::Environment environment);

    void startDownload();
    void cancelDownload();
    // Reads every file's state from the disk again.
    void refreshStatuses();

    bool running() const { return running_; }
    const std::optional<EmbeddingGemmaProgress>& progress() const { return progress_; }
    const std::optional<QString>& error() const { return error_; }

signals:
    // Any change of what the section shows.
    void stateChanged();
    // The backend in use may be another now.
    void registrationChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Job {
        std::atomic<bool> cancelled{false};
        QFuture<void> done;
    };

    EmbeddingGemmaManifest::File textFile() const;
    EmbeddingGemmaManifest::File projectorFile() const;
    void progressed(uint64_t number, const EmbeddingGemmaProgress& progress);
    void ended(uint64_t number, const std::optional<QString>& failure);
    void refreshRegistration();
    void updateView();
    void showLicense();
    void confirmUninstall();

    AppState& app_;
    EmbeddingGemmaDownloader::Environment environment_;
    PaneTints tints_;

    bool prefer_ = false;
    bool includeMedia_ = false;
    bool licenseAccepted_ = false;
    std::optional<EmbeddingGemmaProgress> progress_;
    bool running_ = false;
    std::optional<QString> error_;
    std::shared_ptr<Job> job_;
    uint64_t jobNumber_ = 0;

    QCheckBox* accept_ = nullptr;
    QLabel* textStatus_ = nullptr;
    QLabel* projectorStatus_ = nullptr;
    QLabel* helper_ = nullptr;
    QCheckBox* media_ = nullptr;
    QCheckBox* preferToggle_ = nullptr;
    QWidget* progressBox_ = nullptr;
    QLabel* phase_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* bytes_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* uninstall_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace qm
