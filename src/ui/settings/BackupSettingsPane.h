#pragma once
// The "Backup" tab: the backup preferences of the application's backup
// manager, where backups go, how the last one went and how many the folder
// holds, and the buttons that back up now and restore. Every change of a
// control writes the whole record at once and lists the destination again;
// the making, listing and restoring is the manager's.
#include "BackupSettings.h"
#include "BackupStatus.h"
#include "PaneFormKit.h"

#include <QScrollArea>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace qm {

class AppState;
class BackupManager;

namespace BackupPaneText {

// "Keep the newest 1 backup", "Keep the newest 5 backups".
QString keepText(int64_t count);
QString frequencyTitle(BackupSettings::Frequency frequency);
// "Never", or the date with its short time.
QString lastBackupText(const BackupStatus& status);

} // namespace BackupPaneText

class BackupSettingsPane : public QScrollArea {
    Q_OBJECT
public:
    explicit BackupSettingsPane(AppState& app, QWidget* parent = nullptr);

    static constexpr int keepMinimum = 1;
    static constexpr int keepMaximum = 100;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Assigns the record to the manager, stores it and lists the folder again.
    void write(const BackupSettings& settings);
    void showSettings();
    void showDestination();
    void showStatus();
    void showRunning();
    void showInFileManager();

    AppState& app_;
    BackupManager* manager_;
    PaneTints tints_;

    QCheckBox* enabled_ = nullptr;
    QComboBox* frequency_ = nullptr;
    PaneStepper* keep_ = nullptr;
    QCheckBox* compress_ = nullptr;
    QCheckBox* thumbnails_ = nullptr;
    PaneElidedLabel* folder_ = nullptr;
    QPushButton* useDefault_ = nullptr;
    QLabel* lastBackup_ = nullptr;
    QWidget* locationRow_ = nullptr;
    PaneElidedLabel* location_ = nullptr;
    QWidget* failureRow_ = nullptr;
    QLabel* failureIcon_ = nullptr;
    QLabel* failure_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* backUp_ = nullptr;
    QProgressBar* spinner_ = nullptr;
};

} // namespace qm
