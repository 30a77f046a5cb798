#pragma once
// Why a volume was not ejected: the processes holding files open on it
// (ours apart from the others), the system's own refusal text, and a new
// attempt, normal or forced, through the core's eject. The texts and the
// choice of what a new attempt ejects are plain functions, so they are
// tested without a window.
#include "DetectedVolume.h"
#include "EjectOutcome.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class QDialog;

namespace qm {

class AppState;

namespace EjectSheetTexts {
QString heading(const EjectBusyReport& report);
// One line per own holder: the names of its files, joined by ", ".
QStringList ownLines(const EjectBusyReport& report);
// "cmd (PID n)" of another holder, and "and N more" when it holds more
// files than are listed.
QString holderTitle(const OpenFileHolder& holder);
std::optional<QString> moreLine(const OpenFileHolder& holder);
// The text shown when nobody was found holding the volume.
std::optional<QString> fallback(const EjectBusyReport& report);
std::optional<QString> systemLine(const EjectBusyReport& report);
} // namespace EjectSheetTexts

// What a new attempt ejects.
struct EjectRetryTarget {
    enum class Kind { device, volume, nothing };
    Kind kind = Kind::nothing;
    QUuid deviceID;
    DetectedVolume volume;
};
// The recorded device while the registry still has it, else the mounted
// volume at the report's mount path, else nothing.
EjectRetryTarget ejectRetryTarget(const std::optional<QUuid>& ejectDeviceID, bool deviceRegistered,
                                  const QList<DetectedVolume>& mounted, const QString& reportMountPath);

class EjectBusySheet : public QWidget {
    Q_OBJECT
public:
    // Fills the dialog: Return tries again, Escape cancels.
    EjectBusySheet(AppState& app, EjectBusyReport report, QDialog& dialog);

    const EjectBusyReport& report() const { return report_; }
    // Closes the sheet, then ejects again.
    void retry(bool force);
    void cancel();
    // Asks before a forced eject.
    void confirmForce();

protected:
    void changeEvent(QEvent* event) override;

private:
    AppState& app_;
    EjectBusyReport report_;
    QDialog& dialog_;
    bool closing_ = false;
};

} // namespace qm
