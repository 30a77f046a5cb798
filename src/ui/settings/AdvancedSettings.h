#pragma once
// The Advanced tab: the free-space floor below which scans, backups and
// indexing pause, the way to the file-access help, what this build can do
// on this computer (attach disk images, detect backup machines, list 7z
// archives), three maintenance resets and the sample devices. Every action
// takes effect at once; the scan and display resets and the sample-data
// actions report in one status line at the bottom, which the next of them
// replaces.
//
// The feature rows are worked out again whenever the section is built: a
// disk image can be attached through UDisks2 or, as root, through losetup;
// 7z listing needs one of the 7-Zip tools on the search path.
//
// Main thread only.
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm {

class AppState;
class SettingsStepper;
class TintedCaption;

struct AdvancedFeature {
    QString title;
    bool available = false;
    bool operator==(const AdvancedFeature&) const = default;
};

namespace AdvancedFeatures {
// The first of 7zz, 7z, 7za, 7zr found in the folders.
std::optional<QString> sevenZip(const QStringList& folders);
// UDisks2 runs or we are root.
bool canAttachImages();
QList<AdvancedFeature> rows(bool canAttachImages, const std::optional<QString>& sevenZip);
} // namespace AdvancedFeatures

class AdvancedSettings : public QScrollArea {
    Q_OBJECT
public:
    static constexpr const char* minFreeKey = "minFreeSpaceMB";
    static constexpr int minFreeDefault = 200;

    explicit AdvancedSettings(AppState& app, QWidget* parent = nullptr);

    // Builds the feature rows again, looking for 7-Zip in these folders
    // (the tool search path until then).
    void setToolFolders(const QStringList& folders);

    SettingsStepper* freeSpaceStepper() const { return freeSpace_; }
    QPushButton* button(const QString& text) const;
    // The status line, empty while it is not shown.
    QString status() const;
    QList<AdvancedFeature> shownFeatures() const { return features_; }
    QString sevenZipText() const;

signals:
    // A sample-data action has set its status line.
    void sampleDataDone();

private:
    void buildFeatures();
    void setStatus(const QString& text);

    AppState& app_;
    QStringList toolFolders_;
    SettingsStepper* freeSpace_;
    QVBoxLayout* featureRows_ = nullptr;
    QList<AdvancedFeature> features_;
    QLabel* sevenZip_ = nullptr;
    TintedCaption* status_;
};

} // namespace qm
