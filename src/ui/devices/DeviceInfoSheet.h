#pragma once
// Everything known about one catalogued device, and where the user
// describes it. The identity form writes the registry record as the user
// types (so the source list, the browser and every other view of the record
// follow at once); only the tags wait, as one text, until the sheet commits
// on "Done" and whenever it is hidden, whatever hid it. Around the form: the
// hardware facts, the scanning rules (an editor registered from above, a
// placeholder without one), capacity and content by kind as two charts, the
// backup snapshots catalogued from the device, the scan history with each
// scan's problem report, the integrity check and the retirement advice, and
// the case card in the header.
//
// The per-kind totals and snapshots are read once each time the sheet is
// shown, on the catalog's browse queue; a hide drops a read still under way.
// The integrity check and the retirement analysis run off the main thread
// and cannot be cancelled: a check that ends after the sheet closed still
// records its result on the device, fetched again by id, so a device removed
// meanwhile gets nothing written.
//
// The device is held through QPointer: a sheet left open while its device
// is removed edits nothing and records nothing.
#include "CatalogResults.h"
#include "RetirementReport.h"
#include "VerifyReport.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qm {

class AppState;
class CatalogStore;
class CapacityRing;
class Device;
class KindBarChart;
class ScanRecord;
class StatusDot;
class VolumeRecord;

class DeviceInfoSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 640;
    static constexpr int sheetHeight = 720;

    using RulesEditorFactory = std::function<QWidget*(AppState& app, const QUuid& deviceID, QWidget* parent)>;
    // The editor of a device's scanning rules; an empty factory brings the
    // placeholder back.
    static void registerRulesEditor(RulesEditorFactory factory);

    // Blocking: one run over a mounted volume, as IntegrityVerifier::verify.
    using Verifier = std::function<VerifyReport(CatalogStore& store, const QString& device, const QString& volume,
                                                const QString& rootPath, const VerifyOptions& options)>;

    DeviceInfoSheet(AppState& app, Device& device, QWidget* parent = nullptr);
    ~DeviceInfoSheet() override;

    // Replaces the real verifier (tests).
    void setVerifier(Verifier verifier);

    Device* device() const;
    const QList<KindStat>& kinds() const { return kinds_; }
    const QList<SnapshotInfo>& snapshots() const { return snapshots_; }
    const QString& tagsText() const { return tagsText_; }
    bool copiedCaseCard() const { return copiedCaseCard_; }
    ScanRecord* reportScan() const;
    QDialog* problemReport() const { return problemReport_; }
    bool isVerifying() const { return isVerifying_; }
    const std::optional<VerifyReport>& verifyReport() const { return verifyReport_; }
    const std::optional<QString>& verifyError() const { return verifyError_; }
    const std::optional<DriveRetirementReport>& retirement() const { return retirement_; }
    bool isCheckingRetirement() const { return isCheckingRetirement_; }
    bool caseNumberShown() const;

    // Writes the tags, saves, and brings the device cache and tag list up to date.
    void commit();
    void copyCaseCard();
    void choosePhoto();
    void showProblemReport(ScanRecord* scan);
    void runVerify();
    void runRetirementCheck();
    // The device's volumes that are mounted now, in creation order, with
    // where they are mounted.
    QList<std::pair<VolumeRecord*, QString>> mountedVolumes() const;

signals:
    // The per-kind totals and snapshots are in (or failed).
    void loaded();
    void verifyEnded();
    void retirementEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* header();
    QWidget* identitySection();
    QWidget* photoRow();
    QWidget* hardwareSection();
    QWidget* rulesSection();
    QWidget* capacitySection();
    QWidget* snapshotsSection();
    QWidget* historySection();
    QWidget* verifySection();
    QWidget* retirementSection();
    QGroupBox* group(const QString& title, QWidget* content);
    // Empties a part before it is built again. Its widgets leave the sheet
    // at once and are deleted later: one of them may be the button whose
    // click is rebuilding the part.
    static void clearPart(QWidget* body);

    void load();
    // Brings every part that shows the record in step with it.
    void followDevice();
    void refreshIdentity();
    void refreshPhoto();
    void refreshHardware();
    void refreshCapacity();
    void refreshContent();
    void refreshSnapshots();
    void refreshHistory();
    void refreshVerify();
    void refreshRetirement();
    QStringList volumeNames() const;

    AppState& app_;
    QPointer<Device> device_;
    QUuid deviceID_;
    Verifier verifier_;
    uint64_t loadPass_ = 0; // main thread only; a hide or a newer showing drops older reads

    QList<KindStat> kinds_;
    QList<SnapshotInfo> snapshots_;
    QString tagsText_;
    QPointer<ScanRecord> reportScan_;
    QPointer<QDialog> problemReport_;
    bool isVerifying_ = false;
    std::optional<VerifyReport> verifyReport_;
    std::optional<QString> verifyError_;
    std::optional<DriveRetirementReport> retirement_;
    bool isCheckingRetirement_ = false;
    bool copiedCaseCard_ = false;

    QLabel* kindSymbol_ = nullptr;
    QLabel* title_ = nullptr;
    StatusDot* dot_ = nullptr;
    QPushButton* caseCardButton_ = nullptr;
    QPushButton* done_ = nullptr;
    QFormLayout* form_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* location_ = nullptr;
    QLineEdit* caseNumber_ = nullptr;
    QLineEdit* tags_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QLabel* photo_ = nullptr;
    QPushButton* removePhoto_ = nullptr;
    QWidget* hardware_ = nullptr;
    QToolButton* rulesToggle_ = nullptr;
    QWidget* rulesBody_ = nullptr;
    CapacityRing* ring_ = nullptr;
    QLabel* usedLine_ = nullptr;
    QLabel* freeLine_ = nullptr;
    KindBarChart* chart_ = nullptr;
    QLabel* noContent_ = nullptr;
    QGroupBox* snapshotsGroup_ = nullptr;
    QWidget* snapshotsBody_ = nullptr;
    QWidget* history_ = nullptr;
    QWidget* verify_ = nullptr;
    QWidget* retirementBody_ = nullptr;
};

} // namespace qm
