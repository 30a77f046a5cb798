#pragma once
// The volumes of a device, for the user to pick the one to browse: one
// clickable row per volume in the registry's order (its name, then the file
// system type and the capacity), or "No volumes" when the device has none.
// A pick is reported through `choose`; the chooser keeps no state and is
// redrawn from the device by setDevice(). `rows` is the same list as data.
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace qm {

class Device;
class VolumeRecord;

class VolumeChooser : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString volumeID;
        QString name;
        QString detail; // "ext4 - 500 GB"
        bool operator==(const Row&) const = default;
    };
    static QList<Row> rows(const Device& device);

    VolumeChooser(std::function<void(VolumeRecord&)> choose, QWidget* parent = nullptr);
    void setDevice(Device& device);

    // The row buttons in order; empty while "No volumes" shows.
    QList<QWidget*> rowButtons() const { return buttons_; }
    bool showsEmptyState() const { return empty_ != nullptr; }

private:
    std::function<void(VolumeRecord&)> choose_;
    QVBoxLayout* layout_;
    QList<QWidget*> buttons_;
    QWidget* empty_ = nullptr;
};

} // namespace qm
