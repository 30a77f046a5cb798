#pragma once
// The offer to catalogue a mounted volume the registry does not know: the
// user names the device, picks its type, notes where it is kept, and adds
// it (scanning it at once, or raising the scan-options sheet for a folder
// that was chosen on it), defers the choice, or has the volume ignored.
// Return adds, Escape is "Not Now".
#include "DetectedVolume.h"
#include "DeviceKind.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDialog;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace qm {

class AppState;

namespace NewDriveTexts {
QString title(bool folderPending);
// Name, capacity and file system, then the vendor and model when known.
QString subtitle(const DetectedVolume& volume);
} // namespace NewDriveTexts

class NewDriveSheet : public QWidget {
    Q_OBJECT
public:
    NewDriveSheet(AppState& app, DetectedVolume volume, QDialog& dialog);

    const DetectedVolume& volume() const { return volume_; }
    DeviceKind kind() const { return kind_; }
    QString headerSymbol() const;
    bool caseNumberShown() const;

    // The three buttons.
    void add();
    void notNow();
    void ignore();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setKind(DeviceKind kind);

    AppState& app_;
    DetectedVolume volume_;
    QDialog& dialog_;
    DeviceKind kind_;
    bool closing_ = false;
    QLabel* symbol_;
    QLabel* title_;
    QLineEdit* label_;
    QComboBox* type_;
    QLineEdit* location_;
    QLineEdit* caseNumber_;
    QCheckBox* scanNow_;
    QFormLayout* form_;
};

} // namespace qm
