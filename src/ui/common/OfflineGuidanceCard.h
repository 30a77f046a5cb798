#pragma once
// How to bring back a catalogued device that is not connected, where an
// offline item is shown: what to do with the medium, where it is kept, when
// it was last seen, a switch to be told when it connects, and the hand-off
// to Mountwell. Compact in the inspector column, full-width in the results.
//
// The card copies what it shows of the device when it is made, so a device
// record that goes away meanwhile cannot leave it dangling; the watch it
// shows is read again each time it is shown and after each press.
#include "CatalogRow.h"

#include <QByteArray>
#include <QDateTime>
#include <QFrame>
#include <QString>
#include <QUuid>

#include <optional>

class QPushButton;

namespace qm {

class AppState;
class Device;

namespace OfflineGuidance {
// The card's main sentence for the device's stored kind text.
QString guidance(const QString& kindRaw, const QString& label);
// "Last seen " and the abbreviated date, or "-".
QString lastSeenLine(const std::optional<QDateTime>& lastSeen);
QString mountwellToolTip(const QString& label);
} // namespace OfflineGuidance

class OfflineGuidanceCard : public QFrame {
    Q_OBJECT
public:
    OfflineGuidanceCard(AppState& app, const Device& device, std::optional<CatalogRow> item, bool compact,
                        QWidget* parent = nullptr);

    bool isWatching() const { return watching_; }
    QString guidanceText() const;
    // Absent when the device has no location or case number.
    std::optional<QString> locationText() const;
    // The full form only.
    std::optional<QString> lastSeenText() const;
    QPushButton* notifyButton() const { return notify_; }
    QPushButton* mountwellButton() const { return mountwell_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void pressNotify();
    void refreshWatching();
    QWidget* makeIcon(int size);

    AppState& app_;
    QUuid deviceID_;
    QString label_;
    QString kindRaw_;
    std::optional<QByteArray> photo_;
    std::optional<QDateTime> lastSeen_;
    QString location_;
    std::optional<CatalogRow> item_;
    bool compact_;
    bool watching_ = false;
    QPushButton* notify_ = nullptr;
    QPushButton* mountwell_ = nullptr;
};

} // namespace qm
